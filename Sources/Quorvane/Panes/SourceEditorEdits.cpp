// The source pane's edits and selection: every change maps back onto the tab's exact text.
#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"
#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/SourceIndentation.h"
#include "Quorvane/Core/Editor/SourceLines.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/AccessoryAlert.h"
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPromise>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

using namespace Qt::StringLiterals;

namespace Quorvane {

// Takes in a change the user made in the document, including an undo or redo step. The inserted
// text is read back from the document, session_ maps the change onto the exact text, and the
// controller then learns of it. The pane's own edits set updatingEditor_ and stop at the first
// check, because applyPlannedEdit commits them to the session itself.
void SourceEditorPane::documentChanged(int position, int removed, int added)
{
    // Cleared ahead of the early returns, so the pane's own edits drop it too.
    bandLine_.reset();
    if (updatingEditor_ || shownHex_)
        return;
    if (!keepingBlock_)
        session_.clearColumnBlock();
    QTextCursor cursor(editor_->document());
    cursor.setPosition(position);
    // The document counts a final paragraph separator that no cursor can pass, so the last valid
    // position is characterCount() - 1. With a count of 10, position 4 and added 7, the end
    // becomes min(11, 9) = 9.
    cursor.setPosition(
        std::min(position + added, editor_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();
    // Qt returns paragraph breaks in a selection as U+2029, while the rest of the pane works with
    // line feeds.
    inserted.replace(QChar(0x2029), u'\n');
    const QTextDocument& document = *editor_->document();
    // Qt reports format changes through the same signal as text changes. They must stop here, or
    // the exact text would be edited for a change that inserted nothing new.
    if (session_.isFormatChangeOnly(position, removed, inserted, document.availableUndoSteps()))
        return;
    // Typing can only turn this on: deleting the long line again does not bring word wrap back
    // here.
    if (!wrapAnywhere_ && hasLineLongerThan(inserted, wordWrapLineLength)) {
        wrapAnywhere_ = true;
        applyViewSettings();
    }
    // The edit changes the exact text in place: whoever shares it lets go first, or it is copied.
    controller_.releaseEditorText();
    if (syntaxHighlighting_)
        syntaxHighlighting_->releaseText();
    session_.shownTextChanged(
        position, removed, inserted, document.availableUndoSteps(), document.availableRedoSteps(), selection_,
        [this] { return shownText(); }, [this] { return currentSelection(); });
    // An in-place change is passed on as a start, a removed length and the inserted text. Without
    // one, the controller gets the whole text.
    if (const SourceTextMirror::TextChange* change = session_.lastInPlaceChange())
        controller_.editorTextEdited(mirror_.text(), change->start, change->removed, change->inserted);
    else
        controller_.setEditorText(mirror_.text());
    publishSelection();
}

// Cursor positions count in the displayed text, so each end is mapped to the exact text on its own
// and the length is taken afterwards. Subtracting the cursor positions would be wrong wherever the
// two texts differ in length. A selection made backwards still yields a start and a non-negative
// length.
IndexRange SourceEditorPane::currentSelection() const
{
    const QTextCursor cursor = editor_->textCursor();
    const qsizetype start = mirror_.textOffset(cursor.selectionStart());
    const qsizetype end = mirror_.textOffset(cursor.selectionEnd());
    return { start, end - start };
}

void SourceEditorPane::publishSelection()
{
    // Mid-edit the mirror does not match the editor yet; the edit publishes when it is done.
    if (updatingEditor_)
        return;
    // A dump is no text of the tab.
    selection_ = shownHex_ ? IndexRange {} : currentSelection();
    // Without a column block the list holds just the one selection; with a block it holds the
    // block's ranges, while selection_ stays the editor's own.
    const std::vector<IndexRange> ranges
        = session_.shownColumnBlock().empty() ? std::vector { selection_ } : columnBlock();
    controller_.editorSelection().publish(selection_, ranges, mirror_.text().size());
    refreshBands();
    clampHorizontalScrollSoon();
}

// Selects a range given in offsets of the exact text. If an edit is being prepared, the range is
// only stored, since it refers to the text as it will be after that edit; placePreparedEdit
// applies it. This lets callers use editText and then select without knowing whether the edit has
// already happened.
void SourceEditorPane::select(IndexRange range)
{
    // The edit being made decides the selection when it is placed.
    if (prepared_) {
        prepared_->selection = range;
        return;
    }
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    // While the text goes in, a range past what the document holds is clamped to it now and
    // selected whole once the last piece is in.
    const qsizetype shownEnd = shownDisplayEnd();
    const qsizetype end = mirror_.displayOffset(clamped.location + clamped.length);
    QTextCursor cursor = editor_->textCursor();
    // Both ends are limited to what the document holds so far. If 300 units are shown and the
    // range runs from 290 to 310 in display offsets, 290 to 300 is selected now and the full range
    // is kept in fill_.
    cursor.setPosition(static_cast<int>(std::min(mirror_.displayOffset(clamped.location), shownEnd)));
    cursor.setPosition(static_cast<int>(std::min(end, shownEnd)), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
    if (fill_ && end > shownEnd)
        fill_->selection = clamped;
    publishSelection();
}

void SourceEditorPane::selectRange(IndexRange range, bool focus)
{
    select(range);
    // select() stored only the range, so the wish for focus has to be kept beside it until the
    // edit is placed.
    if (prepared_)
        prepared_->focusSelection = focus;
    if (fill_ && fill_->selection)
        fill_->focusSelection = focus;
    editor_->ensureCursorVisible();
    if (focus)
        editor_->setFocus();
    // Layout may still change on this turn; scroll once more when it has settled.
    QTimer::singleShot(0, editor_, [editor = QPointer<SourceTextEdit>(editor_)] {
        // The QPointer turns null if the editor is destroyed before the timer fires.
        if (editor)
            editor->ensureCursorVisible();
    });
}

// Replaces a range of the exact text and records the change in the history. A short text changes
// before the call returns; a long one is handed to prepareEdit, and the call returns with the old
// text still in place.
void SourceEditorPane::editText(IndexRange range, const QString& text)
{
    if (shownHex_)
        return;
    // An earlier edit is placed first, so that the range is clamped against the text that includes
    // it.
    finishPreparedEdit();
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    // A long text's next text and mirror take a worker a second or more to make.
    if (!fill_ && !controller_.view().activeDocument().sourceFileLoading()
        && std::max(mirror_.text().size(), mirror_.text().size() - clamped.length + text.size())
            >= preparedEditLength_) {
        // The larger of the old and new lengths decides. With a limit of 100, cutting a text of
        // 100 down to 5 still comes here, and so does pasting 100 into an empty one.
        prepareEdit([clamped, text](const QString&) {
            return std::optional(EditorChange { clamped, text, { clamped.location + text.size(), 0 } });
        });
        return;
    }
    const QString before = mirror_.text();
    const IndexRange beforeSelection = currentSelection();
    QString changed = before;
    changed.replace(clamped.location, clamped.length, text);
    // A refused edit, or one for which the session finds nothing to plan, leaves no history entry.
    if (!replaceText(changed))
        return;
    session_.recordReplacement(before, beforeSelection, clamped, text);
}

bool SourceEditorPane::replaceText(const QString& changed)
{
    // A tab whose file is still being read takes no edit, whoever asks.
    if (shownHex_ || controller_.view().activeDocument().sourceFileLoading())
        return false;
    // An edit the window asks for waits for the rest of the text, then applies as usual.
    finishFill();
    std::optional<SourceEditingSession::PlannedEdit> edit = session_.planReplacement(changed);
    if (!edit)
        return false;
    // Counted before the call, because the edit is moved into it and its inserted text could
    // already be gone when the other argument is evaluated.
    const qsizetype breaks = edit->inserted.count(u'\n');
    applyPlannedEdit(std::move(*edit), breaks);
    return true;
}

// Carries out a planned edit in one of two ways: a large one moves to a fresh document, any other
// is made with a cursor in the shown document and becomes one undo step there.
void SourceEditorPane::applyPlannedEdit(
    SourceEditingSession::PlannedEdit edit, qsizetype insertedBreaks, std::optional<bool> wrapAnywhere)
{
    if (isLargeEdit(edit.position, edit.removed, edit.inserted.size(), insertedBreaks)) {
        startDocumentForLargeEdit(std::move(edit), wrapAnywhere);
        return;
    }
    {
        // While this is set, documentChanged and publishSelection return early, so the insertion
        // is not taken for typing and no selection is published from a mirror that is still
        // behind.
        const QScopedValueRollback guard(updatingEditor_, true);
        // The edit's cursor starts at the user's selection: undoing the edit puts the caret back there.
        QTextCursor cursor = editor_->textCursor();
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(edit.position));
        cursor.setPosition(static_cast<int>(edit.position + edit.removed), QTextCursor::KeepAnchor);
        cursor.insertText(edit.inserted);
        cursor.endEditBlock();
    }
    // The commit follows the insertion because it takes the undo count that includes this edit,
    // and it precedes the controller's update, which reads the mirror.
    session_.commit(std::move(edit), editor_->document()->availableUndoSteps());
    controller_.setEditorText(mirror_.text());
}

// Either side of the edit can make it large, by length or by paragraphs. The document must still
// hold the text from before the edit, since the removed paragraphs are counted in it.
bool SourceEditorPane::isLargeEdit(
    qsizetype position, qsizetype removed, qsizetype inserted, qsizetype insertedBreaks) const
{
    if (removed >= largeEditUnits || inserted >= largeEditUnits)
        return true;
    const QTextDocument& document = *editor_->document();
    // A range from block 3 into block 8 counts as 5 removed paragraphs; one within a single block
    // counts as 0.
    const qsizetype removedParagraphs = document.findBlock(static_cast<int>(position + removed)).blockNumber()
        - document.findBlock(static_cast<int>(position)).blockNumber();
    return removedParagraphs >= largeEditParagraphs_ || insertedBreaks >= largeEditParagraphs_;
}

// Returns true once the work is queued, not when the text has changed; false means that nothing
// was started.
bool SourceEditorPane::changeTextOnWorker(const EditorChangeMaker& make)
{
    if (shownHex_ || fill_ || controller_.view().activeDocument().sourceFileLoading())
        return false;
    finishPreparedEdit();
    // Measured after the earlier edit is placed, since that edit may have changed the length.
    if (mirror_.text().size() < preparedEditLength_)
        return false;
    prepareEdit(make);
    return true;
}

// Takes a snapshot here, lets a worker build the change and its plan, and leaves the result in a
// future for placePreparedEdit. The maker runs on the worker, so it may use only the text it is
// given and values it captured, not the pane or its widgets.
void SourceEditorPane::prepareEdit(EditorChangeMaker make)
{
    prepared_.emplace();
    PreparedEdit& prepared = *prepared_;
    prepared.before = mirror_.text();
    prepared.beforeSelection = currentSelection();
    // rollback() clears the session's flag as soon as editText returns, which is before this edit
    // is placed, so its value is kept with the edit.
    prepared.rollingBack = session_.isRollingBack();
    // The copy shares the texts; only the worker reads it.
    auto from = std::make_shared<const SourceTextMirror>(mirror_);
    auto promise = std::make_shared<QPromise<PreparedResult>>();
    prepared.result = promise->future();
    preparedWatcher_->setFuture(prepared.result);
    // Commands wait, and keys are refused, as while a long text goes in.
    controller_.setEditorFilling(true);
    promise->start();
    workerPool().start([promise, from = std::move(from), make = std::move(make)]() mutable {
        try {
            const QString& before = from->text();
            PreparedResult result;
            result.change = make(before);
            // A maker that declines still delivers a result. That sets it apart from a failure,
            // which delivers none and makes placePreparedEdit beep.
            if (!result.change) {
                promise->addResult(std::move(result));
                promise->finish();
                return;
            }
            const IndexRange range = EditorSelection::clamped(result.change->range, before.size());
            const QString& text = result.change->text;
            QString changed;
            // One allocation for the final size. For 1000 units, a range of 50 at 200 and a new
            // text of 10, that is 960: the first 200, the 10, and the 750 from offset 250 on.
            changed.reserve(before.size() - range.length + text.size());
            changed.append(QStringView(before).first(range.location));
            changed.append(text);
            changed.append(QStringView(before).sliced(range.location + range.length));
            result.edit = SourceEditingSession::plan(*from, changed);
            // Gives up the worker's share of the mirror before the result goes out. The reference
            // named before points into it and must not be used below this line.
            from.reset();
            if (result.edit) {
                // These scans of a long text are done here so that applying the edit need not
                // repeat them.
                result.insertedBreaks = result.edit->inserted.count(u'\n');
                result.wrapAnywhere = hasLineLongerThan(result.edit->next.displayText(), wordWrapLineLength);
            }
            promise->addResult(std::move(result));
        } catch (const std::exception&) {
            // Out of memory: the edit is dropped, and the text stays as it was.
        }
        // Also reached after an exception, so that finishPreparedEdit does not wait forever.
        promise->finish();
    });
}

// Blocks until the worker is done and places its edit at once, so the caller goes on with the
// current text and no edit pending.
void SourceEditorPane::finishPreparedEdit()
{
    finishMakingMirror();
    if (!prepared_)
        return;
    prepared_->result.waitForFinished();
    placePreparedEdit();
}

// Forgets the edit without placing it. The worker is not stopped; its result simply ends up in a
// future that nobody reads.
void SourceEditorPane::dropPreparedEdit()
{
    if (!prepared_)
        return;
    prepared_.reset();
    preparedWatcher_->setFuture(QFuture<PreparedResult>());
    if (!fill_)
        controller_.setEditorFilling(false);
}

void SourceEditorPane::placePreparedEdit()
{
    // The edit is moved out and the member cleared first. Otherwise selectRange below would store
    // its range in prepared_ again instead of selecting it.
    PreparedEdit prepared = std::move(*prepared_);
    prepared_.reset();
    preparedWatcher_->setFuture(QFuture<PreparedResult>());
    std::optional<PreparedResult> result;
    // The count is zero when the worker ended with an exception.
    if (prepared.result.resultCount() > 0)
        result = prepared.result.takeResult();
    const QString& text = mirror_.text();
    // The plan's positions hold only for the text it was made from, so it is applied only while
    // the mirror still has that same buffer.
    if (result && result->edit && isSameBuffer(prepared.before, text)) {
        const bool rollingBack = session_.isRollingBack();
        // The flag from the time of the request applies while the edit is committed and recorded;
        // the current one is put back afterwards.
        session_.setRollingBack(prepared.rollingBack);
        applyPlannedEdit(std::move(*result->edit), result->insertedBreaks, result->wrapAnywhere);
        const EditorChange& change = *result->change;
        session_.recordReplacement(prepared.before, prepared.beforeSelection,
            EditorSelection::clamped(change.range, prepared.before.size()), change.text);
        session_.setRollingBack(rollingBack);
    }
    // Placing a large edit may have begun a fill, and then the controller has to stay in its
    // filling state.
    if (!fill_)
        controller_.setEditorFilling(false);
    if (!result)
        emit controller_.beepRequested();
    // A selection asked for while the edit was pending wins over the maker's own. After
    // replaceSelection, for example, the inserted text ends up selected rather than a caret set
    // behind it.
    if (prepared.selection)
        selectRange(*prepared.selection, prepared.focusSelection);
    else if (result && result->change)
        selectRange(result->change->selection, prepared.focusSelection);
}

void SourceEditorPane::startDocumentForLargeEdit(
    SourceEditingSession::PlannedEdit edit, std::optional<bool> wrapAnywhere)
{
    // The shown document keeps the text before the edit and its own undo stack: an undo shows it
    // again at once, where the editor would put back every paragraph one by one.
    dropEras(eras_.after);
    const QTextCursor cursor = editor_->textCursor();
    // The state, cursor and wrapping are saved before adoptText replaces the text they belong to.
    eras_.before.push_back({ editor_->document(), session_.takeDocumentState(), cursor.anchor(),
        cursor.position(), wrapAnywhere_, session_.isRollingBack() });
    eras_.leftByRollback = false;
    // The caret lands behind the inserted text: an insertion of 50 at 100 puts it at 150.
    const qsizetype caret = edit.position + edit.inserted.size();
    session_.adoptText(std::move(edit.next));
    wrapAnywhere_
        = wrapAnywhere ? *wrapAnywhere : hasLineLongerThan(mirror_.displayText(), wordWrapLineLength);
    showDocument(newDocument());
    applyViewSettings();
    // A long new text goes in piece by piece, taking no edit until it is all in.
    loadEditor(mirror_.displayText(), caret);
    controller_.setEditorText(mirror_.text());
}

// Carries undo or redo over a large edit by swapping whole documents. It acts only when the shown
// document has no step of its own left in that direction. True means the step is dealt with, even
// if a running fill swallowed it; false lets undoStep use the editor's own stack.
bool SourceEditorPane::stepAcrossDocuments(bool back)
{
    std::vector<Era>& from = back ? eras_.before : eras_.after;
    QTextDocument& shown = *editor_->document();
    if (from.empty() || (back ? shown.availableUndoSteps() : shown.availableRedoSteps()) > 0)
        return false;
    // A text still going in takes no undo either: the step waits until it is whole.
    if (fill_)
        return true;
    // Text and selection are read before the swap, because recordSwitch needs both sides of it.
    const QString before = mirror_.text();
    const IndexRange beforeSelection = currentSelection();
    Era target = std::move(from.back());
    from.pop_back();
    const QTextCursor cursor = editor_->textCursor();
    Era left { &shown, session_.takeDocumentState(), cursor.anchor(), cursor.position(), wrapAnywhere_,
        eras_.leftByRollback };
    // The large edit crossed: going back, the one out of the target; going on, the one out of the
    // document left. Undoing or redoing a roll-back leaves the history as it was.
    const bool rollback = back ? target.leftByRollback : left.leftByRollback;
    // The flag travels with the shown document. After a large roll-back, going back takes true
    // from the target and keeps it here; going on again puts it into left, so both crossings count
    // as part of the roll-back.
    eras_.leftByRollback = target.leftByRollback;
    (back ? eras_.after : eras_.before).push_back(std::move(left));
    session_.restoreDocumentState(std::move(target.state));
    wrapAnywhere_ = target.wrapAnywhere;
    showDocument(target.document);
    applyViewSettings();
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        QTextCursor restored(editor_->document());
        const int end = editor_->document()->characterCount() - 1;
        // The guard keeps the half-restored cursor from being published; publishSelection runs
        // once below, when text and selection agree.
        restored.setPosition(std::clamp(target.anchor, 0, end));
        restored.setPosition(std::clamp(target.position, 0, end), QTextCursor::KeepAnchor);
        editor_->setTextCursor(restored);
    }
    const bool rollingBack = session_.isRollingBack();
    session_.setRollingBack(rollback);
    session_.recordSwitch(before, beforeSelection, currentSelection());
    session_.setRollingBack(rollingBack);
    controller_.setEditorText(mirror_.text());
    publishSelection();
    editor_->ensureCursorVisible();
    return true;
}

// Handles a key that would replace a large selection, so that the edit goes through editText
// instead of the editor's own paragraph-by-paragraph removal. True means the key is used up; false
// leaves it to the editor.
bool SourceEditorPane::replaceLargeSelection(const QKeyEvent& key)
{
    if (fill_ || editor_->isReadOnly() || !editor_->textCursor().hasSelection())
        return false;
    // Shift and the keypad flag do not matter here, so keypad Enter counts as Enter.
    // Ctrl+Backspace keeps its modifier and is turned away below.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    QString text;
    if (key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete) {
        if (modifiers != Qt::NoModifier)
            return false;
    } else if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (modifiers != Qt::NoModifier)
            return false;
        text = u"\n"_s;
    } else if (key.key() == Qt::Key_Tab && modifiers == Qt::NoModifier) {
        text = u"\t"_s;
    } else if (!key.text().isEmpty() && key.text().front().isPrint()
        && !modifiers.testAnyFlags(Qt::ControlModifier | Qt::MetaModifier)) {
        text = key.text();
    } else {
        return false;
    }
    const QTextCursor cursor = editor_->textCursor();
    // Size is judged in document positions, while editText below needs the same selection in exact
    // text offsets.
    if (!isLargeEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), text))
        return false;
    const IndexRange selected = currentSelection();
    editText(selected, text);
    // For Backspace and Delete the text is empty, so the caret stays at the start of the removed
    // range.
    select({ selected.location + text.size(), 0 });
    editor_->ensureCursorVisible();
    return true;
}

