#include "Quorvane/Core/Editor/SourceStructureMatcher.h"

#include "Quorvane/Core/Editor/LineBreaks.h"
#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include <QHash>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

using SourceStructureMatcher::detail::SkipPattern;

// One line of the text: its content and where its line break (CR LF as one) ends.
struct Line {
    qsizetype start = 0;
    qsizetype contentEnd = 0;
    qsizetype end = 0;
};

Line lineAt(QStringView text, qsizetype start)
{
    qsizetype index = start;
    while (index < text.size() && !LineBreaks::isLineBreak(text[index].unicode()))
        ++index;
    return { start, index, index + LineBreaks::breakLength(text, index) };
}

// The skip patterns' white space ("\s") and multi-line anchors, unit by unit: every unit they
// test lies in the Basic Multilingual Plane.
bool isPatternSpace(char16_t unit)
{
    return QChar::isSpace(unit);
}

bool isBlank(char16_t unit)
{
    return isPatternSpace(unit) && !LineBreaks::isNewline(unit);
}

// "^": the start of the text, or after any newline unit, but not at the end of the text.
bool anchorsLineStart(QStringView text, qsizetype at)
{
    return at == 0 || (at < text.size() && LineBreaks::isNewline(text[at - 1].unicode()));
}

// "$": the end of the text, or before a newline unit other than the LF of a CR LF pair.
bool anchorsLineEnd(QStringView text, qsizetype at)
{
    if (at == text.size())
        return true;
    const char16_t unit = text[at].unicode();
    return LineBreaks::isNewline(unit) && !(unit == u'\n' && at > 0 && text[at - 1] == u'\r');
}

// Where ".*" from `from` stops: the first newline unit, or the end of the text.
qsizetype restOfLine(QStringView text, qsizetype from)
{
    while (from < text.size() && !LineBreaks::isNewline(text[from].unicode()))
        ++from;
    return from;
}

// One alternative "open[\s\S]*?close" of a pattern; an empty closer stands for ".*$".
struct Delimited {
    QStringView open;
    QStringView close;
};

// The matches of the alternatives, tried in order at each position. An opener without a closer
// after it means no later opener of its alternative has one either, so the closer is looked for
// to the end of the text once rather than again from every later opener.
void delimitedSpans(
    QStringView text, std::initializer_list<Delimited> alternatives, std::vector<SourceRange>& out)
{
    std::vector<bool> closable(alternatives.size(), true);
    qsizetype at = 0;
    while (at < text.size()) {
        const QStringView rest = text.sliced(at);
        qsizetype end = -1;
        std::size_t index = 0;
        for (const Delimited& alternative : alternatives) {
            const std::size_t tried = index++;
            if (!closable[tried] || !rest.startsWith(alternative.open))
                continue;
            const qsizetype body = at + alternative.open.size();
            const qsizetype close = alternative.close.isEmpty() ? restOfLine(text, body)
                                                                : text.indexOf(alternative.close, body);
            if (close < 0) {
                closable[tried] = false;
                continue;
            }
            end = close + alternative.close.size();
            break;
        }
        if (end < 0) {
            ++at;
            continue;
        }
        out.push_back({ at, end - at });
        at = end;
    }
}

