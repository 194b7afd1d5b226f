// The source pane's loading of a text: a long one goes in piece by piece after its first part.
#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/LongLineLayout.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace Quorvane {

namespace {

// The bytes of the block Qt keeps a document's text of `units` UTF-16 units in: its buffer grows
// to a power of two, and each doubling copies the text so far.
quint64 textBlock(qsizetype units)
{
    return qNextPowerOfTwo(quint64(2 * units + 32));
}

// Fewer paragraphs than this are read in a few milliseconds, pages moved or not.
constexpr int touchedParagraphs = 100'000;

// Without wrapping, a piece of the fill ends where a line of the text ends or where a row of a
// long line does (LongLineLayout::rowLength): a row never goes in in two goes, and a line of
// 50 MB goes in a row at a time rather than all at once.
class RowCuts {
public:
    // `document` holds the paragraphs before `inDocument` (the display's start).
    RowCuts(
        const QString& display, const SourceTextMirror& mirror, const QTextDocument* document, int inDocument)
        : display_(display)
        , mirror_(mirror)
        , document_(document)
        , inDocument_(inDocument)
    {
    }

    // Whether the paragraph the line break at `cut` starts begins a row of its own.
    bool startsRow(qsizetype cut, qsizetype paragraph)
    {
        const qsizetype first = mirror_.paragraphsOfLine(paragraph).first;
        if (first != lineFirst_) {
            lineFirst_ = first;
            if (first < inDocument_) {
                lineStart_ = document_->findBlockByNumber(static_cast<int>(first)).position();
            } else {
                // The line starts in the piece: back over its parts so far.
                qsizetype at = cut;
                for (qsizetype back = paragraph; back > first && at > 0; --back)
                    at = display_.lastIndexOf(u'\n', at - 1);
                lineStart_ = at + 1;
            }
        }
        const qsizetype previous = display_.lastIndexOf(u'\n', cut - 1) + 1;
        constexpr qsizetype row = LongLineLayout::rowLength;
        return (cut + 1 - lineStart_) / row > (previous - lineStart_) / row;
    }

private:
    const QString& display_;
    const SourceTextMirror& mirror_;
    const QTextDocument* document_;
    qsizetype inDocument_;
    qsizetype lineFirst_ = -1;
    qsizetype lineStart_ = 0;
};

} // namespace

void SourceEditorPane::growDocumentBuffer()
{
    // The document keeps its text in one buffer that each insertion appends to, and that is made
    // to the text's size: the first keystroke would copy it whole to grow it. One unit added and
    // taken away again grows it now, with the load. No undo step, no change of the text. The unit
    // is a paragraph break: one laid out in the last line would make that line the widest for a
    // moment, and Qt looks for the next widest among every paragraph, giving each a text layout.
    QTextDocument& document = *editor_->document();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    editor_->measuring([&document] {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.insertBlock();
        end.deletePreviousChar();
    });
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
}

bool SourceEditorPane::wrapsParts() const
{
    return controller_.view().editorWordWrap;
}

qsizetype SourceEditorPane::firstFillCut(const QString& display) const
{
    if (shownHex_)
        return display.size();
    // A first part of many short lines ends sooner: the window lays out for its width every
    // paragraph the document holds when it is first shown, each keeping a text layout of some
    // 300 bytes, and later pieces go in without one.
    qsizetype part = fillFirstPart_;
    qsizetype lineEnd = -1;
    for (qsizetype line = 0; line < firstFillLines; ++line) {
        lineEnd = display.indexOf(u'\n', lineEnd + 1);
        if (lineEnd < 0 || lineEnd >= fillFirstPart_)
            break;
    }
    const bool manyLines = lineEnd >= 0 && lineEnd < fillFirstPart_;
    if (manyLines)
        part = lineEnd;
    if (display.size() <= 2 * fillFirstPart_
        && (!manyLines || QStringView(display).sliced(part).count(u'\n') < firstFillLines))
        return display.size();
    // Without wrapping, at a line break that ends a line of the text or a row of a long one (see
    // RowCuts). Wrapped parts are paragraphs like any other.
    qsizetype cut = display.indexOf(u'\n', part);
    qsizetype paragraph = cut < 0 || wrapsParts() ? 0 : QStringView(display).first(cut).count(u'\n') + 1;
    RowCuts rows(display, mirror_, nullptr, 0);
    while (cut >= 0 && !wrapsParts() && mirror_.continuesLine(paragraph) && !rows.startsRow(cut, paragraph)) {
        cut = display.indexOf(u'\n', cut + 1);
        ++paragraph;
    }
    return cut < 0 || display.size() - cut < part ? display.size() : cut;
}

