// The source editor's keys and pointer: moving along the rows a long line's parts make, and
// dragging a column block.
#include "Quorvane/Panes/SourceTextEdit.h"

#include "Quorvane/Panes/LongLineLayout.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace Quorvane {

bool SourceTextEdit::moveAlongRow(QKeyEvent& event)
{
    LongLineLayout& rows = *rowLayout();
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const bool extend = modifiers.testFlag(Qt::ShiftModifier);
    const Qt::KeyboardModifiers others = modifiers & ~Qt::ShiftModifier;
    const QTextCursor::MoveMode mode = extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const bool inRow = rows.joinsRow(block) || rows.joinsRow(block.next());
    const auto atPartStart
        = [&rows](const QTextCursor& at) { return at.atBlockStart() && rows.joinsRow(at.block()); };
    switch (event.key()) {
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (others != Qt::NoModifier || !inRow)
            return false;
        const QTextBlock end = rows.rowEnd(block);
        cursor.setPosition(
            event.key() == Qt::Key_Home ? rows.rowStart(block).position() : end.position() + end.length() - 1,
            mode);
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool word = others == Qt::ControlModifier;
        if ((others != Qt::NoModifier && !word) || !inRow || (!extend && !word && cursor.hasSelection()))
            return false;
        const bool forward = event.key() == Qt::Key_Right;
        const QTextCursor::MoveOperation step = forward
            ? (word ? QTextCursor::NextWord : QTextCursor::NextCharacter)
            : (word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter);
        cursor.movePosition(step, mode);
        // The start of a part shows where the part before it ends: moving on passes it, moving
        // back settles at that end.
        while (atPartStart(cursor)) {
            if (!forward) {
                cursor.movePosition(QTextCursor::PreviousCharacter, mode);
                break;
            }
            if (!cursor.movePosition(step, mode))
                break;
        }
        break;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (others != Qt::NoModifier || block.layout()->lineCount() > 1)
            return false;
        const bool down = event.key() == Qt::Key_Down;
        const QTextBlock target
            = down ? rows.rowEnd(block).next() : rows.rowStart(rows.rowStart(block).previous());
        if (!target.isValid() || target.layout()->lineCount() > 1
            || (!inRow && !rows.joinsRow(target.next())))
            return false;
        const QRect caret = cursorRect(cursor);
        const int x = cursor.verticalMovementX() >= 0 ? cursor.verticalMovementX()
                                                      : static_cast<int>(caret.x() - contentOffset().x());
        const QRectF row = blockBoundingGeometry(target).translated(contentOffset());
        cursor.setPosition(positionAt(QPointF(x + contentOffset().x(), row.top() + row.height() / 2)), mode);
        cursor.setVerticalMovementX(x);
        break;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (others != Qt::NoModifier)
            return false;
        pageAlongRows(cursor, event.key() == Qt::Key_PageDown, mode);
        break;
    default:
        return false;
    }
    setTextCursor(cursor);
    showCaretRow();
    return true;
}

void SourceTextEdit::showCaretRow()
{
    ensureCursorVisible();
    // The editor scrolls a later part of a row into view by the part's own top, which lies under
    // the row: it can leave the row just below the view.
    const QRect caret = cursorRect();
    const int rowHeight = std::max(1, caret.height());
    const int height = viewport()->height();
    QScrollBar& bar = *verticalScrollBar();
    if (caret.bottom() >= height)
        bar.setValue(bar.value() + (caret.bottom() - height) / rowHeight + 1);
    else if (caret.top() < 0)
        bar.setValue(bar.value() - (rowHeight - 1 - caret.top()) / rowHeight);
}

void SourceTextEdit::pageAlongRows(QTextCursor& cursor, bool down, QTextCursor::MoveMode mode)
{
    // The editor's own page keys step through paragraphs, and each part of a long line is one:
    // here the view scrolls by a page of rows and the caret keeps its place on screen and its x,
    // so paging back returns to the same column. A caret out of view pages from where it is.
    if (!viewport()->rect().contains(cursorRect(cursor).center()))
        showCaretRow();
    const QRect caret = cursorRect(cursor);
    const qreal x
        = cursor.verticalMovementX() >= 0 ? cursor.verticalMovementX() : caret.x() - contentOffset().x();
    const int rowHeight = std::max(1, caret.height());
    const int bottom = viewport()->height() - 1;
    const int y = std::clamp(caret.center().y(), 0, bottom);
    QScrollBar& bar = *verticalScrollBar();
    const int page = std::max(1, bar.pageStep());
    const int before = bar.value();
    bar.setValue(before + (down ? page : -page));
    // Where the view could not go as far (the text's ends), the caret goes on by the rest.
    const int rest = (down ? page : -page) - (bar.value() - before);
    int target = y + rest * rowHeight;
    if (rest > 0) {
        // No further than the text's last row: below it the editor would answer the text's end.
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        target = std::min(target, cursorRect(end).center().y());
    }
    // Half a row in from the view's edges: the middle of the first or last row, not the margin.
    target = std::clamp(target, rowHeight / 2, std::max(rowHeight / 2, bottom - rowHeight / 2));
    cursor.setPosition(positionAt(QPointF(x + contentOffset().x(), target)), mode);
    cursor.setVerticalMovementX(static_cast<int>(x));
}

void SourceTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (LongLineLayout* rows = rowLayout()) {
        rows->settle();
        if (moveAlongRow(*event)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SourceTextEdit::doSetTextCursor(const QTextCursor& cursor)
{
    // The pane sets the caret outside the editor's own events too: a find, a jump, a selection.
    walkingRows([this, &cursor] { QPlainTextEdit::doSetTextCursor(cursor); });
}

void SourceTextEdit::walkingRows(const std::function<void()>& call) const
{
    const QPointer<LongLineLayout> rows(rowLayout());
    if (!rows) {
        call();
        return;
    }
    rows->beginWalk([this] { return textCursor().position(); });
    call();
    if (rows)
        rows->endWalk();
}

void SourceTextEdit::ensureCursorVisible()
{
    walkingRows([this] { QPlainTextEdit::ensureCursorVisible(); });
}

QRect SourceTextEdit::cursorRect() const
{
    QRect caret;
    walkingRows([this, &caret] { caret = QPlainTextEdit::cursorRect(); });
    return caret;
}

void SourceTextEdit::followPointer(const QPointF& viewportPosition, bool keepAnchor)
{
    if (!rowLayout())
        return;
    const int position = positionAt(viewportPosition);
    if (position == cursorForPosition(viewportPosition.toPoint()).position())
        return;
    QTextCursor cursor = textCursor();
    cursor.setPosition(position, keepAnchor ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

void SourceTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !rowLayout())
        return;
    const int position = positionAt(event->position());
    if (position == cursorForPosition(event->position().toPoint()).position())
        return;
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    cursor.select(QTextCursor::WordUnderCursor);
    setTextCursor(cursor);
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
    const int position = positionAt(viewportPosition);
    QTextBlock block = document()->findBlock(position);
    // The geometry lays the block out when it has not been yet.
    blockBoundingGeometry(block);
    const QTextLayout* layout = block.layout();
    const QTextLine found = layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
    int line = found.isValid() ? found.lineNumber() : 0;
    // A later part's first line is on the row of the paragraph before it: name the row by that one.
    if (const LongLineLayout* rows = rowLayout()) {
        const int rowPosition = rows->rowStart(block).position();
        while (line == 0 && rows->joinsRow(block) && !LongLineLayout::startsOwnRow(block, rowPosition)) {
            block = block.previous();
            line = std::max(0, block.layout()->lineCount() - 1);
        }
    }
    return { block.blockNumber(), line, viewportPosition.x() - contentOffset().x() };
}

int SourceTextEdit::rowPositionAt(const QTextBlock& block, int line, qreal x) const
{
    const QTextLayout* layout = block.layout();
    int position = block.position() + layout->lineAt(line).xToCursor(x);
    const LongLineLayout* rows = rowLayout();
    if (!rows || line != layout->lineCount() - 1)
        return position;
    // The parts after the paragraph's last line go on on its row, each where the one before ends.
    const QTextBlock part = lastPartFrom(block, x);
    if (part == block)
        return position;
    rows->place(part);
    return part.position() + part.layout()->lineAt(0).xToCursor(x);
}

QTextBlock SourceTextEdit::lastPartFrom(const QTextBlock& block, qreal x) const
{
    // Parts placed by their widths are passed over without being laid out: only the one found
    // is, by the caller.
    const LongLineLayout& rows = *rowLayout();
    const int rowPosition = rows.rowStart(block).position();
    if (block.layout()->lineCount() > 0
        && (!rows.joinsRow(block) || LongLineLayout::startsOwnRow(block, rowPosition)))
        rows.positionUpTo(block, rowPosition, x);
    QTextBlock found = block;
    for (QTextBlock part = block.next();
         rows.joinsRow(part) && !LongLineLayout::startsOwnRow(part, rowPosition); part = part.next()) {
        std::optional<qreal> start = rows.startOnRow(part);
        if (!start) {
            rows.place(part);
            start = rows.startOnRow(part);
        }
        if (!start || *start > x)
            break;
        found = part;
        // Its line separators end the row within it.
        if (part.layout()->lineCount() > 1)
            break;
    }
    return found;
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
    const LongLineLayout* rows = rowLayout();
    int rowPosition = rows ? rows->rowStart(document()->findBlockByNumber(top.block)).position() : 0;
    std::vector<std::pair<int, int>> ranges;
    for (QTextBlock block = document()->findBlockByNumber(top.block);
         block.isValid() && block.blockNumber() <= bottom.block; block = block.next()) {
        blockBoundingGeometry(block);
        const QTextLayout* layout = block.layout();
        const int lineCount = layout ? layout->lineCount() : 0;
        int first = block.blockNumber() == top.block ? top.line : 0;
        const bool joins = rows && rows->joinsRow(block);
        if (!joins)
            rowPosition = block.position();
        // A later part's first line belongs to the row before, which took its columns already.
        else if (!LongLineLayout::startsOwnRow(block, rowPosition))
            first = std::max(first, 1);
        const int last = block.blockNumber() == bottom.block ? bottom.line : lineCount - 1;
        for (int index = first; index <= last && index < lineCount; ++index) {
            // Past the end of a short line both ends land at its end: an empty range.
            const int start = rowPositionAt(block, index, left);
            const int end = std::max(start, rowPositionAt(block, index, right));
            ranges.emplace_back(start, end - start);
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
    if (event->button() == Qt::LeftButton)
        followPointer(event->position(), event->modifiers().testFlag(Qt::ShiftModifier));
}

void SourceTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (columnDrag_) {
        dragColumnBlock(event->position());
        event->accept();
        return;
    }
    QPlainTextEdit::mouseMoveEvent(event);
    if (event->buttons().testFlag(Qt::LeftButton))
        followPointer(event->position(), true);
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

} // namespace Quorvane
