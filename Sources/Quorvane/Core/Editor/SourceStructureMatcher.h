#pragma once

#include "Quorvane/Core/Document/AppMode.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace Quorvane {

// A UTF-16 range of the exact text.
struct SourceRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool operator==(const SourceRange&) const = default;
};

// A bracket and its partner: `block` runs from the opening to the closing bracket, both included.
struct SourceMateMatch {
    SourceRange open;
    SourceRange close;
    SourceRange block;

    bool operator==(const SourceMateMatch&) const = default;
};

// The spans a mode's brackets are not looked for in: sorted, non-empty, disjoint and not touching.
struct SourceIgnoredRanges {
    std::vector<SourceRange> ranges;

    // Binary search: whether `index` lies inside one of the ranges.
    bool contains(qsizetype index) const;
    bool operator==(const SourceIgnoredRanges&) const = default;
};

// Finds the partner of the bracket at the caret, skipping the strings, comments and
// here-documents of the mode. Parentheses, square brackets and braces pair only with their own kind.
namespace SourceStructureMatcher {

SourceIgnoredRanges ignoredRanges(QStringView text, AppMode mode);
// The mate of the bracket before the caret, else of the one after it; the caret is clamped.
std::optional<SourceMateMatch> bracketMate(QStringView text, qsizetype caret, AppMode mode);
// bracketMate within at most `reach` units either side of the caret, from the first line start
// there: a bounded answer while a long text's index is being built. Strings and comments that
// open before that stretch are not seen.
std::optional<SourceMateMatch> nearbyBracketMate(
    QStringView text, qsizetype caret, AppMode mode, qsizetype reach);

// The spans each pattern of the modes covers, found by a scan of the pattern's own in one pass:
// an opener without a closer reads to the end of the text once, where the pattern would again
// from every later opener.
namespace detail {

enum class SkipPattern {
    markupComment,
    characterData,
    processingInstruction,
    markupQuotes,
    markdownFence,
    markdownInlineCode,
    mermaidCommentLine,
    mermaidDirective,
    cLikeComment,
    pythonTripleQuote,
    shellHereDocOperator, // the operator alone; its body runs to the terminator line
};

// The regular expression the scan finds the matches of, and whether its "^" and "$" match at
// every line.
QString patternOf(SkipPattern pattern);
bool isMultiline(SkipPattern pattern);
// The whole range of every match, in order.
std::vector<SourceRange> scannedRanges(SkipPattern pattern, QStringView text);

} // namespace detail

} // namespace SourceStructureMatcher

// Every bracket pair of one text in one mode, found once, for callers that ask at each caret
// move. Answers as SourceStructureMatcher::bracketMate does, in constant time.
class SourceMateIndex {
public:
    SourceMateIndex() = default;
    SourceMateIndex(QStringView text, AppMode mode);

    std::optional<SourceMateMatch> mate(qsizetype caret) const;
    const SourceIgnoredRanges& ignored() const { return ignored_; }

private:
    struct Bracket {
        qsizetype position = 0;
        qsizetype partner = -1; // -1 when the bracket has no mate
    };

    std::optional<SourceMateMatch> mateAt(qsizetype position) const;

    // Brackets are looked up by the bucket of 64 units their position falls in.
    static constexpr int bucketShift = 6;

    qsizetype length_ = 0;
    SourceIgnoredRanges ignored_;
    std::vector<Bracket> brackets_; // every bracket outside the ignored ranges, by position
    std::vector<std::uint32_t> bucketStarts_; // per bucket, the first of its brackets; one more at the end
};

} // namespace Quorvane
