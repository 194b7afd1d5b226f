#include "Quorvane/Panes/SourceTextEdit.h"

#include "Quorvane/Panes/LongLineLayout.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <vector>

namespace Quorvane {

namespace {

constexpr QChar lineSeparator(0x2028);

class LineNumberRuler final : public QWidget {
public:
    explicit LineNumberRuler(SourceTextEdit& edit)
        : QWidget(&edit)
        , edit_(edit)
    {
    }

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
    // A change of the document's size has the editor measure its scroll range: through us, so
    // that the measure lays out no part of a long line.
    for (QObject* child : children()) {
        if (!child->inherits("QWidgetTextControl"))
            continue;
        if (disconnect(child, SIGNAL(documentSizeChanged(QSizeF)), this, SLOT(_q_adjustScrollbars())))
            connect(child, SIGNAL(documentSizeChanged(QSizeF)), this, SLOT(adjustScrollRange()));
        // The caret's blink asks where the caret is, a walk over the rows (see walkingRows).
        child->installEventFilter(this);
    }
    watchContents();
}

bool SourceTextEdit::event(QEvent* event)
{
    bool handled = false;
    walkingRows([this, event, &handled] { handled = QPlainTextEdit::event(event); });
    return handled;
}

bool SourceTextEdit::viewportEvent(QEvent* event)
{
    bool handled = false;
    walkingRows([this, event, &handled] { handled = QPlainTextEdit::viewportEvent(event); });
    return handled;
}

bool SourceTextEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Timer || passingTimer_ || !rowLayout())
        return QPlainTextEdit::eventFilter(watched, event);
    passingTimer_ = true;
    walkingRows([watched, event] { QCoreApplication::sendEvent(watched, event); });
    passingTimer_ = false;
    return true;
}

void SourceTextEdit::watchContents()
{
    // contentsChange comes before the layout hears of the change, which may measure at once:
    // the text is not taken for free of line separators from then on.
    contentsConnection_
        = connect(document(), &QTextDocument::contentsChange, this, [this] { lineSeparatorsKnown_ = false; });
    contentsChangedConnection_ = connect(
        document(), &QTextDocument::contentsChanged, this, [this] { lineSeparatorsKnown_ = false; });
}

void SourceTextEdit::measuring(const std::function<void()>& step)
{
    auto* rows = qobject_cast<LongLineLayout*>(document()->documentLayout());
    if (!rows) {
        step();
        return;
    }
    const QPointer<LongLineLayout> measured(rows);
    rows->beginMeasuring();
    step();
    if (measured)
        measured->endMeasuring();
}

void SourceTextEdit::undo()
{
    if (!isReadOnly())
        undoStep_ ? undoStep_(true) : QPlainTextEdit::undo();
}

void SourceTextEdit::redo()
{
    if (!isReadOnly())
        undoStep_ ? undoStep_(false) : QPlainTextEdit::redo();
}

void SourceTextEdit::adjustScrollRange()
{
    const auto adjust
        = [this] { QMetaObject::invokeMethod(this, "_q_adjustScrollbars", Qt::DirectConnection); };
    LongLineLayout* rows = rowLayout();
    if (!rows || !rows->hasParts()) {
        measuring(adjust);
        return;
    }
    // Qt counts the lines in view from the foot by the paragraphs' laid-out lines, and a placed
    // part's line lies on the row before it: with a long row's parts in view, the range came out
    // short and the view's top was pulled up to its end. Those parts sit out of the count.
    std::vector<QTextBlock> hidden;
    const qreal visible = viewport()->rect().height() - document()->documentMargin() - 1;
    qreal y = 0;
    rows->beginMeasuring();
    for (QTextBlock block = document()->lastBlock(); block.isValid() && y <= visible;
         block = block.previous()) {
        if (!block.isVisible())
            continue;
        if (block.lineCount() == 0 && block.layout()->lineCount() > 0 && rows->joinsRow(block)) {
            block.setVisible(false);
            hidden.push_back(block);
            continue;
        }
        y += rows->blockBoundingRect(block).height();
    }
    adjust();
    rows->endMeasuring();
    for (QTextBlock& block : hidden)
        block.setVisible(true);
}