// "(?m)^(```|~~~)[^\n]*\n[\s\S]*?^\1\s*$". Where a closing line ends does not depend on the
// opener, so each fence line's end is worked out once, and each opener takes the first closing
// line after its own line.
void fencedBlocks(QStringView text, std::vector<SourceRange>& out)
{
    const qsizetype size = text.size();
    const auto fenceAt = [&](qsizetype at) -> int {
        if (!anchorsLineStart(text, at))
            return -1;
        const QStringView rest = text.sliced(at);
        return rest.startsWith(u"```") ? 0 : rest.startsWith(u"~~~") ? 1 : -1;
    };
    // "\s*$" after a fence: the white space runs as far as it goes, then gives units back until
    // "$" holds. A run holds no fence, so the runs of all fences together read the text once.
    const auto closingEnd = [&](qsizetype fenceEnd) -> qsizetype {
        qsizetype run = fenceEnd;
        while (run < size && isPatternSpace(text[run].unicode()))
            ++run;
        for (qsizetype end = run; end >= fenceEnd; --end)
            if (anchorsLineEnd(text, end))
                return end;
        return -1;
    };
    struct Closing {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    std::vector<Closing> closings[2];
    for (qsizetype at = 0; at < size; ++at) {
        if (const int kind = fenceAt(at); kind >= 0) {
            if (const qsizetype end = closingEnd(at + 3); end >= 0)
                closings[kind].push_back({ at, end });
        }
    }
    std::size_t next[2] = { 0, 0 };
    // "[^\n]*\n" runs over other line ends: openers on lines that only carriage returns end
    // share their line feed, which is looked for once.
    qsizetype lineFeed = -1;
    for (qsizetype at = 0; at < size; ++at) {
        const int kind = fenceAt(at);
        if (kind < 0)
            continue;
        if (lineFeed < at + 3)
            lineFeed = text.indexOf(u'\n', at + 3);
        if (lineFeed < 0)
            return;
        const std::vector<Closing>& candidates = closings[kind];
        std::size_t& candidate = next[kind];
        while (candidate < candidates.size() && candidates[candidate].start <= lineFeed)
            ++candidate;
        if (candidate == candidates.size())
            continue;
        out.push_back({ at, candidates[candidate].end - at });
        at = candidates[candidate].end - 1;
    }
}

// "`[^`\n]+`".
void inlineCodeSpans(QStringView text, std::vector<SourceRange>& out)
{
    qsizetype at = text.indexOf(u'`');
    while (at >= 0) {
        qsizetype stop = at + 1;
        while (stop < text.size() && text[stop] != u'`' && text[stop] != u'\n')
            ++stop;
        if (stop < text.size() && text[stop] == u'`' && stop > at + 1) {
            out.push_back({ at, stop + 1 - at });
            ++stop;
        }
        // No backtick stands between the two.
        at = text.indexOf(u'`', stop);
    }
}

// "(?m)^\s*%%.*$" with blanks that stop at line ends: a line whose first unit after the blanks
// opens "%%".
void mermaidCommentLines(QStringView text, std::vector<SourceRange>& out)
{
    qsizetype at = 0;
    while (at < text.size()) {
        if (anchorsLineStart(text, at)) {
            qsizetype mark = at;
            while (mark < text.size() && isBlank(text[mark].unicode()))
                ++mark;
            if (text.sliced(mark).startsWith(u"%%")) {
                const qsizetype end = restOfLine(text, mark + 2);
                out.push_back({ at, end - at });
                at = end;
                continue;
            }
            at = mark;
        }
        ++at;
    }
}

bool isWordStart(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') || unit == u'_';
}

bool isWordUnit(char16_t unit)
{
    return isWordStart(unit) || (unit >= u'0' && unit <= u'9');
}

struct HereDocOperator {
    SourceRange range;
    SourceRange delimiter;
};

// "<<-?\s*(['"]?)([A-Za-z_][A-Za-z0-9_]*)\1": a try reads the white space and the word after
// one "<<" and nothing more. Calls `visit` with each match, in order.
template <typename Visit> void forEachHereDocOperator(QStringView text, Visit visit)
{
    const qsizetype size = text.size();
    qsizetype at = text.indexOf(u"<<");
    while (at >= 0) {
        qsizetype walk = at + 2;
        if (walk < size && text[walk] == u'-')
            ++walk;
        while (walk < size && isPatternSpace(text[walk].unicode()))
            ++walk;
        char16_t quote = 0;
        if (walk < size && (text[walk] == u'\'' || text[walk] == u'"'))
            quote = text[walk++].unicode();
        const qsizetype word = walk;
        if (walk < size && isWordStart(text[walk].unicode())) {
            while (walk < size && isWordUnit(text[walk].unicode()))
                ++walk;
            if (!quote || (walk < size && text[walk] == quote)) {
                const qsizetype end = walk + (quote ? 1 : 0);
                visit(HereDocOperator { { at, end - at }, { word, walk - word } });
                at = text.indexOf(u"<<", end);
                continue;
            }
        }
        at = text.indexOf(u"<<", at + 1);
    }
}

void quotedSpans(QStringView text, char16_t quote, bool escapes, std::vector<SourceRange>& out)
{
    const qsizetype size = text.size();
    qsizetype position = 0;
    while (position < size) {
        const qsizetype open = text.indexOf(QChar(quote), position);
        if (open < 0)
            return;
        qsizetype walk = open + 1;
        while (walk < size) {
            const char16_t unit = text[walk].unicode();
            if (escapes && unit == u'\\') {
                walk = std::min(size, walk + 2);
                continue;
            }
            ++walk;
            if (unit == quote)
                break;
        }
        out.push_back({ open, walk - open });
        position = walk;
    }
}

void lineCommentRanges(QStringView text, char16_t marker, std::vector<SourceRange>& out)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const Line line = lineAt(text, start);
        const qsizetype found = text.sliced(line.start, line.contentEnd - line.start).indexOf(QChar(marker));
        if (found >= 0)
            out.push_back({ line.start + found, line.end - line.start - found });
        start = line.end;
    }
}

