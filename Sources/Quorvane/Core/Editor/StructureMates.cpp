#include "Quorvane/Core/Editor/StructureMates.h"

#include "Platform/Regex.h"
#include "Platform/Unicode.h"
#include "Quorvane/Core/Editor/LineBreaks.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Qt::StringLiterals;

namespace Quorvane::StructureMates {

namespace {

// White space that ends no line (LineBreaks::isNewline, where the multi-line anchors stop): the
// line-edge patterns must not run into the next line.
const std::u16string blank = u"[^\\S\\x{0A}-\\x{0D}\\x{85}\\x{2028}\\x{2029}]";

std::u16string_view units(QStringView text)
{
    return { reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()) };
}

bool isAsciiLetter(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

// The scalar at `at`: a surrogate pair as one, a lone surrogate as itself.
char32_t scalarAt(QStringView text, qsizetype at)
{
    const char16_t unit = text[at].unicode();
    if (QChar::isHighSurrogate(unit) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode()))
        return QChar::surrogateToUcs4(unit, text[at + 1].unicode());
    return unit;
}

// The regular expressions' "\w": alphabetic, a mark, a decimal digit, a connector, or a joiner.
bool isPatternWord(char32_t scalar)
{
    if (scalar == 0x200C || scalar == 0x200D || Platform::isAlphabetic(scalar))
        return true;
    using Category = Platform::GeneralCategory;
    switch (Platform::generalCategory(scalar)) {
    case Category::nonspacingMark:
    case Category::enclosingMark:
    case Category::spacingMark:
    case Category::decimalNumber:
    case Category::connectorPunctuation:
        return true;
    default:
        return false;
    }
}

// Where the blanks (white space that ends no line) from `from` end.
std::int64_t blanksEnd(std::u16string_view text, std::int64_t from)
{
    auto i = static_cast<std::size_t>(from);
    while (i < text.size() && !LineBreaks::isNewline(text[i]) && QChar::isSpace(text[i]))
        ++i;
    return static_cast<std::int64_t>(i);
}

// Whether only blanks stand between `from` and the end of its line: "[blank]*$".
bool blanksToLineEnd(std::u16string_view text, std::int64_t from)
{
    const std::int64_t end = blanksEnd(text, from);
    return end == std::ssize(text) || LineBreaks::isNewline(text[static_cast<std::size_t>(end)]);
}

// The first line feed or `unit` at or after a position, asked at rising positions: one pass over
// the text for all the questions.
class NextOf {
public:
    NextOf(std::u16string_view text, char16_t unit)
        : text_(text)
        , unit_(unit)
    {
    }

    std::int64_t operator()(std::int64_t from)
    {
        if (from > found_) {
            found_ = from;
            while (found_ < std::ssize(text_) && text_[static_cast<std::size_t>(found_)] != unit_
                && text_[static_cast<std::size_t>(found_)] != u'\n')
                ++found_;
        }
        return found_;
    }

private:
    std::u16string_view text_;
    char16_t unit_;
    std::int64_t found_ = -1;
};

// The first unit after the blanks that open a line at `start`.
char16_t afterBlanks(std::u16string_view text, std::int64_t start)
{
    const auto i = static_cast<std::size_t>(blanksEnd(text, start));
    return i < text.size() ? text[i] : u'\0';
}

// The matches of a pattern that starts with a multi-line "^": only the line starts whose first
// unit `mayStart` accepts are tried, which finds the same matches as trying every position.
template <typename MayStart>
std::vector<SourceRange> lineMatches(const std::u16string& pattern, QStringView text, MayStart mayStart)
{
    const std::u16string_view whole = units(text);
    const auto size = static_cast<std::int64_t>(whole.size());
    const auto lineStart = [&](std::int64_t from) -> std::int64_t {
        for (std::int64_t i = from; i < size; ++i) {
            if (i == 0) {
                if (mayStart(whole, 0))
                    return 0;
                continue;
            }
            const char16_t before = whole[static_cast<std::size_t>(i - 1)];
            if (LineBreaks::isNewline(before)
                && !(before == u'\r' && whole[static_cast<std::size_t>(i)] == u'\n') && mayStart(whole, i))
                return i;
        }
        return -1;
    };
    std::vector<SourceRange> found;
    try {
        Platform::Regex(pattern).visitMatchesAt(whole, lineStart, [&](const Platform::Regex::Range& range) {
            found.push_back({ static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length) });
        });
    } catch (const std::exception&) {
        return {};
    }
    return found;
}

