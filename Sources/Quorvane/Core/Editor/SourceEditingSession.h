#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/SourceEditHistory.h"
#include "Quorvane/Core/Editor/SourceTextMirror.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Quorvane {

// One tab's editing, kept with the tab as long as it lives: the exact text behind the editor's
// shown text, the edit history, what the editor's undo stack stands for at each of its positions,
// and the column block. The editor widget shows the display text, applies the edits planned here
// and reports its own changes and undo positions; this class decides what they do to the exact
// text. Shown positions are the editor's display offsets; ranges are exact-text UTF-16 units.
class SourceEditingSession {
public:
    explicit SourceEditingSession(SourceEditHistory::Clock clock = &QDateTime::currentDateTime);

    const SourceTextMirror& mirror() const { return mirror_; }
    const QString& text() const { return mirror_.text(); }
    const SourceEditHistory& history() const { return history_; }
    void setClock(SourceEditHistory::Clock clock)
    {
        clock_ = clock;
        history_.setClock(std::move(clock));
    }
    QDateTime now() const { return clock_(); }

    // Takes `text` as it is, with no edit and no history entry.
    void setText(const QString& text)
    {
        mirror_.setText(text);
        currentBreaks_.reset();
    }
    // The same, with the mirror of that text already built.
    void adoptText(SourceTextMirror&& prepared)
    {
        mirror_ = std::move(prepared);
        currentBreaks_.reset();
    }
    // While the tab is out of view, the exact and display texts share `tabText` where they can;
    // shown again, they get room to type.
    void letGoOfRoom(const QString& tabText) { mirror_.letGoOfRoom(tabText); }
    void makeRoomForTyping() { mirror_.makeRoomForTyping(); }
    SourceTextMirror::Room roomToMake() const { return mirror_.roomToMake(); }
    void adoptRoom(SourceTextMirror::Room room) { mirror_.adoptRoom(std::move(room)); }
    // The editor showed the display text afresh: its undo stack starts again at `undoPosition`.
    void restartUndo(int undoPosition);

    // What a document of the editor and its own undo stack stand for: the text it shows and the
    // breaks at each of its undo positions. An edit too large for the editor to undo in time
    // starts a new document; undo and redo across it bring back the other document and its
    // state, while the history goes on.
    class DocumentState {
        friend class SourceEditingSession;
        SourceTextMirror mirror_;
        std::map<int, std::pair<std::shared_ptr<const SourceTextMirror::BreakRuns>, bool>> undoRecords_;
        std::shared_ptr<const SourceTextMirror::BreakRuns> currentBreaks_;
        int undoPosition_ = 0;
    };
    // Takes the shown document's state out, leaving an empty text.
    DocumentState takeDocumentState();
    void restoreDocumentState(DocumentState state);
    // Records a change of the whole text from `before` (a switch between documents) in the
    // history, as the stretch that differs.
    void recordSwitch(const QString& before, IndexRange beforeSelection, IndexRange afterSelection);
    // The text the editor shows already came in from outside as an edit (a transform): the
    // current undo position now stands for its breaks.
    void adoptBreaksAtCurrentUndoPosition() { undoRecords_[undoPosition_].breaks = currentBreaks(); }

    // The editor's undo stack gained a command; reported before the change that made it.
    void setCommandAdded(bool added) { commandAdded_ = added; }
    // A roll-back's edit is one undo step but no entry of the history.
    void setRollingBack(bool rollingBack) { rollingBack_ = rollingBack; }
    bool isRollingBack() const { return rollingBack_; }

    // True when a reported change is none: formats changed, and neither the shown text nor the
    // undo position (`undoSteps`, the editor's count after the change) did.
    bool isFormatChangeOnly(int position, int removed, QStringView inserted, int undoSteps) const;
    // Maps a change of the shown text onto the exact text and records it, unless it undoes or
    // redoes a roll-back. The editor's undo stack has already moved when a change is reported
    // (`undoSteps`, `redoSteps`); a position it returns to restores the breaks the text had there.
    // `shownText` reloads the mirror when the change does not fit it; `selectionAfter` is the
    // editor's selection once the change is mapped.
    void shownTextChanged(int position, int removed, const QString& inserted, int undoSteps, int redoSteps,
        IndexRange selectionBefore, const std::function<QString()>& shownText,
        const std::function<IndexRange()>& selectionAfter);

    // The last reported change, when the mirror's own change was all it did to the exact text.
    const SourceTextMirror::TextChange* lastInPlaceChange() const
    {
        return inPlaceChange_ ? &mirror_.lastChange() : nullptr;
    }

    // The edit of the shown text that turns the exact text into another, over the stretch that
    // differs only: a CR at either end of the result may pair with a neighbouring LF.
    struct PlannedEdit {
        qsizetype position = 0; // display units
        qsizetype removed = 0;
        QString inserted;
        SourceTextMirror next;
    };
    // None when `changed` is the text already.
    std::optional<PlannedEdit> planReplacement(const QString& changed) const
    {
        return plan(mirror_, changed);
    }
    // The same from a mirror of the text: a worker plans on a copy, which shares the texts.
    static std::optional<PlannedEdit> plan(const SourceTextMirror& from, const QString& changed);
    // The editor applied `edit` as one undo step; its stack now has `undoSteps` steps.
    void commit(PlannedEdit edit, int undoSteps);
    // Records a replacement of `range` by `inserted` made from `before`, unless rolling back.
    void recordReplacement(
        const QString& before, IndexRange beforeSelection, IndexRange range, const QString& inserted);
    void appendHistory(SourceEditHistory::EditHistoryEntry entry) { history_.append(std::move(entry)); }
    // The entry to roll back to, when going back there changes the text or the selection.
    std::optional<SourceEditHistory::EditHistoryEntry> rollbackTarget(
        qsizetype index, IndexRange selection) const;

    // The column block as the editor shows it: positions and lengths, top to bottom; empty when
    // there is none.
    const std::vector<std::pair<int, int>>& shownColumnBlock() const { return columnBlock_; }
    void setShownColumnBlock(std::vector<std::pair<int, int>> shownRanges);
    void clearColumnBlock() { columnBlock_.clear(); }
    // The block as exact-text ranges.
    std::vector<IndexRange> columnBlock() const;
    // Exact-text ranges, clamped, as shown positions and lengths.
    std::vector<std::pair<int, int>> shownRanges(const std::vector<IndexRange>& ranges) const;

private:
    // What the editor's undo stack holds at one of its positions: the breaks of the exact text,
    // which the editor's own text cannot tell apart, and whether a roll-back made that state.
    // Positions reached by edits that changed no break share one list.
    using SharedBreaks = std::shared_ptr<const SourceTextMirror::BreakRuns>;
    struct UndoRecord {
        SharedBreaks breaks;
        bool rollback = false;
    };

    void rememberUndoState(int undoPosition, bool rollback);
    // The mirror's breaks now, listed once for as long as no edit changes them.
    const SharedBreaks& currentBreaks();
    // The mirror's breaks become those of `landed` when they differ; true when they did.
    bool restoreBreaks(const SharedBreaks& landed);

    SourceEditHistory::Clock clock_;
    SourceTextMirror mirror_;
    SourceEditHistory history_;
    std::map<int, UndoRecord> undoRecords_; // keyed by the editor's count of undo steps
    SharedBreaks currentBreaks_; // none when not listed since the last change
    int undoPosition_ = 0;
    bool commandAdded_ = false;
    bool rollingBack_ = false;
    bool inPlaceChange_ = false;
    std::vector<std::pair<int, int>> columnBlock_;
};

} // namespace Quorvane