// Each operator's body runs to the first later line equal to its delimiter. The lines are read
// once and only those equal to a delimiter kept, so that operators without a terminator line do
// not each read to the end of the text.
void shellHereDocRanges(QStringView text, std::vector<SourceRange>& out)
{
    const auto delimiterOf = [&](const HereDocOperator& found) {
        return text.sliced(found.delimiter.location, found.delimiter.length);
    };
    struct Terminators {
        std::vector<qsizetype> exact; // starts of the lines equal to the delimiter
        std::vector<qsizetype> tabbed; // the same, leading tabs stripped
    };
    QHash<QStringView, Terminators> terminators;
    forEachHereDocOperator(
        text, [&](const HereDocOperator& found) { terminators.insert(delimiterOf(found), {}); });
    if (terminators.isEmpty())
        return;
    for (qsizetype start = 0; start < text.size();) {
        const Line line = lineAt(text, start);
        const QStringView content = text.sliced(line.start, line.contentEnd - line.start);
        QStringView stripped = content;
        while (stripped.startsWith(u'\t'))
            stripped = stripped.sliced(1);
        if (const auto exact = terminators.find(content); exact != terminators.end())
            exact->exact.push_back(line.start);
        if (const auto tabbed = terminators.find(stripped); tabbed != terminators.end())
            tabbed->tabbed.push_back(line.start);
        start = line.end;
    }
    forEachHereDocOperator(text, [&](const HereDocOperator& found) {
        const qsizetype matchEnd = found.range.end();
        const bool stripTabs = text.sliced(found.range.location, found.range.length).contains(u"<<-");
        const qsizetype bodyStart = lineAt(text, std::max(found.range.location, matchEnd - 1)).end;
        const Terminators& lines = *terminators.constFind(delimiterOf(found));
        const std::vector<qsizetype>& starts = stripTabs ? lines.tabbed : lines.exact;
        const auto terminator = std::lower_bound(starts.begin(), starts.end(), bodyStart);
        if (terminator != starts.end())
            out.push_back({ matchEnd, *terminator - matchEnd });
    });
}

void skipPatternSpans(SkipPattern pattern, QStringView text, std::vector<SourceRange>& out)
{
    switch (pattern) {
    case SkipPattern::markupComment:
        delimitedSpans(text, { { u"<!--", u"-->" } }, out);
        break;
    case SkipPattern::characterData:
        delimitedSpans(text, { { u"<![CDATA[", u"]]>" } }, out);
        break;
    case SkipPattern::processingInstruction:
        delimitedSpans(text, { { u"<?", u"?>" } }, out);
        break;
    case SkipPattern::markupQuotes:
        delimitedSpans(text, { { u"\"", u"\"" }, { u"'", u"'" } }, out);
        break;
    case SkipPattern::markdownFence:
        fencedBlocks(text, out);
        break;
    case SkipPattern::markdownInlineCode:
        inlineCodeSpans(text, out);
        break;
    case SkipPattern::mermaidCommentLine:
        mermaidCommentLines(text, out);
        break;
    case SkipPattern::mermaidDirective:
        delimitedSpans(text, { { u"%%{", u"}%%" } }, out);
        break;
    case SkipPattern::cLikeComment:
        delimitedSpans(text, { { u"//", {} }, { u"/*", u"*/" } }, out);
        break;
    case SkipPattern::pythonTripleQuote:
        delimitedSpans(text, { { u"\"\"\"", u"\"\"\"" }, { u"'''", u"'''" } }, out);
        break;
    case SkipPattern::shellHereDocOperator:
        forEachHereDocOperator(text, [&out](const HereDocOperator& found) { out.push_back(found.range); });
        break;
    }
}

