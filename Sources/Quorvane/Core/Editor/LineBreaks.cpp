#include "Quorvane/Core/Editor/LineBreaks.h"

#include <algorithm>

namespace Quorvane::LineBreaks {

namespace {

// Calls `visit` with the start of each line that a break in [from, to) opens.
template <typename Visit> void visitLineStarts(QStringView text, qsizetype from, qsizetype to, Visit visit)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype index = std::max<qsizetype>(0, from); index < std::min(to, size); ++index) {
        const char16_t unit = units[index];
        // Nearly every unit is above the control characters and outside the two separators.
        if ((unit > u'\r' && unit < 0x2028) || unit > 0x2029 || !isLineBreak(unit))
            continue;
        // The LF of a CR LF pair ends the line the CR began to end.
        if (unit == u'\r' && index + 1 < size && units[index + 1] == u'\n')
            continue;
        visit(index + 1);
    }
}

} // namespace

qsizetype breakLength(QStringView text, qsizetype offset)
{
    if (offset < 0 || offset >= text.size() || !isLineBreak(text[offset].unicode()))
        return 0;
    return text[offset] == u'\r' && offset + 1 < text.size() && text[offset + 1] == u'\n' ? 2 : 1;
}

bool startsLine(QStringView text, qsizetype offset)
{
    if (offset == 0)
        return true;
    if (offset < 0 || offset > text.size() || !isLineBreak(text[offset - 1].unicode()))
        return false;
    return !(text[offset - 1] == u'\r' && offset < text.size() && text[offset] == u'\n');
}

qsizetype lineStartsBetween(QStringView text, qsizetype from, qsizetype to)
{
    qsizetype count = 0;
    visitLineStarts(text, from, to, [&count](qsizetype) { ++count; });
    return count;
}

void appendLineStarts(QStringView text, qsizetype from, qsizetype to, std::vector<qsizetype>& starts)
{
    visitLineStarts(text, from, to, [&starts](qsizetype start) { starts.push_back(start); });
}

qsizetype lineStartBefore(QStringView text, qsizetype offset)
{
    qsizetype start = std::clamp<qsizetype>(offset, 0, text.size());
    while (start > 0 && !startsLine(text, start))
        --start;
    return start;
}

} // namespace Quorvane::LineBreaks
