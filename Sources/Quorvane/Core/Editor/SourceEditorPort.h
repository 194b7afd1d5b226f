#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"
#include "Quorvane/Core/Editor/SourceStructureMatcher.h"

#include <QString>

#include <functional>
#include <optional>

namespace Quorvane {

// What the editor's pair tables say at a caret.
struct EditorMate {
    std::optional<SourceMateMatch> bracket;
    std::optional<SourceMateMatch> tag; // xml, html and svg
    // The tables of a long text are still being built: `bracket` comes from the text near the
    // caret alone, and tags are not known yet.
    bool indexing = false;

    bool operator==(const EditorMate&) const = default;
};

// A change made from a text: `range` of it gives way to `text`, and `selection` is selected after.
struct EditorChange {
    IndexRange range;
    QString text;
    IndexRange selection;

    // The change from `before` to `after` over the stretch that differs, no surrogate pair split;
    // none when they are the same.
    static std::optional<EditorChange> between(
        const QString& before, const QString& after, IndexRange selection);
};
// Makes the change from the text it is handed, on any thread; none when there is nothing to change.
using EditorChangeMaker = std::function<std::optional<EditorChange>(const QString& text)>;

// What the window asks of a source editor pane. The pane implements every operation, so a
// wiring left out fails to compile; tests pass a fake. Offsets are UTF-16 code units of the
// editor text.
class SourceEditorPort {
public:
    virtual ~SourceEditorPort() = default;

    // The selection, or the whole text when nothing is selected; the inserted text ends selected.
    virtual void replaceSelection(const QString& text) = 0;
    // Replaces the selection; the caret lands `caretOffset` into the inserted text (default: after it).
    virtual void insertAtSelection(const QString& text, std::optional<qsizetype> caretOffset) = 0;
    // True when a column block from the clipboard was pasted; the caller pastes plain text otherwise.
    virtual bool pasteFromClipboard() = 0;
    virtual void focusEditor() = 0;
    // One step of the editor's own undo stack.
    virtual void requestUndo() = 0;
    virtual bool isFocused() const = 0;
    virtual void openFindBar() = 0;
    virtual void findNext() = 0;
    virtual bool isFindBarVisible() const = 0;
    virtual void dismissFindBar() = 0;
    virtual void setSelectionRange(IndexRange range) = 0;
    // Selects and scrolls to the range like setSelectionRange, but the keyboard focus stays where
    // it is: a tree row clicked keeps the keys, so Return there cannot replace the selected text.
    virtual void showSelectionRange(IndexRange range) = 0;
    // Without `selection` the caret goes after the inserted text.
    virtual void replaceCharacters(IndexRange range, const QString& text, std::optional<IndexRange> selection)
        = 0;
    // 1-based; below 2 goes to the start, past the last line to the end.
    virtual void goToLine(qsizetype line) = 0;
    virtual void showUndoHistory() = 0;
    virtual void indentSelection() = 0;
    virtual void outdentSelection() = 0;
    // The bracket and tag pairs around or at `caret` in the shown text, from the editor's own index.
    virtual EditorMate mateAt(qsizetype caret) = 0;
    // Whether the last edit asked for is still being made on a worker (a long text's): the editor
    // hands the tab its text when it is done.
    virtual bool isPreparingEdit() const = 0;
    // Makes the change on a worker from the shown text and applies it as one undoable edit, when
    // the text is long. False when it does not: then the caller makes the change itself.
    virtual bool changeTextOnWorker(const EditorChangeMaker& make) = 0;
};

// Does nothing and holds nothing: what stands in while no pane shows the text (the window's
// commands then change the tab alone), and the base of a plain text field that does only a few.
class InertSourceEditor : public SourceEditorPort {
public:
    void replaceSelection(const QString&) override { }
    void insertAtSelection(const QString&, std::optional<qsizetype>) override { }
    bool pasteFromClipboard() override { return false; }
    void focusEditor() override { }
    void requestUndo() override { }
    bool isFocused() const override { return false; }
    void openFindBar() override { }
    void findNext() override { }
    bool isFindBarVisible() const override { return false; }
    void dismissFindBar() override { }
    void setSelectionRange(IndexRange) override { }
    void showSelectionRange(IndexRange) override { }
    void replaceCharacters(IndexRange, const QString&, std::optional<IndexRange>) override { }
    void goToLine(qsizetype) override { }
    void showUndoHistory() override { }
    void indentSelection() override { }
    void outdentSelection() override { }
    EditorMate mateAt(qsizetype) override { return {}; }
    bool isPreparingEdit() const override { return false; }
    bool changeTextOnWorker(const EditorChangeMaker&) override { return false; }
};

} // namespace Quorvane