std::vector<SourceRange> collectedRanges(QStringView text, AppMode mode)
{
    std::vector<SourceRange> ranges;
    const auto patterns = [&](std::initializer_list<SkipPattern> list) {
        for (const SkipPattern pattern : list)
            skipPatternSpans(pattern, text, ranges);
    };
    switch (mode) {
    case AppMode::json:
        quotedSpans(text, u'"', true, ranges);
        break;
    case AppMode::xml:
    case AppMode::svg:
    case AppMode::html:
        patterns({ SkipPattern::markupComment, SkipPattern::characterData, SkipPattern::processingInstruction,
            SkipPattern::markupQuotes });
        break;
    case AppMode::markdown:
        patterns({ SkipPattern::markdownFence, SkipPattern::markdownInlineCode, SkipPattern::markupComment });
        break;
    case AppMode::mermaid:
        patterns({ SkipPattern::mermaidCommentLine, SkipPattern::mermaidDirective });
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'\'', true, ranges);
        break;
    case AppMode::javascript:
    case AppMode::typescript:
        patterns({ SkipPattern::cLikeComment });
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'\'', true, ranges);
        quotedSpans(text, u'`', true, ranges);
        break;
    case AppMode::shell:
        shellHereDocRanges(text, ranges);
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'\'', false, ranges);
        lineCommentRanges(text, u'#', ranges);
        break;
    case AppMode::yaml:
    case AppMode::toml:
    case AppMode::ini:
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'\'', false, ranges);
        lineCommentRanges(text, u'#', ranges);
        if (mode != AppMode::yaml)
            lineCommentRanges(text, u';', ranges);
        break;
    case AppMode::python:
        patterns({ SkipPattern::pythonTripleQuote });
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'\'', true, ranges);
        lineCommentRanges(text, u'#', ranges);
        break;
    case AppMode::go:
        patterns({ SkipPattern::cLikeComment });
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'`', false, ranges);
        break;
    case AppMode::swift:
        patterns({ SkipPattern::cLikeComment });
        quotedSpans(text, u'"', true, ranges);
        break;
    case AppMode::automatic:
    case AppMode::plain:
    case AppMode::zephkeys:
    case AppMode::ascii:
        break;
    }
    return ranges;
}

std::vector<SourceRange> merge(std::vector<SourceRange> ranges)
{
    std::erase_if(ranges, [](const SourceRange& range) { return range.length <= 0; });
    const auto before = [](const SourceRange& lhs, const SourceRange& rhs) {
        return lhs.location != rhs.location ? lhs.location < rhs.location : lhs.length < rhs.length;
    };
    // Merged in place, and sorted only when out of order: a mode's spans often come from one scan,
    // already in order, and a second list as long costs its fresh memory again.
    if (!std::is_sorted(ranges.begin(), ranges.end(), before))
        std::stable_sort(ranges.begin(), ranges.end(), before);
    std::size_t kept = 0;
    for (const SourceRange& range : ranges) {
        if (kept > 0 && range.location <= ranges[kept - 1].end()) {
            SourceRange& last = ranges[kept - 1];
            last.length = std::max(last.end(), range.end()) - last.location;
        } else {
            ranges[kept++] = range;
        }
    }
    ranges.resize(kept);
    return ranges;
}

char16_t closingOf(char16_t opening)
{
    switch (opening) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    default:
        return 0;
    }
}

char16_t openingOf(char16_t closing)
{
    switch (closing) {
    case u')':
        return u'(';
    case u']':
        return u'[';
    case u'}':
        return u'{';
    default:
        return 0;
    }
}

SourceMateMatch matchOf(qsizetype open, qsizetype close)
{
    return { { open, 1 }, { close, 1 }, { open, close - open + 1 } };
}

} // namespace