void SourceTextEdit::showDocument(QTextDocument* document)
{
    if (document == this->document())
        return;
    disconnect(contentsConnection_);
    disconnect(contentsChangedConnection_);
    lineSeparatorsKnown_ = false;
    columnDrag_.reset();
    // The widget's font reaches only the document it shows; an unchanged one keeps the layouts.
    if (document->defaultFont() != font())
        document->setDefaultFont(font());
    auto* rows = qobject_cast<LongLineLayout*>(document->documentLayout());
    // A document that brings the vertical scroll bar has its room made first: a view wider than
    // the document was laid out for has the editor lay it out again.
    const int width = viewportWidthFor(*document);
    const bool roomForScroller = rows && width < viewport()->width() && isVisible();
    if (roomForScroller)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (rows) {
        rows->forgetJoins();
        const QPointer<SourceTextEdit> edit(this);
        rows->setSeparatorFree([edit, document] {
            return edit && edit->document() == document && !edit->mayHaveLineSeparators();
        });
        // Laid out for this view before the editor sees it, which then leaves it as it is.
        fitLayout(*rows, width);
        // Both measure the scroll range: the new document's.
        rows->beginMeasuring();
    }
    setDocument(document);
    if (roomForScroller)
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (rows)
        rows->endMeasuring();
    lineSeparatorsKnown_ = false;
    watchContents();
    ruler_->update();
}

int SourceTextEdit::viewportWidthFor(const QTextDocument& document) const
{
    // The vertical scroll bar comes and goes with the text's length, and takes its width from
    // the view's unless it floats over the text.
    const QScrollBar& bar = *verticalScrollBar();
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded
        || style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, &bar))
        return viewport()->width();
    const int barWidth = bar.sizeHint().width();
    const bool shown = bar.isVisibleTo(this);
    const bool needed = qreal(document.lineCount()) * fontMetrics().lineSpacing() > viewport()->height();
    return viewport()->width() + (shown ? barWidth : 0) - (needed ? barWidth : 0);
}

void SourceTextEdit::fitLayout(LongLineLayout& rows, int width)
{
    QTextDocument& shown = *rows.document();
    // Laying out for a new width gives every paragraph a text layout of its own (some 300 bytes
    // each, whether shown or not). Unwrapped lines need no width: they are laid out for the
    // widest there is, which no view is wider than, so no width of the view lays them out again.
    const bool wraps = lineWrapMode() != NoWrap;
    LongLineLayout::Fit now { wraps ? width : QWIDGETSIZE_MAX, wraps ? wordWrapMode() : QTextOption::NoWrap,
        shown.defaultFont() };
    if (rows.fit() == now)
        return;
    // A document laid out before its scroll bar came (a text that grew while it went in) is
    // shown again as it was: laying out a million paragraphs again for the bar's width costs
    // every paragraph a text layout, half a second and some 300 MB.
    if (wraps && rows.fit() && rows.fit()->wrap == now.wrap && rows.fit()->font == now.font
        && std::abs(rows.fit()->width - now.width) <= verticalScrollBar()->sizeHint().width())
        return;
    // Only the wrap changed on the shown document: the editor's new text option has already
    // cleared every paragraph's lines, which are laid out again as they show. Laying out for
    // another width would give each paragraph a text layout, 650 ms for a million lines.
    // Unwrapped lines fit any width of the view up to the one the layout has. (The parts of long
    // lines are few, and their rows are measured for the widest width there is.)
    if (const std::optional<LongLineLayout::Fit>& was = rows.fit(); was && &shown == document()
        && !rows.hasParts() && was->font == now.font && shown.defaultTextOption().wrapMode() == now.wrap
        && (wraps ? was->width == now.width : was->width >= width)) {
        rows.setFit({ was->width, now.wrap, now.font });
        return;
    }
    // Qt lays a document out for the width of its layout's main view whenever that view shows
    // it: the first view to show it becomes the main one, so the hidden editor does, shown the
    // document for as long as that takes, with our view's width and wrap.
    if (!layoutOwner_)
        layoutOwner_ = std::make_unique<QPlainTextEdit>();
    layoutOwner_->setLineWrapMode(lineWrapMode());
    layoutOwner_->setWordWrapMode(wordWrapMode());
    layoutOwner_->viewport()->resize(now.width, layoutOwner_->viewport()->height());
    rows.beginMeasuring();
    layoutOwner_->setDocument(&shown);
    layoutOwner_->setDocument(nullptr);
    rows.endMeasuring();
    // The document's width is now taken for its widest line until the first paragraph is laid
    // out again: one that then proves narrower has Qt look for the widest line among every
    // paragraph, giving each a text layout. Laid out now, that search finds the paragraphs of an
    // empty document (as a new one is, before its text goes in) or those already given one.
    rows.ensureBlockLayout(shown.firstBlock());
    rows.setFit(std::move(now));
}