void SourceEditorPane::dropEras(std::vector<Era>& eras)
{
    // Each document is handed over for disposal before its entry goes; the memory request is made
    // only if there was one.
    for (Era& era : eras)
        disposal_->dispose(era.document);
    if (!eras.empty())
        giveBackFreedMemorySoon();
    eras.clear();
}

// A pending edit is placed first, so that undo acts on it and not on the step before. Crossing to
// another document is tried next, and only then the shown document's own stack.
void SourceEditorPane::undoStep(bool back)
{
    finishPreparedEdit();
    if (stepAcrossDocuments(back))
        return;
    // The qualified call runs the base class's undo, whatever SourceTextEdit declares under that
    // name. The change comes back through documentChanged like typing.
    if (back && editor_->document()->isUndoAvailable())
        editor_->QPlainTextEdit::undo();
    else if (!back && editor_->document()->isRedoAvailable())
        editor_->QPlainTextEdit::redo();
}

void SourceEditorPane::insertPlainText(const QString& text)
{
    // Without this, inserting nothing would delete the selection.
    if (text.isEmpty())
        return;
    const IndexRange selected = currentSelection();
    editText(selected, text);
    select({ selected.location + text.size(), 0 });
    editor_->ensureCursorVisible();
}

void SourceEditorPane::adjustIndent(bool outdent)
{
    // Both the length check and the selection below must see the text with the earlier edit in it.
    finishPreparedEdit();
    if (!fill_ && mirror_.text().size() >= preparedEditLength_) {
        // The selection is read here, when the lambda is made, and captured by value; the worker
        // cannot ask the editor for it.
        prepareEdit([selection = currentSelection(), outdent](const QString& text) {
            const SourceIndentation::Edit edit = SourceIndentation::adjust(text, selection, outdent);
            return std::optional(EditorChange { edit.block, edit.replacement, edit.selection });
        });
        return;
    }
    const SourceIndentation::Edit edit
        = SourceIndentation::adjust(mirror_.text(), currentSelection(), outdent);
    editText(edit.block, edit.replacement);
    select(edit.selection);
    editor_->ensureCursorVisible();
}