void SourceEditorPane::loadEditor(const QString& display, qsizetype caretDisplayOffset)
{
    stopFill();
    // A long text shows its first screenful at once; the rest goes in on later turns.
    const qsizetype firstPart = firstFillCut(display);
    const bool filling = firstPart < display.size();
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // Wrapping anywhere has to be set before the text is laid out.
        applyViewSettings();
        // A long text brings the vertical scroller, and the narrower view would lay every line
        // out again before the first paint: make room for the scroller first.
        const bool roomForScroller = display.size() >= longTextForScroller
            && editor_->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
        if (roomForScroller)
            editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // A text that goes in at once takes the memory readied for it while it was read; one
        // that goes in piece by piece leaves that to the edits that follow.
        if (!filling)
            Platform::releaseReadiedHeap();
        // Replacing the text moves cursors to its end, which needs no layout of a long line.
        editor_->measuring([&] { editor_->setPlainText(filling ? display.first(firstPart) : display); });
        if (roomForScroller)
            editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Filling grows the buffer as it goes; its end grows it for typing.
        if (display.size() >= longTextForScroller && !filling)
            growDocumentBuffer();
        QTextCursor cursor = editor_->textCursor();
        cursor.setPosition(static_cast<int>(std::min(caretDisplayOffset, firstPart)));
        editor_->setTextCursor(cursor);
    }
    session_.restartUndo(editor_->document()->availableUndoSteps());
    if (filling) {
        // The pieces are no edits: without undo they leave no step. Keys move and select, but
        // change nothing until the text is all in.
        editor_->document()->setUndoRedoEnabled(false);
        editor_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        fill_.emplace();
        fill_->display = display;
        fill_->next = firstPart;
        fill_->piece = fillFixedPiece_ > 0 ? fillFixedPiece_ : fillFirstPiece;
        if (syntaxHighlighting_)
            syntaxHighlighting_->setDocumentFilling(true);
        if (caretDisplayOffset > firstPart)
            fill_->selection = IndexRange { mirror_.textOffset(caretDisplayOffset), 0 };
        controller_.setEditorFilling(true);
        // The first piece waits a little: a tab passed through on the way to another (quick
        // Ctrl+Tabs) is left before any piece of it goes in.
        fillTimer_->start(fillFirstPieceDelay);
    }
    publishSelection();
}

bool SourceEditorPane::refillsToWrap() const
{
    // Only a document that loses nothing by it: the eras of large edits hold the shown one's place
    // in the undo history.
    const QTextDocument& document = *editor_->document();
    return !shownHex_ && !fill_ && !prepared_ && !makingMirror_ && eras_.before.empty() && eras_.after.empty()
        && document.blockCount() >= refillToWrapParagraphs_ && !document.isUndoAvailable()
        && !document.isRedoAvailable();
}

void SourceEditorPane::refillToWrap()
{
    const ViewportAnchor place = viewportAnchor();
    const int anchor = editor_->textCursor().anchor();
    const int position = editor_->textCursor().position();
    const int from = std::min(anchor, position);
    const int to = std::max(anchor, position);
    // A new document, the wrap set before any paragraph is laid out. Emptying the shown one
    // would take as long as the layout: it goes a piece at a time once the new one is filled.
    QTextDocument* shown = editor_->document();
    showDocument(newDocument());
    if (shown->parent() == this)
        disposal_->dispose(shown);
    loadEditor(mirror_.displayText(), position);
    const qsizetype start = mirror_.textOffset(from);
    // Past what the first part holds, the selection and the place come back once the rest is in.
    select({ start, mirror_.textOffset(to) - start });
    const qsizetype placed = place.preferSelection ? to : place.characterLocation;
    if (fill_ && placed > shownDisplayEnd()) {
        fill_->place = place;
        return;
    }
    restoreViewport(place);
    QTimer::singleShot(0, this, [this, place] { restoreViewport(place); });
}

qsizetype SourceEditorPane::shownDisplayEnd() const
{
    return editor_->document()->characterCount() - 1;
}

