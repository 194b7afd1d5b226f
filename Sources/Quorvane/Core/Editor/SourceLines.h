#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>

namespace Quorvane {

// Lines of an exact editor text, ended by the breaks the editor shows (LineBreaks::isLineBreak).
// Offsets are UTF-16 code units.
class SourceLines {
public:
    // Units of the terminator at `offset` (2 for CR LF, 0 when none starts there).
    static qsizetype terminatorLength(const QString& text, qsizetype offset);

    // From the start of the line holding `range`'s first unit to the end of the line holding its
    // last, terminator included. An empty range touches the line it sits on.
    static IndexRange lineRange(const QString& text, IndexRange range);
    // The same, looking no further than `lowest` back and `highest` on: clipped there, with no
    // terminator, when the line goes on. Costs what it reads of a line of any length.
    static IndexRange lineRange(const QString& text, IndexRange range, qsizetype lowest, qsizetype highest);

    // Start of 1-based line `line`: 0 below 2, the end of the text past the last line.
    static qsizetype lineStart(const QString& text, qsizetype line);
};

} // namespace Quorvane
