/*
 * Translates changes of the shown text, where breaks are plain LFs, into changes of the exact
 * text, and keeps the breaks that belong to positions of the editor's undo stack. Changes the
 * editor reports go through shownTextChanged; planned ones go from plan through the editor to
 * commit, and then to recordReplacement, which reads the mirror as the text after the edit. New
 * edits on both routes call rememberUndoState, so that a later undo finds the breaks of the state
 * it lands on. currentBreaks_ caches the mirror's break list, so code that changes the breaks must
 * reset or replace it.
 */
#include "Quorvane/Core/Editor/SourceEditingSession.h"

#include "Quorvane/Core/Document/TextDifference.h"
#include "Quorvane/Core/Editor/EditorSelection.h"

#include <algorithm>

namespace Quorvane {

// The clock is copied before it is moved: members initialize in declaration order, and clock_ is
// declared ahead of history_.
SourceEditingSession::SourceEditingSession(SourceEditHistory::Clock clock)
    : clock_(clock)
    , history_(std::move(clock))
{
}

void SourceEditingSession::restartUndo(int undoPosition)
{
    undoRecords_.clear();
    undoPosition_ = undoPosition;
    // Edits record only the state they lead to, so the starting state needs its own record, or
    // undoing back to it would find no breaks.
    undoRecords_[undoPosition_] = { currentBreaks(), false };
    commandAdded_ = false;
}

SourceEditingSession::DocumentState SourceEditingSession::takeDocumentState()
{
    DocumentState state;
    state.mirror_ = std::move(mirror_);
    for (auto& [position, record] : undoRecords_)
        state.undoRecords_[position] = { std::move(record.breaks), record.rollback };
    state.currentBreaks_ = std::move(currentBreaks_);
    state.undoPosition_ = undoPosition_;
    // A moved-from mirror has no dependable content, so a fresh one takes its place.
    mirror_ = SourceTextMirror();
    undoRecords_.clear();
    currentBreaks_.reset();
    undoPosition_ = 0;
    commandAdded_ = false;
    return state;
}

void SourceEditingSession::restoreDocumentState(DocumentState state)
{
    mirror_ = std::move(state.mirror_);
    undoRecords_.clear();
    for (auto& [position, record] : state.undoRecords_)
        undoRecords_[position] = { std::move(record.first), record.second };
    currentBreaks_ = std::move(state.currentBreaks_);
    undoPosition_ = state.undoPosition_;
    commandAdded_ = false;
    // The restored mirror's last change belongs to earlier editing, so lastInPlaceChange must not
    // offer it as the latest one.
    inPlaceChange_ = false;
}

// The mirror must already hold the new text, since it serves as the text after the switch. From
// "abcXdef" to "abcYYdef" the common ends are 3 and 3, so 1 unit at 3 is recorded as replaced by
// 2.
void SourceEditingSession::recordSwitch(
    const QString& before, IndexRange beforeSelection, IndexRange afterSelection)
{
    if (rollingBack_)
        return;
    const QString& after = mirror_.text();
    const auto [prefix, suffix] = CommonEnds::of(before, after);
    const qsizetype removed = std::max<qsizetype>(0, before.size() - prefix - suffix);
    const qsizetype inserted = std::max<qsizetype>(0, after.size() - prefix - suffix);
    // The summary shows the start of what came in; a copy of all of it would cost the window.
    const qsizetype shown = std::min(inserted, SourceEditHistory::keptInsertedUnits);
    history_.record(
        { before, beforeSelection, { prefix, removed }, after.mid(prefix, shown) }, after, afterSelection);
}

const SourceEditingSession::SharedBreaks& SourceEditingSession::currentBreaks()
{
    if (!currentBreaks_)
        currentBreaks_ = std::make_shared<const SourceTextMirror::BreakRuns>(mirror_.breakRuns());
    return currentBreaks_;
}

bool SourceEditingSession::restoreBreaks(const SharedBreaks& landed)
{
    if (!landed || landed == currentBreaks_)
        return false;
    // Equal lists held by different pointers are merged onto the landed one, so the next
    // comparison can stop at the pointer.
    if (*landed == *currentBreaks()) {
        currentBreaks_ = landed;
        return false;
    }
    if (!mirror_.restoreBreaks(*landed))
        return false;
    currentBreaks_ = landed;
    return true;
}

void SourceEditingSession::rememberUndoState(int undoPosition, bool rollback)
{
    // A new edit drops the redo branch.
    undoRecords_.erase(undoRecords_.upper_bound(undoPosition), undoRecords_.end());
    // With records up to 5, an undo to 3 and a new edit, position 4 is overwritten and 5 is gone.
    // Typing merged into the same undo step overwrites its record in the same way.
    undoRecords_[undoPosition] = { currentBreaks(), rollback };
    undoPosition_ = undoPosition;
    commandAdded_ = false;
}

bool SourceEditingSession::isFormatChangeOnly(
    int position, int removed, QStringView inserted, int undoSteps) const
{
    // A change of formats alone reaches the editor's handlers with equal counts and the same text,
    // and moves no undo step. (An undo that only changes the kind of a line break does move one.)
    return removed == inserted.size() && !commandAdded_ && undoSteps == undoPosition_
        && position + removed <= mirror_.displaySize() && mirror_.displayMatches(position, inserted);
}

// A change counts as a new edit when a command was announced, or when the step count stayed put
// with nothing to redo, as when typing joins the last command. Otherwise it is an undo or redo:
// from position 5, a report of 4 is an undo and 6 a redo.
void SourceEditingSession::shownTextChanged(int position, int removed, const QString& inserted, int undoSteps,
    int redoSteps, IndexRange selectionBefore, const std::function<QString()>& shownText,
    const std::function<IndexRange()>& selectionAfter)
{
    // The editor's undo stack brings back display text only, each break as LF: where it lands,
    // the breaks the text had there come back.
    const bool added = commandAdded_ || (undoSteps == undoPosition_ && redoSteps == 0);
    bool recordHistory = true;
    SharedBreaks landed;
    // A step's roll-back flag sits at its upper position, so undoing from 5 to 4 and redoing from
    // 4 to 5 both consult record 5.
    if (!added) {
        // Undoing a roll-back, or redoing one, leaves the history as it was.
        const auto step = undoRecords_.find(undoSteps < undoPosition_ ? undoPosition_ : undoSteps);
        recordHistory = step == undoRecords_.end() || !step->second.rollback;
        if (const auto found = undoRecords_.find(undoSteps); found != undoRecords_.end())
            landed = found->second.breaks;
    }
    // A change the mirror takes is made in place: the history lets go of its share of the text
    // first and records the change alone, so that nothing copies or compares the whole text.
    const bool fits = position >= 0 && removed >= 0 && position + removed <= mirror_.displaySize();
    const bool inPlace = fits && recordHistory && history_.releaseNewest(mirror_.text());
    // QString shares its data until written to, so holding the old text here would force the edit
    // to copy all of it.
    QString before = inPlace ? QString() : mirror_.text();
    // Both offsets must be taken before applyEdit, while the mirror still describes the old text.
    // In "a\r\nb", removing the one shown break at 1 covers exact units 1 to 3.
    const qsizetype textStart = mirror_.textOffset(position);
    const qsizetype textEnd = mirror_.textOffset(position + removed);
    inPlaceChange_ = mirror_.applyEdit(position, removed, inserted);
    if (!inPlaceChange_) {
        mirror_.setText(shownText());
        currentBreaks_.reset();
    } else if (mirror_.lastChange().breaksChanged) {
        currentBreaks_.reset();
    }
    const SourceTextMirror::TextChange& change = mirror_.lastChange();
    bool wholeTexts = !inPlace;
    if (added) {
        rememberUndoState(undoSteps, false);
    } else {
        // Kept from before the breaks are restored, because the offsets in `change` fit this text
        // and not the one with other breaks.
        const QString edited = mirror_.text();
        const bool restored = restoreBreaks(landed);
        inPlaceChange_ = inPlaceChange_ && !restored;
        if (restored && inPlace) {
            // Breaks came back all over the text: the history takes the texts whole.
            before = edited;
            // Reverses the edit to regain the old text: "abXd" with "X" inserted at 2 for "c"
            // becomes "abcd" again.
            before.replace(change.start, change.inserted.size(), change.removed);
            wholeTexts = true;
        }
        // The position moves even when the history records nothing, since the next report is
        // compared with it.
        undoPosition_ = undoSteps;
    }
    if (!recordHistory)
        return;
    const IndexRange affected { textStart, textEnd - textStart };
    if (wholeTexts)
        history_.record({ before, selectionBefore, affected, inserted }, mirror_.text(), selectionAfter());
    else
        history_.recordInPlace(change.start, change.removed, change.inserted, selectionBefore, affected,
            inserted, mirror_.text(), selectionAfter());
}

std::optional<SourceEditingSession::PlannedEdit> SourceEditingSession::plan(
    const SourceTextMirror& from, const QString& changed)
{
    const QString& before = from.text();
    if (changed == before)
        return std::nullopt;
    SourceTextMirror next(changed);
    const QString& shownBefore = from.displayText();
    const QString& shownAfter = next.displayText();
    auto [prefix, suffix] = CommonEnds::of(shownBefore, shownAfter);
    if (prefix == shownBefore.size() && prefix == shownAfter.size()) {
        // Only line breaks changed kind: rewrite one shown unit so that the editor's undo has a step.
        const qsizetype common = CommonEnds::of(before, changed).prefix;
        // From "a\r" to "a\r\n" both show "a\n" and the common prefix maps to 2, the end; the
        // limit picks unit 1, so there is a unit to rewrite. The shown text cannot be empty here,
        // as the exact texts differ.
        prefix = std::min(from.displayOffset(common), shownBefore.size() - 1);
        suffix = shownBefore.size() - prefix - 1;
    }
    // shownAfter refers into `next`, so the insertion is cut out before `next` is moved away.
    QString inserted = shownAfter.mid(prefix, shownAfter.size() - prefix - suffix);
    return PlannedEdit { prefix, shownBefore.size() - suffix - prefix, std::move(inserted), std::move(next) };
}

void SourceEditingSession::commit(PlannedEdit edit, int undoSteps)
{
    mirror_ = std::move(edit.next);
    currentBreaks_.reset();
    // rollingBack_ must still be set here: the flag stored with the record later keeps undo and
    // redo of this step out of the history.
    rememberUndoState(undoSteps, rollingBack_);
}

void SourceEditingSession::recordReplacement(
    const QString& before, IndexRange beforeSelection, IndexRange range, const QString& inserted)
{
    // The caret is recorded behind the insertion: "abc" put over the range at 4 gives 7.
    if (!rollingBack_)
        history_.record({ before, beforeSelection, range, inserted }, mirror_.text(),
            { range.location + inserted.size(), 0 });
}

std::optional<SourceEditHistory::EditHistoryEntry> SourceEditingSession::rollbackTarget(
    qsizetype index, IndexRange selection) const
{
    if (index < 0 || index >= std::ssize(history_))
        return std::nullopt;
    SourceEditHistory::EditHistoryEntry entry = history_.entry(static_cast<std::size_t>(index));
    if (entry.beforeText == mirror_.text() && entry.beforeSelection == selection)
        return std::nullopt;
    return entry;
}

void SourceEditingSession::setShownColumnBlock(std::vector<std::pair<int, int>> shownRanges)
{
    // A single range is no block and is stored as none.
    columnBlock_ = shownRanges.size() > 1 ? std::move(shownRanges) : std::vector<std::pair<int, int>>();
}

std::vector<IndexRange> SourceEditingSession::columnBlock() const
{
    std::vector<IndexRange> ranges;
    for (const auto& [position, length] : columnBlock_) {
        const qsizetype start = mirror_.textOffset(position);
        // Both ends are mapped, because a CRLF counts one shown unit but two exact ones.
        ranges.push_back({ start, mirror_.textOffset(position + length) - start });
    }
    return ranges;
}

std::vector<std::pair<int, int>> SourceEditingSession::shownRanges(
    const std::vector<IndexRange>& ranges) const
{
    std::vector<std::pair<int, int>> shown;
    for (const IndexRange& range : ranges) {
        const IndexRange clamped = EditorSelection::clamped(range, mirror_.text().size());
        const qsizetype start = mirror_.displayOffset(clamped.location);
        shown.emplace_back(static_cast<int>(start),
            static_cast<int>(mirror_.displayOffset(clamped.location + clamped.length) - start));
    }
    return shown;
}

} // namespace Quorvane