void SourceEditorPane::fillNextPiece()
{
    if (!fill_)
        return;
    Fill& fill = *fill_;
    const QString& display = fill.display;
    fillTimer_->setInterval(0);
    QElapsedTimer took;
    took.start();
    // The document holds display[0, next), and display[next] is a line break.
    qsizetype end = std::min(display.size(), fill.next + fill.piece);
    if (end < display.size()) {
        end = display.indexOf(u'\n', end);
        if (end < 0)
            end = display.size();
    }
    QTextDocument& document = *editor_->document();
    // The paragraph the line after this piece would start: without wrapping, a later part of a
    // long line goes in with the part before it.
    const bool wholeRows = !wrapsParts();
    qsizetype paragraph = wholeRows
        ? document.blockCount() + QStringView(display).sliced(fill.next, end - fill.next).count(u'\n')
        : 0;
    RowCuts rows(display, mirror_, &document, document.blockCount());
    while (wholeRows && end < display.size() && mirror_.continuesLine(paragraph)
        && !rows.startsRow(end, paragraph)) {
        end = display.indexOf(u'\n', end + 1);
        if (end < 0)
            end = display.size();
        ++paragraph;
    }
    readyGrowth(end - fill.next);
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // A caret at the end stays where it is rather than riding along with the new text.
        const QTextCursor caret = editor_->textCursor();
        const int anchor = caret.anchor();
        const int position = caret.position();
        QTextCursor atEnd(&document);
        // In an edit block a cursor leaves its column to be found when asked: moving to the end
        // would lay the last row out, every part of it, to find it.
        atEnd.beginEditBlock();
        atEnd.movePosition(QTextCursor::End);
        atEnd.insertText(display.sliced(fill.next, end - fill.next));
        atEnd.endEditBlock();
        if (editor_->textCursor().anchor() != anchor || editor_->textCursor().position() != position) {
            QTextCursor kept(&document);
            kept.setPosition(anchor);
            kept.setPosition(position, QTextCursor::KeepAnchor);
            editor_->setTextCursor(kept);
        }
    }
    fill.next = end;
    if (fill.next >= display.size()) {
        endFill();
        return;
    }
    // Pieces of about half a frame's time: the window keeps answering while the text goes in.
    // A piece grows at most twice as large as the last one, and stays small enough that a slow
    // turn (page faults, a busy machine) still ends within the key budget.
    if (fillFixedPiece_ <= 0) {
        const qint64 elapsed = std::max<qint64>(1, took.nsecsElapsed());
        const qsizetype sized = static_cast<qsizetype>(
            std::min<qint64>(fill.piece * fillPieceNanoseconds / elapsed, qint64(2) * fill.piece));
        fill.piece = std::clamp<qsizetype>(sized, fillSmallestPiece, fillLargestPiece);
    }
}

void SourceEditorPane::readyGrowth(qsizetype adding)
{
    // The copy of a doubling into fresh memory faults in each of its pages at once: 128 MB took
    // 180 ms. A worker faults the next block's pages in while the pieces before it go in.
    Fill& fill = *fill_;
    const qsizetype held = editor_->document()->characterCount();
    const quint64 block = textBlock(held);
    if (textBlock(held + adding) > block) {
        if (fill.readiedFor > block)
            Platform::releaseReadiedHeap();
        fill.readiedFor = 0;
        return;
    }
    const qsizetype whole = held + fill.display.size() - fill.next;
    // In the upper half of its block, the text doubles within the pieces ahead, if it grows on.
    const bool upperHalf = 2 * quint64(2 * (held + adding) + 32) > block;
    if (fill.readiedFor == 0 && upperHalf && textBlock(whole) > block) {
        fill.readiedFor = 2 * block;
        // From the heap, where the text's next block comes from too: while the other buffers
        // grow, a block that size would be mapped on its own and go back when freed.
        fill.growing.reset();
        Platform::readyHeapSoonFor(fill.readiedFor);
        fill.growing = std::make_unique<Platform::GrowingBuffers>();
    }
}

void SourceEditorPane::stopFill()
{
    if (!fill_)
        return;
    fill_.reset();
    fillTimer_->stop();
    Platform::releaseReadiedHeap();
    editor_->document()->setUndoRedoEnabled(true);
    editor_->setReadOnly(shownHex_ || controller_.view().activeDocument().sourceFileLoading());
    if (syntaxHighlighting_)
        syntaxHighlighting_->setDocumentFilling(false);
    controller_.setEditorFilling(false);
}

void SourceEditorPane::finishFill()
{
    finishMakingMirror();
    while (fill_)
        fillNextPiece();
}

void SourceEditorPane::endFill()
{
    const Fill fill = std::move(*fill_);
    fill_.reset();
    fillTimer_->stop();
    Platform::releaseReadiedHeap();
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        editor_->document()->setUndoRedoEnabled(true);
        if (fill.display.size() >= longTextForScroller)
            growDocumentBuffer();
    }
    if (auto* rows = qobject_cast<LongLineLayout*>(editor_->document()->documentLayout());
        rows && editor_->document()->blockCount() >= touchedParagraphs)
        rows->touchParagraphsSoon();
    session_.restartUndo(editor_->document()->availableUndoSteps());
    editor_->setReadOnly(controller_.view().activeDocument().sourceFileLoading());
    if (syntaxHighlighting_)
        syntaxHighlighting_->setDocumentFilling(false);
    controller_.setEditorFilling(false);
    // What was asked for past the first pieces is done now.
    if (fill.place) {
        QScrollBar& sideways = *editor_->horizontalScrollBar();
        QScrollBar& down = *editor_->verticalScrollBar();
        const std::pair taken { sideways.value(), down.value() };
        if (fill.selection)
            select(*fill.selection);
        else
            publishSelection();
        if (fill.viewTaken) {
            // Where the user took the view: the selection comes back without moving it.
            sideways.setValue(taken.first);
            down.setValue(taken.second);
        } else {
            restoreViewport(*fill.place);
            QTimer::singleShot(0, this, [this, place = *fill.place] { restoreViewport(place); });
        }
    } else if (fill.selection) {
        selectRange(*fill.selection, fill.focusSelection);
    } else {
        publishSelection();
    }
    if (fill.findPending)
        find(fill.findBackward, false);
}

} // namespace Quorvane
