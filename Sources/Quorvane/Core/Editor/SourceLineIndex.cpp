#include "Quorvane/Core/Editor/SourceLineIndex.h"

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quorvane {

LineColumn SourceLineIndex::lineColumn(const QString& text, qsizetype offset)
{
    if (!valid_ || text.constData() != indexed_.constData() || text.size() != indexed_.size()) {
        indexed_ = text;
        valid_ = true;
        std::vector<qsizetype> starts{0};
        for (qsizetype index = text.indexOf(u'\n'); index >= 0; index = text.indexOf(u'\n', index + 1))
            starts.push_back(index + 1);
        lineStarts_.assign(std::move(starts));
    }
    const qsizetype clamped = std::clamp<qsizetype>(offset, 0, text.size());
    const std::size_t after = lineStarts_.lowerBound(clamped + 1);
    return {static_cast<qsizetype>(after), clamped - lineStarts_.at(after - 1) + 1};
}

void SourceLineIndex::release()
{
    released_ = valid_;
    valid_ = false;
    indexed_ = QString();
}

void SourceLineIndex::textEdited(const QString& text, qsizetype start, QStringView removed, QStringView inserted)
{
    if (!std::exchange(released_, false))
        return;
    // Line starts inside the removed stretch go; those after it move; the inserted line feeds add theirs.
    const std::size_t first = lineStarts_.lowerBound(start + 1);
    const std::size_t last = lineStarts_.lowerBound(start + removed.size() + 1, first);
    std::vector<qsizetype> added;
    for (qsizetype index = inserted.indexOf(u'\n'); index >= 0; index = inserted.indexOf(u'\n', index + 1))
        added.push_back(start + index + 1);
    lineStarts_.replace(first, last, added, inserted.size() - removed.size());
    indexed_ = text;
    valid_ = true;
}

LineColumn SourceLineIndex::lineColumnByScan(const QString& text, qsizetype offset)
{
    const qsizetype clamped = std::clamp<qsizetype>(offset, 0, text.size());
    const QStringView before = QStringView(text).first(clamped);
    return {before.count(u'\n') + 1, clamped - (before.lastIndexOf(u'\n') + 1) + 1};
}

QString cursorPositionLabel(LineColumn position, qsizetype selectionLength)
{
    QString label = u"Ln "_s + QString::number(position.line) + u", Col "_s + QString::number(position.column);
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