LongLineLayout* SourceTextEdit::fittedLayout() const
{
    auto* rows = qobject_cast<LongLineLayout*>(document()->documentLayout());
    return rows && rows->fit() ? rows : nullptr;
}

void SourceTextEdit::setLineWrapMode(LineWrapMode mode)
{
    auto* rows = qobject_cast<LongLineLayout*>(document()->documentLayout());
    if (!rows || mode == lineWrapMode()) {
        QPlainTextEdit::setLineWrapMode(mode);
        refitAfterWrapChange();
        return;
    }
    // Qt's editor measures its scroll range here from the last paragraph up, which lays out
    // every part of the long rows at the end of the text, all of a 50 MB line: it measures
    // without laying out instead (see measuring). It then shows the caret, whose paragraph must
    // have its lines: the caret waits at the start of the text, which is laid out alone, and
    // comes back after. The caller keeps the view's place.
    const QTextCursor kept = textCursor();
    // Without line separators no part's text is looked at to measure it: the text is looked
    // over once here, not part by part.
    if (mode == NoWrap && rows->hasParts())
        hasLineSeparators();
    {
        const QSignalBlocker quiet(this);
        setTextCursor(QTextCursor(document()));
        measuring([this, mode] { QPlainTextEdit::setLineWrapMode(mode); });
        setTextCursor(kept);
    }
    refitAfterWrapChange();
}

void SourceTextEdit::setWordWrapMode(QTextOption::WrapMode mode)
{
    QPlainTextEdit::setWordWrapMode(mode);
    refitAfterWrapChange();
}

void SourceTextEdit::refitAfterWrapChange()
{
    if (LongLineLayout* rows = fittedLayout()) {
        fitLayout(*rows, viewport()->width());
        adjustScrollRange();
    }
}

void SourceTextEdit::showEvent(QShowEvent* event)
{
    measuring([this, event] { QPlainTextEdit::showEvent(event); });
}

void SourceTextEdit::changeEvent(QEvent* event)
{
    measuring([this, event] { QPlainTextEdit::changeEvent(event); });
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
    // Laid out for the new width first: the editor then finds it fitting and leaves it.
    if (LongLineLayout* rows = fittedLayout())
        fitLayout(*rows, viewport()->width());
    measuring([this, event] { QPlainTextEdit::resizeEvent(event); });
    placeRuler();
    if (restore)
        restore();
}

bool SourceTextEdit::hasLineSeparators() const
{
    // The caret's blinking repaints the ruler too: look the text over once per change of it.
    if (!lineSeparatorsKnown_) {
        lineSeparatorsKnown_ = true;
        textHasLineSeparators_ = hasLineSeparators_ && hasLineSeparators_();
    }
    return textHasLineSeparators_;
}

bool SourceTextEdit::mayHaveLineSeparators() const
{
    // Outside a paint the text may be on its way between tabs: not looked at then.
    return !lineSeparatorsKnown_ || textHasLineSeparators_;
}

