#include "Quorvane/Core/Editor/LineBreaks.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace Quorvane::LineBreaks {

namespace {

constexpr qsizetype blockSize = 32;
constexpr std::uint64_t ones = 0x0001000100010001;
constexpr std::uint64_t highs = 0x8000800080008000;

// The top bit of each of the word's four units that may be a break: a unit below 0x0E (LF, CR and
// the controls beside them) or 0x2028/0x2029. Every break is marked; a unit above a marked one may
// be marked too without being one.
std::uint64_t mayBeBreaks(const char16_t* units)
{
    std::uint64_t word;
    std::memcpy(&word, units, sizeof word);
    const std::uint64_t separators = (word & ~ones) ^ (0x2028 * ones);
    return (((word - 0x0E * ones) & ~word) | ((separators - ones) & ~separators)) & highs;
}

// Whether a block may hold a break.
bool mayHoldBreak(const char16_t* units)
{
    std::uint64_t found = 0;
    for (qsizetype each = 0; each < blockSize; each += 4)
        found |= mayBeBreaks(units + each);
    return found != 0;
}

// Calls `visit` with the start of each line that a break in [from, to) opens.
template <typename Visit> void visitLineStarts(QStringView text, qsizetype from, qsizetype to, Visit visit)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    const qsizetype end = std::min(to, size);
    const auto visitIfBreak = [&](qsizetype index) {
        const char16_t unit = units[index];
        if (!isLineBreak(unit))
            return;
        // The LF of a CR LF pair ends the line the CR began to end.
        if (unit == u'\r' && index + 1 < size && units[index + 1] == u'\n')
            return;
        visit(index + 1);
    };
    qsizetype index = std::max<qsizetype>(0, from);
    while (end - index >= blockSize) {
        // A long line is passed over a block at a time.
        if (!mayHoldBreak(units + index)) {
            index += blockSize;
            continue;
        }
        // Short lines: only the units marked in each word are looked at.
        for (const qsizetype stop = index + blockSize; index < stop; index += 4) {
            for (std::uint64_t marked = mayBeBreaks(units + index); marked != 0; marked &= marked - 1)
                visitIfBreak(index + std::countr_zero(marked) / 16);
        }
    }
    for (; index < end; ++index)
        visitIfBreak(index);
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
