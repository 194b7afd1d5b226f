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
        lineStarts_.assign(1, 0);
        for (qsizetype index = text.indexOf(u'\n'); index >= 0; index = text.indexOf(u'\n', index + 1))
            lineStarts_.push_back(index + 1);
    }
    const qsizetype clamped = std::clamp<qsizetype>(offset, 0, text.size());
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), clamped);
    const qsizetype line = after - lineStarts_.begin();
    return {line, clamped - *(after - 1) + 1};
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
    const auto first = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), start);
    const auto last = std::upper_bound(first, lineStarts_.end(), start + removed.size());
    const qsizetype growth = inserted.size() - removed.size();
    std::for_each(last, lineStarts_.end(), [growth](qsizetype& lineStart) { lineStart += growth; });
    const auto at = lineStarts_.erase(first, last);
    std::vector<qsizetype> added;
    for (qsizetype index = inserted.indexOf(u'\n'); index >= 0; index = inserted.indexOf(u'\n', index + 1))
        added.push_back(start + index + 1);
    lineStarts_.insert(at, added.begin(), added.end());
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
