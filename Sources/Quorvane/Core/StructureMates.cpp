/*
 * Finds the structure the caret stands in and the two ends that belong together: a pair of tags, a
 * Markdown heading and its section, a Mermaid subgraph and its end, or a settings section. Each
 * rule scans the whole text with a pattern, takes the last candidate that starts at or before the
 * caret as its anchor, and searches from there. Nothing is kept between calls, and a rule that
 * finds no partner returns nullopt.
 */
#include "Quorvane/Core/StructureMates.h"

#include "Platform/Regex.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace Quorvane::StructureMates {

namespace {

// White space that is not a line break: the line-edge patterns must not run into the next line.
const std::u16string blank = u"[^\\S\\r\\n\\x{85}\\x{2028}\\x{2029}]";

std::u16string_view units(QStringView text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

std::vector<Platform::Regex::Match> matches(std::u16string_view pattern, QStringView text)
{
    // A std::exception from compiling or matching counts as no matches, so the rules then find no
    // anchor and return nullopt.
    try {
        return Platform::Regex(pattern).allMatches(units(text));
    } catch (const std::exception&) {
        return {};
    }
}

SourceRange rangeOf(const Platform::Regex::Range& range)
{
    return {static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length)};
}

// The last of the ranges, in text order, that starts at or before the caret.
template <typename Item, typename Start>
std::optional<std::size_t> anchorIndex(const std::vector<Item>& items, qsizetype caret, Start start)
{
    // The search needs the items sorted by start. With starts 0, 10 and 25 and a caret at 12, it
    // stops at the third item, and the result is index 1.
    const auto after = std::partition_point(items.begin(), items.end(),
                                            [&](const Item& item) { return start(item) <= caret; });
    if (after == items.begin())
        return std::nullopt;
    return static_cast<std::size_t>(after - items.begin() - 1);
}

SourceMateMatch pair(SourceRange open, SourceRange close)
{
    return {open, close, {open.location, close.end() - open.location}};
}

// A head and its section: the head, an empty range at the section's end, and the whole stretch.
std::optional<SourceMateMatch> section(SourceRange head, qsizetype end)
{
    // A head that reaches the end has no section, as with a heading on the last line without a
    // line break.
    if (head.end() >= end)
        return std::nullopt;
    return SourceMateMatch{head, {end, 0}, {head.location, end - head.location}};
}

// In HTML these have no closing tag, so they must not open a level. They are in lower case because
// the tokens' names are lowered before the lookup.
constexpr std::array<QStringView, 14> htmlVoidElements{u"area", u"base", u"br", u"col", u"embed", u"hr", u"img",
                                                        u"input", u"link", u"meta", u"param", u"source", u"track",
                                                        u"wbr"};

} // namespace