// The last of the ranges, in text order, that starts at or before the caret.
template <typename Item, typename Start>
std::optional<std::size_t> anchorIndex(const std::vector<Item>& items, qsizetype caret, Start start)
{
    const auto after = std::partition_point(
        items.begin(), items.end(), [&](const Item& item) { return start(item) <= caret; });
    if (after == items.begin())
        return std::nullopt;
    return static_cast<std::size_t>(after - items.begin() - 1);
}

SourceMateMatch pair(SourceRange open, SourceRange close)
{
    return { open, close, { open.location, close.end() - open.location } };
}

// A head and its section: the head, an empty range at the section's end, and the whole stretch.
std::optional<SourceMateMatch> section(SourceRange head, qsizetype end)
{
    if (head.end() >= end)
        return std::nullopt;
    return SourceMateMatch { head, { end, 0 }, { head.location, end - head.location } };
}

constexpr std::array<QStringView, 14> htmlVoidElements { u"area", u"base", u"br", u"col", u"embed", u"hr",
    u"img", u"input", u"link", u"meta", u"param", u"source", u"track", u"wbr" };

} // namespace

std::vector<XMLTagToken> xmlTagTokens(QStringView text, AppMode mode)
{
    // "<\s*(/)?\s*([A-Za-z][\w:.-]*)(?:\s[^<>]*)?(/?)\s*>", read by hand. The pattern gave back
    // the attributes of a tag that reached no ">" one unit at a time, reading the white space
    // after each again: quadratic in the run. A tag with attributes ends at the first "<" or ">"
    // after them or not at all, so one look settles it; a try reads no further than the next
    // "<", and the next try starts there.
    std::vector<XMLTagToken> tokens;
    const qsizetype size = text.size();
    const auto spaceEnd = [&](qsizetype at) {
        while (at < size && QChar::isSpace(text[at].unicode()))
            ++at;
        return at;
    };
    for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', open + 1)) {
        qsizetype at = spaceEnd(open + 1);
        const bool closing = at < size && text[at] == u'/';
        if (closing)
            at = spaceEnd(at + 1);
        if (at == size || !isAsciiLetter(text[at].unicode()))
            continue;
        const qsizetype nameStart = at++;
        while (at < size) {
            const char32_t scalar = scalarAt(text, at);
            if (scalar != U':' && scalar != U'.' && scalar != U'-' && !isPatternWord(scalar))
                break;
            at += QChar::requiresSurrogates(scalar) ? 2 : 1;
        }
        const qsizetype nameEnd = at;
        qsizetype end = -1;
        bool slash = false;
        if (at < size && QChar::isSpace(text[at].unicode())) {
            qsizetype stop = at + 1;
            while (stop < size && text[stop] != u'<' && text[stop] != u'>')
                ++stop;
            if (stop < size && text[stop] == u'>')
                end = stop + 1;
        }
        if (end < 0) {
            slash = at < size && text[at] == u'/';
            const qsizetype close = spaceEnd(at + (slash ? 1 : 0));
            if (close < size && text[close] == u'>')
                end = close + 1;
        }
        if (end < 0)
            continue;
        XMLTagToken token;
        token.name = text.sliced(nameStart, nameEnd - nameStart).toString().toLower();
        token.range = { open, end - open };
        token.closing = closing;
        token.selfClosing = slash
            || (mode == AppMode::html
                && std::find(htmlVoidElements.begin(), htmlVoidElements.end(), token.name)
                    != htmlVoidElements.end());
        tokens.push_back(std::move(token));
        open = end - 1;
    }
    return tokens;
}