// Goes back by replacing the whole text with the one saved in the entry, as an ordinary edit that
// can itself be undone.
void SourceEditorPane::rollback(qsizetype index)
{
    const std::optional<SourceEditHistory::EditHistoryEntry> entry
        = session_.rollbackTarget(index, currentSelection());
    if (!entry)
        return;
    // A short edit is recorded while the flag is set, and a long one copies it in prepareEdit, so
    // it can be cleared right after the call.
    session_.setRollingBack(true);
    editText({ 0, mirror_.text().size() }, entry->beforeText);
    session_.setRollingBack(false);
    select(entry->beforeSelection);
    editor_->ensureCursorVisible();
}

std::unique_ptr<QDialog> SourceEditorPane::makeUndoHistoryDialog(
    const SourceEditHistory& history, QWidget* parent)
{
    if (history.empty())
        return makeAccessoryAlert(parent, u"Undo History"_s,
            u"No Quorvane edit history is available yet for this editor."_s, nullptr, u"OK"_s);
    auto* entries = new QComboBox;
    // showUndoHistory finds the box by this name. The alert for an empty history has no such box,
    // so accepting it rolls nothing back.
    entries->setObjectName(u"undoHistoryEntries"_s);
    entries->setFixedSize(420, 28);
    // The newest edit comes first, so a row is not a history index and each item carries its own:
    // with 3 entries, row 0 holds 2. The signed size lets the loop end at -1.
    for (auto index = std::ssize(history) - 1; index >= 0; --index)
        entries->addItem(history.itemTitle(static_cast<std::size_t>(index)),
            QVariant::fromValue(static_cast<qlonglong>(index)));
    return makeAccessoryAlert(parent, u"Undo History"_s,
        u"Choose an edit to roll back to. Quorvane will restore the document to the state before that edit."_s,
        entries, u"Roll Back"_s, u"Cancel"_s);
}

