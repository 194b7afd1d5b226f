#include "Quorvane/Core/Editor/EditorSelection.h"

#include <algorithm>

namespace Quorvane {

SourceEditorPort& EditorSelection::editor() const
{
    static InertSourceEditor none;
    return editor_ ? *editor_ : none;
}

bool EditorSelection::hasRectangularSelection() const
{
    return std::count_if(ranges_.begin(), ranges_.end(), [](const IndexRange& r) { return r.length > 0; })
        > 1;
}

IndexRange EditorSelection::clamped(IndexRange range, qsizetype textLength)
{
    const qsizetype location = std::max<qsizetype>(0, std::min(textLength, range.location));
    const qsizetype length = std::max<qsizetype>(0, std::min(textLength - location, range.length));
    return { location, length };
}

void EditorSelection::publish(IndexRange range, const std::vector<IndexRange>& ranges, qsizetype textLength)
{
    std::vector<IndexRange> kept;
    for (const IndexRange& r : ranges) {
        if (r.location < 0 || r.location > textLength)
            continue;
        kept.push_back({ r.location, std::max<qsizetype>(0, std::min(r.length, textLength - r.location)) });
    }
    if (range == range_ && kept == ranges_)
        return;
    range_ = range;
    ranges_ = std::move(kept);
    emit selectionChanged();
}

} // namespace Quorvane
