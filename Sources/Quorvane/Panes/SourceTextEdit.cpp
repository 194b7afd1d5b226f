#include "Quorvane/Panes/SourceTextEdit.h"

#include <QFontDatabase>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace Quorvane {

namespace {

constexpr QChar lineSeparator(0x2028);

class LineNumberRuler final : public QWidget {
public:
    explicit LineNumberRuler(SourceTextEdit& edit) : QWidget(&edit), edit_(edit) {}

protected:
    void paintEvent(QPaintEvent*) override { edit_.paintRuler(*this); }

private:
    SourceTextEdit& edit_;
};

int digits(qsizetype number)
{
    int count = 1;
    for (; number >= 10; number /= 10)
        ++count;
    return count;
}

} // namespace

SourceTextEdit::SourceTextEdit(QWidget* parent, Insert insert, std::function<bool()> hasLineSeparators)
    : QPlainTextEdit(parent)
    , insert_(std::move(insert))
    , hasLineSeparators_(std::move(hasLineSeparators))
    , ruler_(new LineNumberRuler(*this))
{
    ruler_->hide();
    connect(this, &QPlainTextEdit::updateRequest, ruler_, [this](const QRect& rect, int dy) {
        if (dy != 0)
            ruler_->scroll(0, dy);
        else
            ruler_->update(0, rect.y(), ruler_->width(), rect.height());
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, ruler_, qOverload<>(&QWidget::update));
    connect(document(), &QTextDocument::contentsChanged, this, [this] { lineSeparatorsKnown_ = false; });
}

void SourceTextEdit::setLineNumbersShown(bool shown)
{
    lineNumbersShown_ = shown;
    ruler_->setVisible(shown);
    placeRuler();
}

void SourceTextEdit::placeRuler()
{
    setViewportMargins(lineNumbersShown_ ? rulerWidth_ : 0, 0, 0, 0);
    const QRect contents = contentsRect();
    ruler_->setGeometry(contents.left(), contents.top(), rulerWidth_, contents.height());
    ruler_->update();
}

void SourceTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    placeRuler();
}

std::vector<SourceTextEdit::LineLabel> SourceTextEdit::visibleLineLabels() const
{
    std::vector<LineLabel> labels;
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return labels;
    // Paragraphs before the first visible one each ended a line; line separators inside them
    // ended more.
    qsizetype separatorsBefore = 0;
    // The caret's blinking repaints the ruler too: look the text over once per change of it.
    if (!lineSeparatorsKnown_) {
        lineSeparatorsKnown_ = true;
        textHasLineSeparators_ = hasLineSeparators_();
    }
    if (textHasLineSeparators_) {
        for (QTextBlock earlier = document()->firstBlock(); earlier.isValid() && earlier != block;
             earlier = earlier.next())
            separatorsBefore += earlier.text().count(lineSeparator);
    }
    const QPointF offset = contentOffset();
    const int height = viewport()->height();
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = blockBoundingGeometry(block).translated(offset);
        if (bounds.top() > height)
            break;
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        qsizetype inBlock = 0;
        qsizetype counted = 0;
        for (int index = 0; layout && index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const qsizetype start = std::min<qsizetype>(line.textStart(), text.size());
            inBlock += QStringView(text).sliced(counted, start - counted).count(lineSeparator);
            counted = start;
            const qsizetype paragraphLine =
                lineOfParagraph_ ? lineOfParagraph_(block.blockNumber()) : block.blockNumber();
            labels.push_back({static_cast<int>(bounds.top() + line.y()), 1 + paragraphLine + separatorsBefore + inBlock});
        }
        separatorsBefore += text.count(lineSeparator);
    }
    return labels;
}

void SourceTextEdit::paintRuler(QWidget& ruler)
{
    QPainter painter(&ruler);
    painter.fillRect(ruler.rect(), palette().color(QPalette::Base));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QFontMetrics metrics(font);
    qsizetype largest = 1;
    for (const LineLabel& label : visibleLineLabels()) {
        largest = std::max(largest, label.number);
        const QString number = QString::number(label.number);
        const int x = rulerWidth_ - metrics.horizontalAdvance(number) - 8;
        painter.drawText(x, label.top + metrics.ascent(), number);
    }
    const int width = rulerWidthFor(largest);
    if (width != rulerWidth_) {
        rulerWidth_ = width;
        placeRuler();
    }
}

int SourceTextEdit::rulerWidthFor(qsizetype largestNumber)
{
    return std::max(minimumRulerWidth, 8 * digits(largestNumber) + 18);
}

QMimeData* SourceTextEdit::createMimeDataFromSelection() const
{
    if (!selectedExactText_)
        return QPlainTextEdit::createMimeDataFromSelection();
    auto* mime = new QMimeData;
    mime->setText(selectedExactText_());
    return mime;
}

void SourceTextEdit::insertFromMimeData(const QMimeData* source)
{
    if (source && source->hasText() && !isReadOnly())
        insert_(source->text());
    else
        QPlainTextEdit::insertFromMimeData(source);
}

} // namespace Quorvane