std::pair<int, int> SourceTextEdit::visiblePositions() const
{
    QTextBlock block = firstVisibleBlock();
    if (!block.isValid())
        return { 0, 0 };
    const int first = block.position();
    int end = block.position() + block.length();
    const QPointF offset = contentOffset();
    const int height = viewport()->height();
    const LongLineLayout* rows = rowLayout();
    if (!rows) {
        for (; block.isValid(); block = block.next()) {
            if (blockBoundingGeometry(block).translated(offset).top() > height)
                break;
            end = block.position() + block.length();
        }
        return { first, end };
    }
    // Heights as the scroll range measures them: the editor's own geometry of a paragraph walks
    // (and lays out) every part of a long row before it.
    const qreal right = viewport()->width() - offset.x();
    // Without line separators a part takes a line only where it starts a row of its own, so the
    // parts past the view's width are stepped over a row at a time.
    const bool stepRows = !mayHaveLineSeparators();
    rows->beginMeasuring();
    qreal top = offset.y();
    int row = rows->rowStart(block).position();
    while (block.isValid()) {
        // The parts of a long line count as far as they are placed within the view's width on
        // its first row (see LongLineLayout::measuresAlone); a part laid out but not placed yet
        // sits at the left margin. Those placed are the first of the row, left to right.
        if (rows->joinsRow(block)) {
            const bool firstRow = block.position() - row < LongLineLayout::rowLength;
            if (stepRows) {
                if (firstRow) {
                    const QTextBlock placed = rows->lastPlacedWithin(document()->findBlock(row), row, right);
                    if (placed.position() >= block.position())
                        end = placed.position() + placed.length();
                }
                if (top > height)
                    break;
                top += rows->blockBoundingRect(block).height();
                block = rows->nextRowOfLine(block, row);
                continue;
            }
            const std::optional<qreal> start = rows->startOnRow(block);
            if (firstRow && start && *start < right)
                end = block.position() + block.length();
        } else {
            row = block.position();
            if (top > height)
                break;
            end = block.position() + block.length();
        }
        top += rows->blockBoundingRect(block).height();
        block = block.next();
    }
    rows->endMeasuring();
    return { first, end };
}

