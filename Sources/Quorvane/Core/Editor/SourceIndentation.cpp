/*
 * Computes an indent or outdent without touching the text: it widens the selection to whole lines,
 * builds their replacement in one pass and works out where the selection lands. The caller gets
 * the block, its new text and the new selection, and applies them itself.
 */
#include "Quorvane/Core/Editor/SourceIndentation.h"

#include "Quorvane/Core/Editor/SourceLines.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr qsizetype indentWidth = 4;

// Leading units an outdent removes from a line.
qsizetype outdentAmount(const QString& text, qsizetype start, qsizetype end)
{
    if (start < end && text[start] == u'\t')
        return 1;
    // Stops at the first unit that is no space: six spaces lose four, and two spaces before a tab
    // lose two while the tab stays.
    qsizetype count = 0;
    while (count < indentWidth && start + count < end && text[start + count] == u' ')
        ++count;
    return count;
}

} // namespace

SourceIndentation::Edit SourceIndentation::adjust(const QString& text, IndexRange selection, bool outdent)
{
    const qsizetype length = text.size();
    const qsizetype selectionStart = std::clamp<qsizetype>(selection.location, 0, length);
    const qsizetype span
        = selection.length == 0 ? 0 : std::clamp<qsizetype>(selection.length, 0, length - selectionStart);
    const IndexRange block = SourceLines::lineRange(text, { selectionStart, span });
    const qsizetype blockEnd = block.location + block.length;

    // Every line break ends a piece, not only LF, so lines ending in a lone CR or U+2028/U+2029
    // shift like the others. A piece starting at the block's end (after a final break) is not a line.
    QString replacement;
    replacement.reserve(block.length + indentWidth);
    // Counts how far the selection's start moves left, so indenting makes it negative; `total` is
    // the change in length of the whole block.
    qsizetype startShift = 0;
    qsizetype total = 0;
    qsizetype lineStart = block.location;
    const qsizetype anchor = selection.location;
    // The second condition grants an empty block one pass, so indenting an empty line still
    // inserts four spaces.
    while (lineStart < blockEnd || (lineStart == block.location && block.length == 0)) {
        qsizetype contentEnd = lineStart;
        while (contentEnd < blockEnd && SourceLines::terminatorLength(text, contentEnd) == 0)
            ++contentEnd;
        const qsizetype lineEnd
            = std::min(blockEnd, contentEnd + SourceLines::terminatorLength(text, contentEnd));
        if (outdent) {
            const qsizetype removed = outdentAmount(text, lineStart, contentEnd);
            // A start inside the removed whitespace moves only to the line's beginning: at 2 in
            // four leading spaces it shifts by 2.
            if (removed > 0 && lineStart < anchor)
                startShift += std::min(anchor - lineStart, removed);
            total -= removed;
            replacement.append(QStringView(text).mid(lineStart + removed, lineEnd - lineStart - removed));
        } else {
            if (lineStart < anchor)
                startShift -= indentWidth;
            total += indentWidth;
            replacement.append(u"    "_s);
            replacement.append(QStringView(text).mid(lineStart, lineEnd - lineStart));
        }
        // An empty piece makes no progress, so the loop would never end without this.
        if (lineEnd == lineStart)
            break;
        lineStart = lineEnd;
    }

    const qsizetype newLength = length - block.length + replacement.size();
    // Indenting "ab\ncd" with 3 units selected from 1 gives startShift -4 and total 8: the
    // selection starts at 5 and is 3 + 8 - 4 = 7 long, still running from "b" to "c". The limits
    // keep it inside the new text and not before the block.
    const qsizetype location = std::min(newLength, std::max(anchor - startShift, block.location));
    const qsizetype newSelectionLength = selection.length == 0
        ? 0
        : std::min(std::max<qsizetype>(0, newLength - location),
            std::max<qsizetype>(0, selection.length + total + startShift));
    return { block, replacement, { location, newSelectionLength } };
}

} // namespace Quorvane
