#include "Quorvane/Core/Editor/SourceLines.h"

#include "Quorvane/Core/Editor/LineBreaks.h"

#include <algorithm>

namespace Quorvane {

namespace {

bool isTerminator(QChar ch)
{
    return LineBreaks::isLineBreak(ch.unicode());
}

// Start of the line holding `offset`.
qsizetype startOfLine(const QString& text, qsizetype offset)
{
    qsizetype start = offset;
    // The LF of a CR LF pair belongs to the line the CR ends.
    if (start > 0 && start < text.size() && text[start] == u'\n' && text[start - 1] == u'\r')
        --start;
    while (start > 0 && !isTerminator(text[start - 1]))
        --start;
    return start;
}

// End of the line holding `offset`, past its terminator.
qsizetype endOfLine(const QString& text, qsizetype offset)
{
    qsizetype end = offset;
    if (end > 0 && end < text.size() && text[end] == u'\n' && text[end - 1] == u'\r')
        return end + 1;
    while (end < text.size() && !isTerminator(text[end]))
        ++end;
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
    while (start > low && !isTerminator(text[start - 1]))
        --start;
    qsizetype end = last;
    if (end > 0 && end < text.size() && text[end] == u'\n' && text[end - 1] == u'\r')
        return { start, end + 1 - start };
    while (end < high && !isTerminator(text[end]))
        ++end;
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
