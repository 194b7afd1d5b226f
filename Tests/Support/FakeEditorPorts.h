/*
 * Gives tests a source editor and a rendered preview that need no widgets. The editor holds no
 * text of its own: it reads the active document through the controller and writes back with
 * setEditorText, while the caret and selection live in the EditorSelection it is attached to. Text
 * changes go through edit(), which saves the old text for undo(), and then select(), which clamps
 * against the new text, so the edit has to come first. Other calls from the window are counted or
 * logged in public fields, and some fields are answers a test sets beforehand.
 */
#pragma once

#include "Quorvane/Core/Editor/EditorSelection.h"
#include "Quorvane/Core/Editor/RenderedFindState.h"
#include "Quorvane/Core/Editor/SourceEditorPort.h"
#include "Quorvane/Core/Editor/SourceStructureMatcher.h"
#include "Quorvane/Core/Editor/StructureMates.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace QuorvaneTesting {

// A source editor that acts on the tab's text as the source view does: every edit goes into the
// tab at once and is one step of its own undo stack. It records what the window asked of it.
class FakeSourceEditor final : public Quorvane::SourceEditorPort {
public:
    explicit FakeSourceEditor(Quorvane::DocumentWindowController& controller)
        : FakeSourceEditor(controller, controller.editorSelection())
    {
    }
    // An editor behind another selection of the window, such as the scratch field's.
    FakeSourceEditor(Quorvane::DocumentWindowController& controller, Quorvane::EditorSelection& selection)
        : controller_(controller)
        , selection_(selection)
    {
        // The selection now refers to this object until the destructor detaches it. Both the
        // controller and the selection are held by reference, so they must outlive the editor.
        selection_.attach(*this);
    }
    ~FakeSourceEditor() override { selection_.detach(*this); }
    // A copy would never have been attached, yet its destructor would detach.
    FakeSourceEditor(const FakeSourceEditor&) = delete;
    FakeSourceEditor& operator=(const FakeSourceEditor&) = delete;

    QString text() const { return controller_.view().activeDocument().editor(); }
    // The user's selection, published as the editor does.
    void select(Quorvane::IndexRange range)
    {
        // The clamped range is published both as the main range and as the sole entry of the range
        // list, so a test cannot select past the end of the text.
        const Quorvane::IndexRange clamped = Quorvane::EditorSelection::clamped(range, text().size());
        selection_.publish(clamped, { clamped }, text().size());
    }
    void edit(Quorvane::IndexRange range, const QString& with)
    {
        // The old text has to be saved before setEditorText, since text() reads the tab and would
        // then return the new one.
        undoStack.push_back(text());
        QString changed = text();
        changed.replace(range.location, range.length, with);
        controller_.setEditorText(changed);
    }
    void undo()
    {
        // With nothing to undo the tab is left alone. Undo restores the text but not the selection
        // that went with it, and the undone text is not kept for a redo.
        if (undoStack.empty())
            return;
        controller_.setEditorText(undoStack.back());
        undoStack.pop_back();
    }