std::optional<SourceMateMatch> xmlTagMate(QStringView text, qsizetype caret, AppMode mode)
{
    if (mode != AppMode::xml && mode != AppMode::html && mode != AppMode::svg)
        return std::nullopt;
    std::vector<XMLTagToken> tokens;
    for (const Platform::Regex::Match& match :
         matches(u"<\\s*(/)?\\s*([A-Za-z][\\w:.-]*)(?:\\s[^<>]*)?(/?)\\s*>", text)) {
        XMLTagToken token;
        const SourceRange name = rangeOf(match.groups[1]);
        token.name = text.sliced(name.location, name.length).toString().toLower();
        token.range = rangeOf(match.range);
        token.closing = match.groups[0].location >= 0;
        token.selfClosing = match.groups[2].length > 0
            || (mode == AppMode::html
                && std::find(htmlVoidElements.begin(), htmlVoidElements.end(), token.name) != htmlVoidElements.end());
        tokens.push_back(std::move(token));
    }
    const auto anchor = anchorIndex(tokens, caret, [](const XMLTagToken& token) { return token.range.location; });
    if (!anchor || tokens[*anchor].selfClosing)
        return std::nullopt;
    const XMLTagToken& opening = tokens[*anchor];
    // Only tags of the anchor's name move the depth, so an unclosed tag of another name between
    // the two does no harm.
    const auto counts = [&](const XMLTagToken& token) { return token.name == opening.name && !token.selfClosing; };
    int depth = 0;
    if (!opening.closing) {
        // The walk starts at the anchor itself, which makes the depth 1. Open, open, close, close
        // gives 1, 2, 1, 0, so the fourth tag is the mate.
        for (std::size_t i = *anchor; i < tokens.size(); ++i) {
            if (!counts(tokens[i]))
                continue;
            depth += tokens[i].closing ? -1 : 1;
            if (depth == 0)
                return pair(opening.range, tokens[i].range);
        }
    } else {
        // Backwards the signs swap. The index is unsigned, so it is tested before it is lowered,
        // and the loop still reaches item 0.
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
    const auto headings = matches(u"(?m)^(#{1,6})" + blank + u"+.*$", text);
    const auto anchor = anchorIndex(headings, caret, [](const auto& match) { return match.range.location; });
    if (!anchor)
        return std::nullopt;
    const std::int64_t level = headings[*anchor].groups[0].length;
    // Without a later heading of the same or a higher rank, the section runs to the end of the
    // text. Fewer # signs mean a higher rank: under ## B, a # C ends the section and a ### D stays
    // inside.
    qsizetype end = text.size();
    for (std::size_t i = *anchor + 1; i < headings.size(); ++i)
        if (headings[i].groups[0].length <= level) {
            end = static_cast<qsizetype>(headings[i].range.location);
            break;
        }
    return section(rangeOf(headings[*anchor].range), end);
}

std::optional<SourceMateMatch> mermaidMate(QStringView text, qsizetype caret, AppMode mode)
{
    if (mode != AppMode::mermaid)
        return std::nullopt;
    const auto lines = matches(u"(?m)^" + blank + u"*(subgraph\\b.*|end)" + blank + u"*$", text);
    const auto anchor = anchorIndex(lines, caret, [](const auto& match) { return match.range.location; });
    if (!anchor)
        return std::nullopt;
    // A match covers the whole line with its indentation, so the keyword is compared without it;
    // the ranges returned keep the full lines.
    const auto trimmed = [&](std::size_t i) {
        QStringView line = text.sliced(static_cast<qsizetype>(lines[i].range.location),
                                       static_cast<qsizetype>(lines[i].range.length));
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
            // Depth 0 counts only at an end line. The lines subgraph, subgraph, end, end give 1,
            // 2, 1, 0, and the last one is the mate.
            if (closes(i) && depth == 0)
                return pair(rangeOf(lines[*anchor].range), rangeOf(lines[i].range));
        }
    } else {
        for (std::size_t i = *anchor + 1; i-- > 0;) {
            depth += closes(i) ? 1 : opens(i) ? -1 : 0;
            if (opens(i) && depth == 0)
                return pair(rangeOf(lines[i].range), rangeOf(lines[*anchor].range));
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
    const auto heads = matches(pattern, text);
    const auto anchor = anchorIndex(heads, caret, [](const auto& match) { return match.range.location; });
    if (!anchor)
        return std::nullopt;
    // Settings heads have no ranks: the next one ends the section, so in TOML [a.b] ends [a].
    const qsizetype end =
        *anchor + 1 < heads.size() ? static_cast<qsizetype>(heads[*anchor + 1].range.location) : text.size();
    return section(rangeOf(heads[*anchor].range), end);
}

std::optional<SourceMateMatch> structureMate(QStringView text, qsizetype caret, AppMode mode)
{
    // Each rule accepts only its own modes and no mode belongs to two, so the order does not
    // change the result. A mode that none accepts yields nullopt.
    for (const auto rule : {xmlTagMate, markdownSectionMate, mermaidMate, settingsSectionMate})
        if (std::optional<SourceMateMatch> match = rule(text, caret, mode))
            return match;
    return std::nullopt;
}

} // namespace Quorvane::StructureMates
