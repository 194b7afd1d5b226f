/*
 * Reduces the step from one text to another to a single replacement, and keeps the selection an
 * editor last published. Published ranges are cut to the text before they are stored, and
 * listeners hear of them only when something differs. Callers reach the editor through a port that
 * is there even with nothing attached.
 */
#include "Quorvane/Core/Editor/EditorSelection.h"

#include "Quorvane/Core/Document/TextDifference.h"

#include <algorithm>

namespace Quorvane {

std::optional<EditorChange> EditorChange::between(
    const QString& before, const QString& after, IndexRange selection)
{
    if (after == before)
        return std::nullopt;
    CommonEnds ends = CommonEnds::of(before, after);
    // Never split a surrogate pair between the kept ends and the replaced stretch.
    if (ends.prefix > 0 && before[ends.prefix - 1].isHighSurrogate())
        --ends.prefix;
    if (ends.suffix > 0 && before[before.size() - ends.suffix].isLowSurrogate())
        --ends.suffix;
    // With 2 units kept in front and 1 behind, "abcd" to "abXd" gives the range { 2, 1 } and the
    // text "X".
    return EditorChange { { ends.prefix, before.size() - ends.prefix - ends.suffix },
        after.mid(ends.prefix, after.size() - ends.prefix - ends.suffix), selection };
}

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
    // With 10 units of text, { 8, 5 } becomes { 8, 2 } and { 12, 3 } becomes { 10, 0 }.
    const qsizetype length = std::max<qsizetype>(0, std::min(textLength - location, range.length));
    return { location, length };
}

void EditorSelection::publish(IndexRange range, const std::vector<IndexRange>& ranges, qsizetype textLength)
{
    std::vector<IndexRange> kept;
    for (const IndexRange& r : ranges) {
        // A location equal to the text length stays: it is a caret at the end.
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
