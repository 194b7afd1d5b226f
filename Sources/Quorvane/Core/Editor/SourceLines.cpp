#include "Quorvane/Core/Editor/SourceLines.h"

#include "Quorvane/Core/Editor/LineBreaks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Quorvane {

namespace {

bool isTerminator(QChar ch)
{
    return LineBreaks::isLineBreak(ch.unicode());
}

// Whether any of `count` units (a multiple of four) may end a line: below U+000E, or U+2028 or
// U+2029. It may say so of others (a borrow between lanes); the caller then looks one by one.
bool mayHoldTerminator(const char16_t* units, int count = 4)
{
    constexpr std::uint64_t ones = 0x0001000100010001;
    constexpr std::uint64_t highs = 0x8000800080008000;
    std::uint64_t found = 0;
    for (int index = 0; index < count; index += 4) {
        std::uint64_t word;
        std::memcpy(&word, units + index, sizeof word);
        const std::uint64_t separators = word ^ (0x2028 * ones);
        found |= ((word - 0x000E * ones) & ~word) | ((separators - 2 * ones) & ~separators);
    }
    return (found & highs) != 0;
}

// The first terminator in text[from, to), or `to`: a line of tens of millions of units is read
// many units at a time.
qsizetype nextTerminator(const QString& text, qsizetype from, qsizetype to)
{
    const char16_t* units = QStringView(text).utf16();
    qsizetype at = from;
    while (at < to) {
        if (to - at >= 32 && !mayHoldTerminator(units + at, 32)) {
            at += 32;
            continue;
        }
        if (to - at >= 4 && !mayHoldTerminator(units + at)) {
            at += 4;
            continue;
        }
        if (isTerminator(text[at]))
            return at;
        ++at;
    }
    return to;
}

// Past the last terminator in text[from, to), or `from`.
qsizetype afterPreviousTerminator(const QString& text, qsizetype from, qsizetype to)
{
    const char16_t* units = QStringView(text).utf16();
    qsizetype at = to;
    while (at > from) {
        if (at - from >= 32 && !mayHoldTerminator(units + at - 32, 32)) {
            at -= 32;
            continue;
        }
        if (at - from >= 4 && !mayHoldTerminator(units + at - 4)) {
            at -= 4;
            continue;
        }
        if (isTerminator(text[at - 1]))
            return at;
        --at;
    }
    return from;
}

// Start of the line holding `offset`.
qsizetype startOfLine(const QString& text, qsizetype offset)
{
    qsizetype start = offset;
    // The LF of a CR LF pair belongs to the line the CR ends.
    if (start > 0 && start < text.size() && text[start] == u'\n' && text[start - 1] == u'\r')
        --start;
    return afterPreviousTerminator(text, 0, start);
}

// End of the line holding `offset`, past its terminator.
qsizetype endOfLine(const QString& text, qsizetype offset)
{
    qsizetype end = offset;
    if (end > 0 && end < text.size() && text[end] == u'\n' && text[end - 1] == u'\r')
        return end + 1;
    end = nextTerminator(text, end, text.size());
    return end + SourceLines::terminatorLength(text, end);
}

} // namespace

qsizetype SourceLines::terminatorLength(const QString& text, qsizetype offset)
{
    return LineBreaks::breakLength(text, offset);
}

IndexRange SourceLines::lineRange(const QString& text, IndexRange range)
{
    const qsizetype first = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype last
        = std::clamp<qsizetype>(first + std::max<qsizetype>(0, range.length - 1), first, text.size());
    const qsizetype start = startOfLine(text, first);
    return { start, endOfLine(text, last) - start };
}

IndexRange SourceLines::lineRange(const QString& text, IndexRange range, qsizetype lowest, qsizetype highest)
{
    const qsizetype first = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype last
        = std::clamp<qsizetype>(first + std::max<qsizetype>(0, range.length - 1), first, text.size());
    const qsizetype low = std::clamp<qsizetype>(lowest, 0, first);
    const qsizetype high = std::clamp<qsizetype>(highest, last, text.size());
    qsizetype start = first;
    // The LF of a CR LF pair belongs to the line the CR ends.
    if (start > low && start < text.size() && text[start] == u'\n' && text[start - 1] == u'\r')
        --start;
    start = afterPreviousTerminator(text, low, start);
    qsizetype end = last;
    if (end > 0 && end < text.size() && text[end] == u'\n' && text[end - 1] == u'\r')
        return { start, end + 1 - start };
    end = nextTerminator(text, end, high);
    if (end < high)
        end += terminatorLength(text, end);
    return { start, end - start };
}

qsizetype SourceLines::lineStart(const QString& text, qsizetype line)
{
    qsizetype offset = 0;
    for (qsizetype step = 1; step < line && offset < text.size(); ++step)
        offset = endOfLine(text, offset);
    return std::min(text.size(), offset);
}

} // namespace Quorvane