bool SourceIgnoredRanges::contains(qsizetype index) const
{
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), index,
        [](qsizetype value, const SourceRange& range) { return value < range.location; });
    return after != ranges.begin() && index < std::prev(after)->end();
}

SourceIgnoredRanges SourceStructureMatcher::ignoredRanges(QStringView text, AppMode mode)
{
    return { merge(collectedRanges(text, mode)) };
}

std::optional<SourceMateMatch> SourceStructureMatcher::bracketMate(
    QStringView text, qsizetype caret, AppMode mode)
{
    if (text.isEmpty())
        return std::nullopt;
    const SourceIgnoredRanges ignored = ignoredRanges(text, mode);
    const qsizetype length = text.size();
    const qsizetype clamped = std::clamp<qsizetype>(caret, 0, length);
    for (const qsizetype position : { clamped - 1, clamped }) {
        if (position < 0 || position >= length || ignored.contains(position))
            continue;
        const char16_t unit = text[position].unicode();
        if (const char16_t closing = closingOf(unit)) {
            qsizetype depth = 0;
            for (qsizetype scan = position; scan < length; ++scan) {
                if (ignored.contains(scan))
                    continue;
                const char16_t at = text[scan].unicode();
                depth += at == unit ? 1 : at == closing ? -1 : 0;
                if (depth == 0)
                    return matchOf(position, scan);
            }
        } else if (const char16_t opening = openingOf(unit)) {
            qsizetype depth = 0;
            for (qsizetype scan = position; scan >= 0; --scan) {
                if (ignored.contains(scan))
                    continue;
                const char16_t at = text[scan].unicode();
                depth += at == unit ? 1 : at == opening ? -1 : 0;
                if (depth == 0)
                    return matchOf(scan, position);
            }
        }
    }
    return std::nullopt;
}

std::optional<SourceMateMatch> SourceStructureMatcher::nearbyBracketMate(
    QStringView text, qsizetype caret, AppMode mode, qsizetype reach)
{
    const qsizetype clamped = std::clamp<qsizetype>(caret, 0, text.size());
    qsizetype start = std::max<qsizetype>(0, clamped - reach);
    // A line start is likelier outside a string or comment than a unit picked at random; the
    // bracket before the caret stays in the stretch.
    if (start > 0 && clamped - 1 > start) {
        if (const qsizetype lineBreak = text.sliced(start, clamped - 1 - start).indexOf(u'\n');
            lineBreak >= 0)
            start += lineBreak + 1;
    }
    const qsizetype end = std::min(text.size(), clamped + reach);
    std::optional<SourceMateMatch> found
        = bracketMate(text.sliced(start, end - start), clamped - start, mode);
    if (found) {
        found->open.location += start;
        found->close.location += start;
        found->block.location += start;
    }
    return found;
}

SourceMateIndex::SourceMateIndex(QStringView text, AppMode mode)
    : length_(text.size())
    , ignored_(SourceStructureMatcher::ignoredRanges(text, mode))
{
    // Counted first: growing the lists by doubling copies them and touches fresh memory again.
    const auto kindOf = [](char16_t opening) { return opening == u'(' ? 0 : opening == u'[' ? 1 : 2; };
    std::size_t brackets = 0;
    std::size_t openers[3] = { 0, 0, 0 };
    for (const QChar unit : text) {
        if (closingOf(unit.unicode()))
            ++openers[kindOf(unit.unicode())];
        if (closingOf(unit.unicode()) || openingOf(unit.unicode()))
            ++brackets;
    }
    brackets_.reserve(brackets);
    // One stack per kind pairs the brackets exactly as a depth scan from either bracket would.
    std::vector<std::uint32_t> open[3];
    for (int kind = 0; kind < 3; ++kind)
        open[kind].reserve(openers[kind]);
    auto skip = ignored_.ranges.cbegin();
    for (qsizetype position = 0; position < length_; ++position) {
        while (skip != ignored_.ranges.cend() && skip->end() <= position)
            ++skip;
        if (skip != ignored_.ranges.cend() && skip->location <= position) {
            position = skip->end() - 1;
            continue;
        }
        const char16_t unit = text[position].unicode();
        const char16_t opening = closingOf(unit) ? unit : openingOf(unit);
        if (!opening)
            continue;
        brackets_.push_back({ position, -1 });
        auto& stack = open[kindOf(opening)];
        if (opening == unit) {
            stack.push_back(static_cast<std::uint32_t>(brackets_.size() - 1));
        } else if (!stack.empty()) {
            Bracket& partner = brackets_[stack.back()];
            stack.pop_back();
            partner.partner = position;
            brackets_.back().partner = partner.position;
        }
    }
    bucketStarts_.assign(static_cast<std::size_t>((length_ >> bucketShift) + 2), 0);
    std::size_t bracket = 0;
    for (std::size_t bucket = 0; bucket < bucketStarts_.size(); ++bucket) {
        const qsizetype bucketStart = static_cast<qsizetype>(bucket) << bucketShift;
        while (bracket < brackets_.size() && brackets_[bracket].position < bucketStart)
            ++bracket;
        bucketStarts_[bucket] = static_cast<std::uint32_t>(bracket);
    }
}