    void replaceSelection(const QString& inserted) override
    {
        const Quorvane::IndexRange selected = selection_.range();
        // An empty selection stands for the whole text: with "hello" and the caret at 3, the
        // target is { 0, 5 }, and replacing it with "ab" leaves { 0, 2 } selected.
        const Quorvane::IndexRange target
            = selected.length < 1 ? Quorvane::IndexRange { 0, text().size() } : selected;
        edit(target, inserted);
        select({ target.location, inserted.size() });
    }
    void insertAtSelection(const QString& inserted, std::optional<qsizetype> caretOffset) override
    {
        const Quorvane::IndexRange range = selection_.range();
        edit(range, inserted);
        // The offset counts from the start of the inserted text and is held within it. Inserting
        // "abc" at 4 puts the caret at 7 by default, at 5 for offset 1 and at 7 again for offset
        // 9.
        select({ range.location
                + std::clamp<qsizetype>(caretOffset.value_or(inserted.size()), 0, inserted.size()),
            0 });
    }
    bool pasteFromClipboard() override
    {
        // No text is inserted here; the call is counted and the preset answer returned.
        ++pastes;
        return pastesBlock;
    }
    void focusEditor() override
    {
        ++focusRequests;
        focused = true;
    }
    void requestUndo() override
    {
        ++undoRequests;
        // Shares the stack with a direct undo(), which leaves undoRequests unchanged, so the
        // counter tells the window's requests from the test's own.
        undo();
    }
    bool isFocused() const override { return focused; }
    void openFindBar() override { findBarVisible = true; }
    void findNext() override { ++findNexts; }
    bool isFindBarVisible() const override { return findBarVisible; }
    void dismissFindBar() override { findBarVisible = false; }
    void setSelectionRange(Quorvane::IndexRange range) override
    {
        // Logged as asked, before select() clamps it.
        selections.push_back(range);
        select(range);
    }
    void showSelectionRange(Quorvane::IndexRange range) override
    {
        shownRanges.push_back(range);
        select(range);
    }
    void replaceCharacters(Quorvane::IndexRange range, const QString& inserted,
        std::optional<Quorvane::IndexRange> after) override
    {
        const Quorvane::IndexRange clamped = Quorvane::EditorSelection::clamped(range, text().size());
        replaced.push_back(clamped);
        edit(clamped, inserted);
        // A given `after` is a range in the text as it is once edited, so it is applied last.
        // Without one the caret goes behind the insertion: replacing { 2, 3 } with "xy" leaves {
        // 4, 0 }.
        select(after.value_or(Quorvane::IndexRange { clamped.location + inserted.size(), 0 }));
    }
    void goToLine(qsizetype line) override { lines.push_back(line); }
    void showUndoHistory() override { ++historyRequests; }
    void indentSelection() override { indents.push_back(false); }
    void outdentSelection() override { indents.push_back(true); }
    Quorvane::EditorMate mateAt(qsizetype caret) override
    {
        mateCarets.push_back(caret);
        const Quorvane::AppMode mode = controller_.view().effectiveMode();
        // The empty index hides the bracket pair alone; the tag mate is still worked out from the
        // current text.
        return { bracketIndexEmpty ? std::nullopt
                                   : Quorvane::SourceStructureMatcher::bracketMate(text(), caret, mode),
            Quorvane::StructureMates::xmlTagMate(text(), caret, mode), mateIndexing };
    }

    // Edits finish within the call, so there is never one in preparation, and a change offered for
    // a worker is declined without running its maker.
    bool isPreparingEdit() const override { return false; }
    bool changeTextOnWorker(const Quorvane::EditorChangeMaker&) override { return false; }

    // Whole texts from before each edit, the newest last.
    std::vector<QString> undoStack;
    std::vector<Quorvane::IndexRange> replaced; // each replaceCharacters range, clamped
    std::vector<Quorvane::IndexRange> selections; // each setSelectionRange
    std::vector<Quorvane::IndexRange> shownRanges; // each showSelectionRange
    std::vector<qsizetype> lines;
    std::vector<bool> indents; // true for an outdent
    bool focused = false;
    bool findBarVisible = false;
    bool pastesBlock = false; // what pasteFromClipboard answers
    int pastes = 0;
    int focusRequests = 0;
    int undoRequests = 0;
    int findNexts = 0;
    int historyRequests = 0;
    std::vector<qsizetype> mateCarets; // each mateAt caret
    bool bracketIndexEmpty = false; // answers no bracket pair, as before the editor's index is built
    bool mateIndexing = false; // what mateAt says of the index

private:
    Quorvane::DocumentWindowController& controller_;
    Quorvane::EditorSelection& selection_;
};

// A rendered page attached to the window while it lives; it counts what it was asked.
class FakeRenderedPreview final : public Quorvane::RenderedPreviewPort {
public:
    // Shares ownership of the state so that it still exists when the destructor detaches from it.
    explicit FakeRenderedPreview(std::shared_ptr<Quorvane::RenderedFindState> state)
        : state_(std::move(state))
    {
        state_->attach(*this);
    }
    ~FakeRenderedPreview() override { state_->detach(*this); }
    FakeRenderedPreview(const FakeRenderedPreview&) = delete;
    FakeRenderedPreview& operator=(const FakeRenderedPreview&) = delete;

    void openFind() override { ++openFinds; }
    void findNext() override { ++findNexts; }
    bool isFocused() const override { return focused; }
    void scrollToTop() override { ++scrollsToTop; }
    void scrollToBottom() override { ++scrollsToBottom; }

    bool focused = false;
    int openFinds = 0;
    int findNexts = 0;
    int scrollsToTop = 0;
    int scrollsToBottom = 0;

private:
    std::shared_ptr<Quorvane::RenderedFindState> state_;
};

} // namespace QuorvaneTesting
