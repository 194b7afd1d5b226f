// The source pane's edits and selection: every change maps back onto the tab's exact text.
#include "Quorvane/Panes/SourceEditorPane.h"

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
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

void SourceEditorPane::documentChanged(int position, int removed, int added)
{
    if (updatingEditor_ || shownHex_)
        return;
    if (!keepingBlock_)
        session_.clearColumnBlock();
    QTextCursor cursor(editor_->document());
    cursor.setPosition(position);
    cursor.setPosition(
        std::min(position + added, editor_->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    QString inserted = cursor.selectedText();
    inserted.replace(QChar(0x2029), u'\n');
    const QTextDocument& document = *editor_->document();
    if (session_.isFormatChangeOnly(position, removed, inserted, document.availableUndoSteps()))
        return;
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
    if (const SourceTextMirror::TextChange* change = session_.lastInPlaceChange())
        controller_.editorTextEdited(mirror_.text(), change->start, change->removed, change->inserted);
    else
        controller_.setEditorText(mirror_.text());
    publishSelection();
}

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
    const std::vector<IndexRange> ranges
        = session_.shownColumnBlock().empty() ? std::vector { selection_ } : columnBlock();
    controller_.editorSelection().publish(selection_, ranges, mirror_.text().size());
    refreshBands();
    clampHorizontalScrollSoon();
}

void SourceEditorPane::select(IndexRange range)
{
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    // While the text goes in, a range past what the document holds is clamped to it now and
    // selected whole once the last piece is in.
    const qsizetype shownEnd = shownDisplayEnd();
    const qsizetype end = mirror_.displayOffset(clamped.location + clamped.length);
    QTextCursor cursor = editor_->textCursor();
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
    if (fill_ && fill_->selection)
        fill_->focusSelection = focus;
    editor_->ensureCursorVisible();
    if (focus)
        editor_->setFocus();
    // Layout may still change on this turn; scroll once more when it has settled.
    QTimer::singleShot(0, editor_, [editor = QPointer<QPlainTextEdit>(editor_)] {
        if (editor)
            editor->ensureCursorVisible();
    });
}

void SourceEditorPane::editText(IndexRange range, const QString& text)
{
    if (shownHex_)
        return;
    const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
    const QString before = mirror_.text();
    const IndexRange beforeSelection = currentSelection();
    QString changed = before;
    changed.replace(clamped.location, clamped.length, text);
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
    if (isLargeEdit(edit->position, edit->removed, edit->inserted)) {
        startDocumentForLargeEdit(std::move(*edit));
        return true;
    }
    {
        const QScopedValueRollback guard(updatingEditor_, true);
        // The edit's cursor starts at the user's selection: undoing the edit puts the caret back there.
        QTextCursor cursor = editor_->textCursor();
        cursor.beginEditBlock();
        cursor.setPosition(static_cast<int>(edit->position));
        cursor.setPosition(static_cast<int>(edit->position + edit->removed), QTextCursor::KeepAnchor);
        cursor.insertText(edit->inserted);
        cursor.endEditBlock();
    }
    session_.commit(std::move(*edit), editor_->document()->availableUndoSteps());
    controller_.setEditorText(mirror_.text());
    return true;
}

bool SourceEditorPane::isLargeEdit(qsizetype position, qsizetype removed, const QString& inserted) const
{
    const QTextDocument& document = *editor_->document();
    const qsizetype removedParagraphs = document.findBlock(static_cast<int>(position + removed)).blockNumber()
        - document.findBlock(static_cast<int>(position)).blockNumber();
    return removedParagraphs >= largeEditParagraphs_ || inserted.count(u'\n') >= largeEditParagraphs_;
}

void SourceEditorPane::startDocumentForLargeEdit(SourceEditingSession::PlannedEdit edit)
{
    // The shown document keeps the text before the edit and its own undo stack: an undo shows it
    // again at once, where the editor would put back every paragraph one by one.
    dropEras(eras_.after);
    const QTextCursor cursor = editor_->textCursor();
    eras_.before.push_back({ editor_->document(), session_.takeDocumentState(), cursor.anchor(),
        cursor.position(), wrapAnywhere_, session_.isRollingBack() });
    eras_.leftByRollback = false;
    const qsizetype caret = edit.position + edit.inserted.size();
    session_.adoptText(std::move(edit.next));
    wrapAnywhere_ = hasLineLongerThan(mirror_.displayText(), wordWrapLineLength);
    showDocument(newDocument());
    applyViewSettings();
    // A long new text goes in piece by piece, taking no edit until it is all in.
    loadEditor(mirror_.displayText(), caret);
    controller_.setEditorText(mirror_.text());
}

bool SourceEditorPane::stepAcrossDocuments(bool back)
{
    std::vector<Era>& from = back ? eras_.before : eras_.after;
    QTextDocument& shown = *editor_->document();
    if (from.empty() || (back ? shown.availableUndoSteps() : shown.availableRedoSteps()) > 0)
        return false;
    // A text still going in takes no undo either: the step waits until it is whole.
    if (fill_)
        return true;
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

bool SourceEditorPane::replaceLargeSelection(const QKeyEvent& key)
{
    if (fill_ || editor_->isReadOnly() || !editor_->textCursor().hasSelection())
        return false;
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
    if (!isLargeEdit(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), text))
        return false;
    const IndexRange selected = currentSelection();
    editText(selected, text);
    select({ selected.location + text.size(), 0 });
    editor_->ensureCursorVisible();
    return true;
}

void SourceEditorPane::dropEras(std::vector<Era>& eras)
{
    for (Era& era : eras)
        era.document->deleteLater();
    if (!eras.empty())
        giveBackFreedMemorySoon();
    eras.clear();
}

void SourceEditorPane::undoStep(bool back)
{
    if (stepAcrossDocuments(back))
        return;
    if (back && editor_->document()->isUndoAvailable())
        editor_->QPlainTextEdit::undo();
    else if (!back && editor_->document()->isRedoAvailable())
        editor_->QPlainTextEdit::redo();
}

void SourceEditorPane::insertPlainText(const QString& text)
{
    if (text.isEmpty())
        return;
    const IndexRange selected = currentSelection();
    editText(selected, text);
    select({ selected.location + text.size(), 0 });
    editor_->ensureCursorVisible();
}

void SourceEditorPane::adjustIndent(bool outdent)
{
    const SourceIndentation::Edit edit
        = SourceIndentation::adjust(mirror_.text(), currentSelection(), outdent);
    editText(edit.block, edit.replacement);
    select(edit.selection);
    editor_->ensureCursorVisible();
}

void SourceEditorPane::rollback(qsizetype index)
{
    const std::optional<SourceEditHistory::EditHistoryEntry> entry
        = session_.rollbackTarget(index, currentSelection());
    if (!entry)
        return;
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
    entries->setObjectName(u"undoHistoryEntries"_s);
    entries->setFixedSize(420, 28);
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

void SourceEditorPane::showSelectionRange(IndexRange range)
{
    selectRange(range, false);
}

void SourceEditorPane::replaceCharacters(
    IndexRange range, const QString& text, std::optional<IndexRange> selection)
{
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
