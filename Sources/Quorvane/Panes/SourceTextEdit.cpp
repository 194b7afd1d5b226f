#include "Quorvane/Panes/SourceTextEdit.h"

#include <QFontDatabase>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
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
    contentsConnection_ =
        connect(document(), &QTextDocument::contentsChanged, this, [this] { lineSeparatorsKnown_ = false; });
}

void SourceTextEdit::showDocument(QTextDocument* document)
{
    if (document == this->document())
        return;
    disconnect(contentsConnection_);
    columnDrag_.reset();
    setDocument(document);
    // The widget's font reaches only the document it shows.
    document->setDefaultFont(font());
    lineSeparatorsKnown_ = false;
    contentsConnection_ =
        connect(document, &QTextDocument::contentsChanged, this, [this] { lineSeparatorsKnown_ = false; });
    ruler_->update();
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
    // A new width re-wraps the text: keep the user's place across it.
    const bool rewraps = placeKeeper_ && lineWrapMode() != NoWrap && event->oldSize().width() >= 0
                         && event->size().width() != event->oldSize().width();
    const std::function<void()> restore = rewraps ? placeKeeper_() : std::function<void()>();
    QPlainTextEdit::resizeEvent(event);
    placeRuler();
    if (restore)
        restore();
}

std::pair<int, int> SourceTextEdit::visiblePositions() const
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return {0, 0};
    const int first = block.position();
    int end = block.position() + block.length();
    const QPointF offset = contentOffset();
    const int height = viewport()->height();
    for (; block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > height)
            break;
        end = block.position() + block.length();
    }
    return {first, end};
}

int SourceTextEdit::centringScrollValue(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return verticalScrollBar()->value();
    blockBoundingGeometry(block);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const int lineNumber = block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
    const int visibleLines = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
    // The scroll bar's own range keeps the last line from rising above the bottom.
    return std::clamp(lineNumber - visibleLines / 2, 0, verticalScrollBar()->maximum());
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

namespace {

bool startsColumnDrag(const QMouseEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return event.button() == Qt::LeftButton && modifiers == (Qt::AltModifier | Qt::ShiftModifier);
}

} // namespace

SourceTextEdit::VisualPoint SourceTextEdit::visualPoint(const QPointF& viewportPosition) const
{
    const QTextBlock block = cursorForPosition(viewportPosition.toPoint()).block();
    // The geometry lays the block out when it has not been yet.
    const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
    const QPointF local = viewportPosition - bounds.topLeft();
    const QTextLayout* layout = block.layout();
    int line = 0;
    for (int index = 0; layout && index < layout->lineCount(); ++index) {
        if (local.y() >= layout->lineAt(index).y())
            line = index;
    }
    return {block.blockNumber(), line, local.x()};
}

void SourceTextEdit::dragColumnBlock(const QPointF& viewportPosition)
{
    const VisualPoint anchor = *columnDrag_;
    const VisualPoint pointer = visualPoint(viewportPosition);
    const bool downward = std::pair(anchor.block, anchor.line) <= std::pair(pointer.block, pointer.line);
    const VisualPoint& top = downward ? anchor : pointer;
    const VisualPoint& bottom = downward ? pointer : anchor;
    const qreal left = std::min(anchor.x, pointer.x);
    const qreal right = std::max(anchor.x, pointer.x);
    std::vector<std::pair<int, int>> ranges;
    for (QTextBlock block = document()->findBlockByNumber(top.block);
         block.isValid() && block.blockNumber() <= bottom.block; block = block.next()) {
        blockBoundingGeometry(block);
        const QTextLayout* layout = block.layout();
        const int lineCount = layout ? layout->lineCount() : 0;
        const int first = block.blockNumber() == top.block ? top.line : 0;
        const int last = block.blockNumber() == bottom.block ? bottom.line : lineCount - 1;
        for (int index = first; index <= last && index < lineCount; ++index) {
            // Past the end of a short fragment both ends land at its end: an empty range.
            const QTextLine line = layout->lineAt(index);
            const int start = line.xToCursor(left);
            const int end = std::max(start, line.xToCursor(right));
            ranges.emplace_back(block.position() + start, end - start);
        }
    }
    if (columnBlockChanged_)
        columnBlockChanged_(ranges);
}

void SourceTextEdit::mousePressEvent(QMouseEvent* event)
{
    if (columnBlockChanged_ && startsColumnDrag(*event)) {
        columnDrag_ = visualPoint(event->position());
        dragColumnBlock(event->position());
        event->accept();
        return;
    }
    QPlainTextEdit::mousePressEvent(event);
}

void SourceTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (columnDrag_) {
        dragColumnBlock(event->position());
        event->accept();
        return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
}

void SourceTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (columnDrag_) {
        dragColumnBlock(event->position());
        columnDrag_.reset();
        event->accept();
        return;
    }
    QPlainTextEdit::mouseReleaseEvent(event);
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
    // Plain text only; a clipboard without text (its owner gone) pastes nothing.
    if (source && source->hasText() && !isReadOnly())
        insert_(source->text());
}

} // namespace Quorvane
