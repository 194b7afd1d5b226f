#include "Quorvane/Core/Editor/SourceLineIndex.h"

#include "Quorvane/Core/Base/SharedText.h"
#include "Quorvane/Core/Editor/LineBreaks.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

LineColumn SourceLineIndex::lineColumn(const QString& text, qsizetype offset)
{
    if (!valid_ || !isSameBuffer(indexed_, text)) {
        // A long text's caret near its start, as a text opens: counting the lines before it
        // costs a sliver of indexing the whole text, which waits until the caret goes further.
        if (text.size() > scanOnlyBelow * 16 && offset < scanOnlyBelow)
            return lineColumnByScan(text, offset);
        indexed_ = text;
        valid_ = true;
        std::vector<qsizetype> starts { 0 };
        LineBreaks::appendLineStarts(text, 0, text.size(), starts);
        lineStarts_.assign(std::move(starts));
    }
    const qsizetype clamped = std::clamp<qsizetype>(offset, 0, text.size());
    const std::size_t after = lineStarts_.lowerBound(clamped + 1);
    return { static_cast<qsizetype>(after), clamped - lineStarts_.at(after - 1) + 1 };
}

void SourceLineIndex::release()
{
    released_ = valid_;
    valid_ = false;
    indexed_ = QString();
}

void SourceLineIndex::textEdited(
    const QString& text, qsizetype start, QStringView removed, QStringView inserted)
{
    if (!std::exchange(released_, false))
        return;
    // Whether a line starts at an offset depends on the units on either side of it: the starts
    // from the edit's start to the end of the removed stretch go, those after it move, and the
    // inserted units, with their neighbours, give theirs (an LF typed after a CR joins its line).
    const qsizetype from = std::max<qsizetype>(1, start);
    const std::size_t first = lineStarts_.lowerBound(from);
    const std::size_t last = lineStarts_.lowerBound(start + removed.size() + 1, first);
    std::vector<qsizetype> added;
    LineBreaks::appendLineStarts(text, from - 1, start + inserted.size(), added);
    lineStarts_.replace(first, last, added, inserted.size() - removed.size());
    indexed_ = text;
    valid_ = true;
}

LineColumn SourceLineIndex::lineColumnByScan(const QString& text, qsizetype offset)
{
    const qsizetype clamped = std::clamp<qsizetype>(offset, 0, text.size());
    return { LineBreaks::lineStartsBetween(text, 0, clamped) + 1,
        clamped - LineBreaks::lineStartBefore(text, clamped) + 1 };
}

QString cursorPositionLabel(LineColumn position, qsizetype selectionLength)
{
    QString label
        = u"Ln "_s + QString::number(position.line) + u", Col "_s + QString::number(position.column);
    if (selectionLength >= 1)
        label += u"  ·  Sel "_s + QString::number(selectionLength);
    return label;
}

std::optional<QString> selectedText(const QString& text, IndexRange selection)
{
    if (selection.length < 1 || selection.location < 0 || selection.location + selection.length > text.size())
        return std::nullopt;
    return text.mid(selection.location, selection.length);
}

} // namespace Quorvane