std::optional<SourceMateMatch> xmlTagMate(QStringView text, qsizetype caret, AppMode mode)
{
    if (mode != AppMode::xml && mode != AppMode::html && mode != AppMode::svg)
        return std::nullopt;
    const std::vector<XMLTagToken> tokens = xmlTagTokens(text, mode);
    const auto anchor
        = anchorIndex(tokens, caret, [](const XMLTagToken& token) { return token.range.location; });
    if (!anchor || tokens[*anchor].selfClosing)
        return std::nullopt;
    const XMLTagToken& opening = tokens[*anchor];
    const auto counts
        = [&](const XMLTagToken& token) { return token.name == opening.name && !token.selfClosing; };
    int depth = 0;
    if (!opening.closing) {
        for (std::size_t i = *anchor; i < tokens.size(); ++i) {
            if (!counts(tokens[i]))
                continue;
            depth += tokens[i].closing ? -1 : 1;
            if (depth == 0)
                return pair(opening.range, tokens[i].range);
        }
    } else {
        for (std::size_t i = *anchor + 1; i-- > 0;) {
            if (!counts(tokens[i]))
                continue;
            depth += tokens[i].closing ? 1 : -1;
            if (depth == 0)
                return pair(tokens[i].range, opening.range);
        }
    }
    return std::nullopt;
}

std::optional<SourceMateMatch> markdownSectionMate(QStringView text, qsizetype caret, AppMode mode)
{
    if (mode != AppMode::markdown)
        return std::nullopt;
    // "(?m)^(#{1,6})[blank]+.*$" read by hand: one to six "#" opening a line, then a blank, to the
    // line's end. A pattern tried at each line start paid the engine's setup once per line. The
    // walk stops at the section's end.
    const std::u16string_view all = units(text);
    std::optional<SourceRange> anchor;
    std::int64_t anchorLevel = 0;
    for (std::int64_t start = 0; start < std::ssize(all);) {
        std::int64_t hashes = start;
        while (
            hashes < std::ssize(all) && hashes - start < 7 && all[static_cast<std::size_t>(hashes)] == u'#')
            ++hashes;
        const std::int64_t level = hashes - start;
        std::int64_t end = hashes;
        while (end < std::ssize(all) && !LineBreaks::isNewline(all[static_cast<std::size_t>(end)]))
            ++end;
        if (level >= 1 && level <= 6 && blanksEnd(all, hashes) > hashes) {
            if (start <= caret) {
                anchor = SourceRange { static_cast<qsizetype>(start), static_cast<qsizetype>(end - start) };
                anchorLevel = level;
            } else if (!anchor) {
                return std::nullopt;
            } else if (level <= anchorLevel) {
                return section(*anchor, static_cast<qsizetype>(start));
            }
        }
        // "^" holds after every newline unit, CR LF pairs included.
        start = end + 1;
    }
    if (!anchor)
        return std::nullopt;
    return section(*anchor, text.size());
}

std::optional<SourceMateMatch> mermaidMate(QStringView text, qsizetype caret, AppMode mode)
{
    if (mode != AppMode::mermaid)
        return std::nullopt;
    const std::vector<SourceRange> lines
        = lineMatches(u"(?m)^" + blank + u"*(subgraph\\b.*|end)" + blank + u"*$", text,
            [](std::u16string_view all, std::int64_t at) {
                const char16_t first = afterBlanks(all, at);
                return first == u's' || first == u'e';
            });
    const auto anchor = anchorIndex(lines, caret, [](const SourceRange& range) { return range.location; });
    if (!anchor)
        return std::nullopt;
    const auto trimmed = [&](std::size_t i) {
        QStringView line = text.sliced(lines[i].location, lines[i].length);
        while (!line.isEmpty() && (line.front() == u' ' || line.front() == u'\t'))
            line = line.sliced(1);
        while (!line.isEmpty() && (line.back() == u' ' || line.back() == u'\t'))
            line.chop(1);
        return line;
    };
    const auto opens = [&](std::size_t i) { return trimmed(i).startsWith(u"subgraph"); };
    const auto closes = [&](std::size_t i) { return trimmed(i) == u"end"; };
    int depth = 0;
    if (opens(*anchor)) {
        for (std::size_t i = *anchor; i < lines.size(); ++i) {
            depth += opens(i) ? 1 : closes(i) ? -1 : 0;
            if (closes(i) && depth == 0)
                return pair(lines[*anchor], lines[i]);
        }
    } else {
        for (std::size_t i = *anchor + 1; i-- > 0;) {
            depth += closes(i) ? 1 : opens(i) ? -1 : 0;
            if (opens(i) && depth == 0)
                return pair(lines[i], lines[*anchor]);
        }
    }
    return std::nullopt;
}