std::optional<SourceMateMatch> SourceMateIndex::mateAt(qsizetype position) const
{
    const auto bucket = static_cast<std::size_t>(position >> bucketShift);
    if (bucket + 1 >= bucketStarts_.size())
        return std::nullopt;
    const auto first = brackets_.begin() + bucketStarts_[bucket];
    const auto last = brackets_.begin() + bucketStarts_[bucket + 1];
    const auto found = std::lower_bound(first, last, position,
        [](const Bracket& bracket, qsizetype value) { return bracket.position < value; });
    if (found == last || found->position != position || found->partner < 0)
        return std::nullopt;
    return matchOf(std::min(position, found->partner), std::max(position, found->partner));
}

std::optional<SourceMateMatch> SourceMateIndex::mate(qsizetype caret) const
{
    if (length_ == 0)
        return std::nullopt;
    const qsizetype clamped = std::clamp<qsizetype>(caret, 0, length_);
    if (clamped > 0) {
        if (auto found = mateAt(clamped - 1))
            return found;
    }
    if (clamped < length_)
        return mateAt(clamped);
    return std::nullopt;
}

QString SourceStructureMatcher::detail::patternOf(SkipPattern pattern)
{
    switch (pattern) {
    case SkipPattern::markupComment:
        return uR"re(<!--[\s\S]*?-->)re"_s;
    case SkipPattern::characterData:
        return uR"re(<!\[CDATA\[[\s\S]*?\]\]>)re"_s;
    case SkipPattern::processingInstruction:
        return uR"re(<\?[\s\S]*?\?>)re"_s;
    case SkipPattern::markupQuotes:
        return uR"re("[^"]*"|'[^']*')re"_s;
    case SkipPattern::markdownFence:
        return uR"re((?m)^(```|~~~)[^\n]*\n[\s\S]*?^\1\s*$)re"_s;
    case SkipPattern::markdownInlineCode:
        return uR"re(`[^`\n]+`)re"_s;
    case SkipPattern::mermaidCommentLine:
        return SyntaxHighlighter::lineBoundLeadingBlanks(uR"re((?m)^\s*%%.*$)re"_s);
    case SkipPattern::mermaidDirective:
        return uR"re(%%\{[\s\S]*?\}%%)re"_s;
    case SkipPattern::cLikeComment:
        return uR"re(//.*$|/\*[\s\S]*?\*/)re"_s;
    case SkipPattern::pythonTripleQuote:
        return uR"re("""[\s\S]*?"""|'''[\s\S]*?''')re"_s;
    case SkipPattern::shellHereDocOperator:
        return uR"re(<<-?\s*(['"]?)([A-Za-z_][A-Za-z0-9_]*)\1)re"_s;
    }
    return {};
}

bool SourceStructureMatcher::detail::isMultiline(SkipPattern pattern)
{
    return pattern == SkipPattern::cLikeComment;
}

std::vector<SourceRange> SourceStructureMatcher::detail::scannedRanges(SkipPattern pattern, QStringView text)
{
    std::vector<SourceRange> ranges;
    skipPatternSpans(pattern, text, ranges);
    return ranges;
}

} // namespace Quorvane
