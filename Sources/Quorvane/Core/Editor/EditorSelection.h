#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Quorvane {

// The window's handle on one source editor: the editor publishes its selection here and installs
// the operations the window drives it through. An operation the editor has not installed is
// empty, and callers skip it. Offsets are UTF-16 code units of the editor text.
class EditorSelection final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    IndexRange range() const { return range_; }
    const std::vector<IndexRange>& ranges() const { return ranges_; }
    // More than one non-empty range: a column selection.
    bool hasRectangularSelection() const;

    // The editor's publishing step: ranges outside `textLength` are dropped, lengths clamped.
    void publish(IndexRange range, const std::vector<IndexRange>& ranges, qsizetype textLength);

    // Clamps a range to a text of `textLength` units.
    static IndexRange clamped(IndexRange range, qsizetype textLength);

    // The selection, or the whole text when nothing is selected; the inserted text ends selected.
    std::function<void(const QString&)> replaceSelection;
    // Replaces the selection; the caret lands `caretOffset` into the inserted text (default: after it).
    std::function<void(const QString&, std::optional<qsizetype>)> insertAtSelection;
    // True when a column block from the clipboard was pasted; the caller pastes plain text otherwise.
    std::function<bool()> pasteFromClipboard;
    std::function<void()> focusEditor;
    // One step of the editor's own undo stack.
    std::function<void()> requestUndo;
    std::function<bool()> isFocused;
    std::function<void()> openFindBar;
    std::function<void()> findNext;
    std::function<bool()> isFindBarVisible;
    std::function<void()> dismissFindBar;
    std::function<void(IndexRange)> setSelectionRange;
    // Selects and scrolls to the range like setSelectionRange, but the keyboard focus stays where
    // it is: a tree row clicked keeps the keys, so Return there cannot replace the selected text.
    std::function<void(IndexRange)> showSelectionRange;
    // Without `selection` the caret goes after the inserted text.
    std::function<void(IndexRange, const QString&, std::optional<IndexRange>)> replaceCharacters;
    // 1-based; below 2 goes to the start, past the last line to the end.
    std::function<void(qsizetype)> goToLine;
    std::function<void()> showUndoHistory;
    std::function<void()> indentSelection;
    std::function<void()> outdentSelection;

signals:
    void selectionChanged();

private:
    IndexRange range_;
    std::vector<IndexRange> ranges_{IndexRange{}};
};

} // namespace Quorvane