std::optional<SourceMateMatch> settingsSectionMate(QStringView text, qsizetype caret, AppMode mode)
{
    std::u16string pattern;
    if (mode == AppMode::yaml)
        pattern = u"(?m)^\\S[^:\\n]*:" + blank + u"*$";
    else if (mode == AppMode::toml || mode == AppMode::ini)
        pattern = u"(?m)^" + blank + u"*\\[[^\\]\\n]+\\]" + blank + u"*$";
    else
        return std::nullopt;
    // A head's class runs over carriage returns and other line ends up to its closing unit, so a
    // try from each of many such lines would read to the same far unit again: the heads are found
    // here with one pass, and the pattern runs only where one starts.
    const char16_t closing = mode == AppMode::yaml ? u':' : u']';
    NextOf stops(units(text), closing);
    std::int64_t judgedStop = -1;
    bool judged = false;
    const std::vector<SourceRange> heads
        = lineMatches(pattern, text, [&](std::u16string_view all, std::int64_t at) {
              const std::int64_t open = mode == AppMode::yaml ? at : blanksEnd(all, at);
              if (mode == AppMode::yaml
                      ? QChar::isSpace(all[static_cast<std::size_t>(at)])
                      : open == std::ssize(all) || all[static_cast<std::size_t>(open)] != u'[')
                  return false;
              const std::int64_t stop = stops(open + 1);
              if (stop == std::ssize(all) || all[static_cast<std::size_t>(stop)] != closing
                  || (mode != AppMode::yaml && stop == open + 1))
                  return false;
              if (stop != judgedStop) {
                  judgedStop = stop;
                  judged = blanksToLineEnd(all, stop + 1);
              }
              return judged;
          });
    const auto anchor = anchorIndex(heads, caret, [](const SourceRange& range) { return range.location; });
    if (!anchor)
        return std::nullopt;
    const qsizetype end = *anchor + 1 < heads.size() ? heads[*anchor + 1].location : text.size();
    return section(heads[*anchor], end);
}

std::optional<SourceMateMatch> structureMate(QStringView text, qsizetype caret, AppMode mode)
{
    for (const auto rule : { xmlTagMate, markdownSectionMate, mermaidMate, settingsSectionMate })
        if (std::optional<SourceMateMatch> match = rule(text, caret, mode))
            return match;
    return std::nullopt;
}

} // namespace Quorvane::StructureMates

namespace Quorvane {

XMLTagIndex::XMLTagIndex(QStringView text, AppMode mode)
{
    if (mode != AppMode::xml && mode != AppMode::html && mode != AppMode::svg)
        return;
    std::vector<XMLTagToken> tokens = StructureMates::xmlTagTokens(text, mode);
    tags_.reserve(tokens.size());
    // A closing tag pairs with the latest unpaired opening tag of its name: what the depth count
    // from either end finds.
    std::unordered_map<QString, std::vector<std::int64_t>> open;
    for (XMLTagToken& token : tokens) {
        tags_.push_back({ token.range, -1, token.closing });
        if (token.selfClosing)
            continue;
        const auto at = static_cast<std::int64_t>(tags_.size() - 1);
        std::vector<std::int64_t>& unpaired = open[std::move(token.name)];
        if (!token.closing) {
            unpaired.push_back(at);
        } else if (!unpaired.empty()) {
            tags_[static_cast<std::size_t>(unpaired.back())].partner = at;
            tags_.back().partner = unpaired.back();
            unpaired.pop_back();
        }
    }
}

std::optional<SourceMateMatch> XMLTagIndex::mate(qsizetype caret) const
{
    const auto anchor
        = StructureMates::anchorIndex(tags_, caret, [](const Tag& tag) { return tag.range.location; });
    if (!anchor || tags_[*anchor].partner < 0)
        return std::nullopt;
    const Tag& tag = tags_[*anchor];
    const Tag& partner = tags_[static_cast<std::size_t>(tag.partner)];
    return tag.closing ? StructureMates::pair(partner.range, tag.range)
                       : StructureMates::pair(tag.range, partner.range);
}

} // namespace Quorvane
