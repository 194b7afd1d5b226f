#include "Quorvane/Core/Editor/EditorSelection.h"

#include <algorithm>

namespace Quorvane {

namespace {

// Stands in while no pane shows the text: the window's commands then change the tab alone.
class NoSourceEditor final : public SourceEditorPort {
public:
    void replaceSelection(const QString&) override {}
    void insertAtSelection(const QString&, std::optional<qsizetype>) override {}
    bool pasteFromClipboard() override { return false; }
    void focusEditor() override {}
    void requestUndo() override {}
    bool isFocused() const override { return false; }
    void openFindBar() override {}
    void findNext() override {}
    bool isFindBarVisible() const override { return false; }
    void dismissFindBar() override {}
    void setSelectionRange(IndexRange) override {}
    void showSelectionRange(IndexRange) override {}
    void replaceCharacters(IndexRange, const QString&, std::optional<IndexRange>) override {}
    void goToLine(qsizetype) override {}
    void showUndoHistory() override {}
    void indentSelection() override {}
    void outdentSelection() override {}
    std::optional<SourceMateMatch> bracketMate(qsizetype) override { return std::nullopt; }
};

} // namespace

SourceEditorPort& EditorSelection::editor() const
{
    static NoSourceEditor none;
    return editor_ ? *editor_ : none;
}

bool EditorSelection::hasRectangularSelection() const
{
    return std::count_if(ranges_.begin(), ranges_.end(), [](const IndexRange& r) { return r.length > 0; }) > 1;
}

IndexRange EditorSelection::clamped(IndexRange range, qsizetype textLength)
{
    const qsizetype location = std::max<qsizetype>(0, std::min(textLength, range.location));
    const qsizetype length = std::max<qsizetype>(0, std::min(textLength - location, range.length));
    return {location, length};
}

void EditorSelection::publish(IndexRange range, const std::vector<IndexRange>& ranges, qsizetype textLength)
{
    std::vector<IndexRange> kept;
    for (const IndexRange& r : ranges) {
        if (r.location < 0 || r.location > textLength)
            continue;
        kept.push_back({r.location, std::max<qsizetype>(0, std::min(r.length, textLength - r.location))});
    }
    if (range == range_ && kept == ranges_)
        return;
    range_ = range;
    ranges_ = std::move(kept);
    emit selectionChanged();
}

} // namespace Quorvane