std::vector<std::pair<int, int>> SourceTextEdit::shownParagraphs() const
{
    std::vector<std::pair<int, int>> runs;
    const LongLineLayout* rows = rowLayout();
    if (!rows || mayHaveLineSeparators()) {
        // A row of parts is taken whole: its line separators give it lines below the row.
        const auto [from, to] = visiblePositions();
        QTextBlock last = document()->findBlock(std::max(from, to - 1));
        if (rows)
            last = rows->rowEnd(last);
        runs.emplace_back(document()->findBlock(from).blockNumber(), last.blockNumber());
        return runs;
    }
    const QPointF offset = contentOffset();
    const qreal left = -offset.x();
    const qreal right = viewport()->width() - offset.x();
    const int height = viewport()->height();
    QTextBlock block = firstVisibleBlock();
    int line = rows->rowStart(block).position();
    qreal top = offset.y();
    rows->beginMeasuring();
    while (block.isValid() && top <= height) {
        if (!rows->joinsRow(block))
            line = block.position();
        const auto [first, last] = rows->shownOfRow(block, line, left, right);
        runs.emplace_back(first.blockNumber(), last.blockNumber());
        top += rows->blockBoundingRect(block).height();
        block = rows->joinsRow(last.next()) ? rows->nextRowOfLine(block, line) : last.next();
    }
    rows->endMeasuring();
    return runs;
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
    if (hasLineSeparators()) {
        for (QTextBlock earlier = document()->firstBlock(); earlier.isValid() && earlier != block;
             earlier = earlier.next())
            separatorsBefore += earlier.text().count(lineSeparator);
    }
    const QPointF offset = contentOffset();
    const int height = viewport()->height();
    const LongLineLayout* rows = rowLayout();
    for (; block.isValid(); block = block.next()) {
        // A later part of a long line is on its row: no number of its own.
        if (rows && rows->joinsRow(block) && !textHasLineSeparators_) {
            // None has more lines: on to the line's end.
            block = rows->rowEnd(block);
            continue;
        }
        if (rows && rows->joinsRow(block) && block.layout()->lineCount() <= 1) {
            if (textHasLineSeparators_)
                separatorsBefore += block.text().count(lineSeparator);
            continue;
        }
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
            const qsizetype paragraphLine
                = lineOfParagraph_ ? lineOfParagraph_(block.blockNumber()) : block.blockNumber();
            labels.push_back({ static_cast<int>(bounds.top() + line.y()),
                1 + paragraphLine + separatorsBefore + inBlock });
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

LongLineLayout* SourceTextEdit::rowLayout() const
{
    if (lineWrapMode() != NoWrap)
        return nullptr;
    return qobject_cast<LongLineLayout*>(document()->documentLayout());
}

void SourceTextEdit::keepCaretParagraphShaped()
{
    // A text layout lets go of its glyphs after each paint, and the caret's blink paints its
    // paragraph and asks where the caret is, twice a second: a paragraph that is one long
    // cluster (a letter under thousands of combining marks) takes tens of milliseconds to shape,
    // so an idle window would keep a core busy shaping it again. Only the caret's keeps them.
    const QTextCursor caret = textCursor();
    if (!shapedAt_.isNull() && shapedAt_.document() == document() && shapedAt_.block() == caret.block())
        return;
    if (!shapedAt_.isNull()) {
        if (QTextLayout* layout = shapedAt_.block().layout())
            layout->setCacheEnabled(false);
    }
    shapedAt_ = caret;
    if (QTextLayout* layout = caret.block().layout())
        layout->setCacheEnabled(true);
}

void SourceTextEdit::paintEvent(QPaintEvent* event)
{
    keepCaretParagraphShaped();
    LongLineLayout* rows = rowLayout();
    if (!rows) {
        QPlainTextEdit::paintEvent(event);
        return;
    }
    // Told once the paint is through, the new size is measured once.
    const QPointer<LongLineLayout> held(rows);
    rows->holdSize();
    rows->settle();
    // Parts of a row outside the painted columns are hidden while painting, and those past its
    // right edge are not even laid out: painting costs what shows, whatever the line's length.
    const QRect area = event->rect();
    const QPointF offset = contentOffset();
    const qreal left = area.left() - offset.x();
    const qreal right = area.right() + 1 - offset.x();
    std::vector<QTextBlock> hidden;
    // The editor walks every paragraph down to the view's foot, whatever the painted area.
    const int bottom = viewport()->height();
    const bool stepRows = !hasLineSeparators();
    const QTextBlock firstShown = firstVisibleBlock();
    qreal top = offset.y();
    bool pastRight = false;
    int row = 0;
    for (QTextBlock block = firstShown; block.isValid();) {
        const bool joins = rows->joinsRow(block);
        if (!joins)
            row = block.position();
        else if (block == firstShown)
            row = rows->rowStart(block).position();
        if (!joins || LongLineLayout::startsOwnRow(block, row)) {
            if (top > bottom)
                break;
            pastRight = false;
            top += rows->blockBoundingRect(block).height();
            const QTextBlock rowFirst = block;
            block = block.next();
            if (stepRows && rows->joinsRow(block)) {
                // The parts placed left of the view take no line either: hidden, not measured.
                const QTextBlock shown = rows->shownOfRow(rowFirst, row, left, right).first;
                if (shown.position() > block.position()) {
                    for (; block != shown; block = block.next()) {
                        block.setVisible(false);
                        hidden.push_back(block);
                    }
                }
            }
            continue;
        }
        if (!pastRight) {
            rows->blockBoundingRect(block.previous());
            const std::optional<qreal> end = rows->endOnRow(block.previous());
            pastRight = !end || *end > right;
        }
        if (!pastRight) {
            rows->place(block);
            top += rows->blockBoundingRect(block).height();
            const QTextLayout* layout = block.layout();
            const QTextLine first = layout->lineAt(0);
            if (layout->lineCount() > 1 || first.x() + first.naturalTextWidth() >= left) {
                block = block.next();
                continue;
            }
        } else if (stepRows) {
            // The rest of the row takes no line: it is only hidden, up to the line's next row.
            const QTextBlock next = rows->nextRowOfLine(block, row);
            for (; block.isValid() && block != next; block = block.next()) {
                block.setVisible(false);
                hidden.push_back(block);
            }
            continue;
        }
        block.setVisible(false);
        hidden.push_back(block);
        block = block.next();
    }
    // A part sits at the foot of the paragraph before it but paints on that paragraph's row:
    // let the editor reach it when only the row itself is repainted.
    const int rowHeight = fontMetrics().lineSpacing() + 1;
    QPaintEvent widened(area.adjusted(0, -rowHeight, 0, rowHeight));
    QPlainTextEdit::paintEvent(&widened);
    for (QTextBlock& block : hidden)
        block.setVisible(true);
    if (held)
        held->releaseSize();
}

int SourceTextEdit::positionAt(const QPointF& viewportPosition) const
{
    const QTextCursor found = cursorForPosition(viewportPosition.toPoint());
    const LongLineLayout* rows = rowLayout();
    if (!rows || !rows->joinsRow(found.block().next()))
        return found.position();
    // The editor finds a row by its first paragraph; the point may be on a later one.
    const qreal x = viewportPosition.x() - contentOffset().x();
    const QTextBlock block = lastPartFrom(found.block(), x);
    if (block == found.block())
        return found.position();
    rows->place(block);
    return block.position() + block.layout()->lineAt(0).xToCursor(x);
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