void SourceEditorPane::showUndoHistory()
{
    const std::unique_ptr<QDialog> dialog = makeUndoHistoryDialog(session_.history(), this);
    // The pane may be destroyed while the dialog is open, so this is checked before any member is
    // used again.
    const QPointer<SourceEditorPane> alive(this);
    const int result = runDialog_(*dialog);
    if (!alive || result != QDialog::Accepted)
        return;
    const auto* entries = dialog->findChild<QComboBox*>(u"undoHistoryEntries"_s);
    if (!entries)
        return;
    bool valid = false;
    const qlonglong index = entries->currentData().toLongLong(&valid);
    if (valid)
        rollback(static_cast<qsizetype>(index));
}

// With nothing selected, the whole text is replaced. The new text ends up selected: replacing 3
// units at 10 with 5 gives 10 to 15.
void SourceEditorPane::replaceSelection(const QString& text)
{
    const IndexRange selected = currentSelection();
    const IndexRange target = selected.length < 1 ? IndexRange { 0, mirror_.text().size() } : selected;
    editText(target, text);
    select({ target.location, text.size() });
}

void SourceEditorPane::insertAtSelection(const QString& text, std::optional<qsizetype> caretOffset)
{
    const IndexRange selected = currentSelection();
    editText(selected, text);
    // Without an offset the caret goes behind the text. For a text of 4 inserted at 10, an offset
    // of 1 gives 11, and 9 is cut to 4 and gives 14.
    const qsizetype offset = std::clamp<qsizetype>(caretOffset.value_or(text.size()), 0, text.size());
    select({ selected.location + offset, 0 });
}

bool SourceEditorPane::pasteFromClipboard()
{
    return pasteRectangularSelection();
}

void SourceEditorPane::requestUndo()
{
    undoStep(true);
}

void SourceEditorPane::setSelectionRange(IndexRange range)
{
    selectRange(range);
}

// Shows the range without taking the keyboard focus.
void SourceEditorPane::showSelectionRange(IndexRange range)
{
    selectRange(range, false);
}

void SourceEditorPane::replaceCharacters(
    IndexRange range, const QString& text, std::optional<IndexRange> selection)
{
    // Clamped here as well, so that the default caret is worked out from the range that is really
    // replaced. A selection passed in counts in the text after the edit.
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    editText(clamped, text);
    select(selection.value_or(IndexRange { clamped.location + text.size(), 0 }));
}

void SourceEditorPane::goToLine(qsizetype line)
{
    selectRange({ SourceLines::lineStart(mirror_.text(), line), 0 });
}

void SourceEditorPane::indentSelection()
{
    adjustIndent(false);
}

void SourceEditorPane::outdentSelection()
{
    adjustIndent(true);
}

} // namespace Quorvane
