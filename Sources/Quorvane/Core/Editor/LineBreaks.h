#pragma once

#include <QStringView>

#include <vector>

// What ends a line, in one place. Offsets are UTF-16 code units.
namespace Quorvane::LineBreaks {

// The breaks the editor shows as a new line: LF, CR, U+2028 and U+2029, a CR LF pair counting
// once. Lines, line numbers, the caret label and Jump to Line all count these.
constexpr bool isLineBreak(char32_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029;
}

// The wider newline set: LF, VT, FF, CR, NEL, U+2028 and U+2029. The regular expressions'
// multi-line anchors stop at each of these, and trimming "newlines" or telling typing from a
// line break means this set.
constexpr bool isNewline(char32_t unit)
{
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// Units of the line break at `offset`: 2 for CR LF, 0 when none starts there.
qsizetype breakLength(QStringView text, qsizetype offset);

// Whether a line starts at `offset`: a break ends just before it. 0 starts the first line; the
// LF of a CR LF pair starts none.
bool startsLine(QStringView text, qsizetype offset);

// The line starts in (from, to]: how much the line number grows from `from` to `to`. Costs one
// pass over the units between them.
qsizetype lineStartsBetween(QStringView text, qsizetype from, qsizetype to);
// Appends the line starts in (from, to] to `starts`, in order.
void appendLineStarts(QStringView text, qsizetype from, qsizetype to, std::vector<qsizetype>& starts);

// Start of the line holding `offset`.
qsizetype lineStartBefore(QStringView text, qsizetype offset);

} // namespace Quorvane::LineBreaks
