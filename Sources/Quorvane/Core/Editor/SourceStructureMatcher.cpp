#include "Quorvane/Core/Editor/SourceStructureMatcher.h"

#include "Platform/Regex.h"
#include "Quorvane/Core/Editor/LineBreaks.h"
#include "Quorvane/Core/Highlighting/SyntaxHighlighter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

std::u16string_view unitsOf(QStringView text)
{
    return { text.utf16(), static_cast<std::size_t>(text.size()) };
}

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

std::vector<SourceRange> regexRanges(const QString& pattern, QStringView text, bool multiline = false)
{
    std::vector<SourceRange> ranges;
    if (const Platform::Regex* regex = SyntaxHighlighter::compiled(pattern, multiline)) {
        regex->visitMatches(unitsOf(text), [&ranges](const Platform::Regex::Range& range) {
            ranges.push_back(
                { static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length) });
        });
    }
    return ranges;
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

void shellHereDocRanges(QStringView text, std::vector<SourceRange>& out)
{
    static const QString operatorPattern = uR"re(<<-?\s*(['"]?)([A-Za-z_][A-Za-z0-9_]*)\1)re"_s;
    const Platform::Regex* regex = SyntaxHighlighter::compiled(operatorPattern);
    if (!regex)
        return;
    for (const Platform::Regex::Match& match : regex->allMatches(unitsOf(text))) {
        const auto matchStart = static_cast<qsizetype>(match.range.location);
        const qsizetype matchEnd = matchStart + static_cast<qsizetype>(match.range.length);
        const QStringView delimiter = text.sliced(
            static_cast<qsizetype>(match.groups[1].location), static_cast<qsizetype>(match.groups[1].length));
        const bool stripTabs = text.sliced(matchStart, matchEnd - matchStart).contains(u"<<-");
        qsizetype start = lineAt(text, std::max(matchStart, matchEnd - 1)).end;
        while (start < text.size()) {
            const Line line = lineAt(text, start);
            QStringView content = text.sliced(line.start, line.contentEnd - line.start);
            while (stripTabs && content.startsWith(u'\t'))
                content = content.sliced(1);
            if (content == delimiter) {
                out.push_back({ matchEnd, line.start - matchEnd });
                break;
            }
            start = line.end;
        }
    }
}

const QString& cLikeCommentPattern()
{
    static const QString pattern = uR"re(//.*$|/\*[\s\S]*?\*/)re"_s;
    return pattern;
}

std::vector<SourceRange> collectedRanges(QStringView text, AppMode mode)
{
    std::vector<SourceRange> ranges;
    const auto patterns = [&](std::initializer_list<QString> list) {
        for (const QString& pattern : list) {
            const std::vector<SourceRange> found = regexRanges(pattern, text);
            ranges.insert(ranges.end(), found.begin(), found.end());
        }
    };
    const auto cLikeComments = [&] {
        const std::vector<SourceRange> found = regexRanges(cLikeCommentPattern(), text, true);
        ranges.insert(ranges.end(), found.begin(), found.end());
    };
    switch (mode) {
    case AppMode::json:
        quotedSpans(text, u'"', true, ranges);
        break;
    case AppMode::xml:
    case AppMode::svg:
    case AppMode::html:
        patterns({ uR"re(<!--[\s\S]*?-->)re"_s, uR"re(<!\[CDATA\[[\s\S]*?\]\]>)re"_s,
            uR"re(<\?[\s\S]*?\?>)re"_s, uR"re("[^"]*"|'[^']*')re"_s });
        break;
    case AppMode::markdown:
        patterns({ uR"re((?m)^(```|~~~)[^\n]*\n[\s\S]*?^\1\s*$)re"_s, uR"re(`[^`\n]+`)re"_s,
            uR"re(<!--[\s\S]*?-->)re"_s });
        break;
    case AppMode::mermaid:
        patterns({ SyntaxHighlighter::lineBoundLeadingBlanks(uR"re((?m)^\s*%%.*$)re"_s),
            uR"re(%%\{[\s\S]*?\}%%)re"_s });
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'\'', true, ranges);
        break;
    case AppMode::javascript:
    case AppMode::typescript:
        cLikeComments();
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
        patterns({ uR"re("""[\s\S]*?"""|'''[\s\S]*?''')re"_s });
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'\'', true, ranges);
        lineCommentRanges(text, u'#', ranges);
        break;
    case AppMode::go:
        cLikeComments();
        quotedSpans(text, u'"', true, ranges);
        quotedSpans(text, u'`', false, ranges);
        break;
    case AppMode::swift:
        cLikeComments();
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
    std::stable_sort(ranges.begin(), ranges.end(), [](const SourceRange& lhs, const SourceRange& rhs) {
        return lhs.location != rhs.location ? lhs.location < rhs.location : lhs.length < rhs.length;
    });
    std::vector<SourceRange> merged;
    for (const SourceRange& range : ranges) {
        if (!merged.empty() && range.location <= merged.back().end()) {
            SourceRange& last = merged.back();
            last.length = std::max(last.end(), range.end()) - last.location;
        } else {
            merged.push_back(range);
        }
    }
    return merged;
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

SourceMateIndex::SourceMateIndex(QStringView text, AppMode mode)
    : length_(text.size())
    , ignored_(SourceStructureMatcher::ignoredRanges(text, mode))
{
    // One stack per kind pairs the brackets exactly as a depth scan from either bracket would.
    std::vector<std::size_t> open[3];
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
        auto& stack = open[opening == u'(' ? 0 : opening == u'[' ? 1 : 2];
        if (opening == unit) {
            stack.push_back(brackets_.size() - 1);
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

} // namespace Quorvane
