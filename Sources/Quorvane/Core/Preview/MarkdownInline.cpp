#include "Quorvane/Core/Preview/MarkdownRendererDetail.h"

#include "Quorvane/Core/Preview/MarkupEscaping.h"

#include "Platform/Regex.h"

#include <QHash>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <array>
#include <string_view>

// Inline passes: raw SVG set aside, the text escaped, then a fixed pipeline of regular-expression passes.
namespace Quorvane::MarkdownRenderer {

using namespace Qt::StringLiterals;

using detail::escapedWithBreaks;
using detail::renderInlineWithBreaks;
using detail::startsWithLowercased;
using detail::unescaped;
using detail::utf16;

namespace {

QStringView slice(QStringView text, const Platform::Regex::Range& range)
{
    return text.sliced(static_cast<qsizetype>(range.location), static_cast<qsizetype>(range.length));
}

QString concat(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (const QStringView part : parts)
        size += part.size();
    QString out;
    out.reserve(size);
    for (const QStringView part : parts)
        out += part;
    return out;
}

// A link or image target that a browser would run as script: browsers drop leading control
// characters and blanks and read the scheme in any case.
bool isScriptTarget(QStringView target)
{
    qsizetype start = 0;
    while (start < target.size() && target[start].unicode() <= 0x20)
        ++start;
    return startsWithLowercased(target.sliced(start), u"javascript:");
}

// A set-aside SVG element's stand-in: private-use marks around its position and a number drawn
// for this call, so that no text of the source can pose as one.
constexpr QChar tokenStart(0xE000);
constexpr QChar tokenEnd(0xE001);

struct InlinePass {
    Platform::Regex regex;
    QStringView needs; // the pass cannot match a text without this
};

const Platform::Regex& svgStartTag()
{
    static const Platform::Regex regex(std::u16string_view(u"<svg\\b"), Platform::Regex::caseInsensitive);
    return regex;
}

const Platform::Regex& svgEndTag()
{
    static const Platform::Regex regex(std::u16string_view(u"</svg>"), Platform::Regex::caseInsensitive);
    return regex;
}

// The patterns are compiled once; each pass is skipped when its text lacks what it needs.
const std::array<InlinePass, 10>& inlinePasses()
{
    static const std::array<InlinePass, 10> passes { {
        { Platform::Regex(std::u16string_view(u"`([^`]+)`")), u"`" },
        { Platform::Regex(std::u16string_view(u"~~([^~\\n]+)~~")), u"~~" },
        { Platform::Regex(std::u16string_view(u"\\*\\*([^*]+)\\*\\*")), u"**" },
        { Platform::Regex(std::u16string_view(u"__([^_]+)__")), u"__" },
        { Platform::Regex(std::u16string_view(u"(?<![*A-Za-z0-9])\\*([^*\\n]+)\\*(?![*A-Za-z0-9])")), u"*" },
        { Platform::Regex(std::u16string_view(u"(?<![_A-Za-z0-9])_([^_\\n]+)_(?![_A-Za-z0-9])")), u"_" },
        { Platform::Regex(std::u16string_view(u"!\\[([^\\]]*)\\]\\(([^)\\s]+)\\)")), u"](" },
        { Platform::Regex(std::u16string_view(u"\\[([^\\]]+)\\]\\(([^)\\s]+)\\)")), u"](" },
        // An address ends before a blank, a quote, an angle bracket (as the escaped text spells
        // them) or a set-aside SVG element.
        { Platform::Regex(
              std::u16string_view(u"(?<![\"'=])(https?://(?:(?!&quot;|&lt;|&gt;)[^\\s<>\"'\uE000])+)")),
            u"http" },
        { Platform::Regex(std::u16string_view(u"\\[\\^([^\\]\\s]+)\\]")), u"[^" },
    } };
    return passes;
}

// What a pass may match: the text with every character of the attribute values of the tags made
// so far masked, so that no match starts, ends or runs inside one. The escaped text holds no
// angle bracket or double quote of its own: each in the HTML belongs to a tag a pass made, and
// no attribute value holds one (see `attributeValue`).
QString maskedAttributeValues(const QString& html)
{
    if (!html.contains(u"=\""))
        return html;
    QString masked = html;
    bool inTag = false;
    bool inValue = false;
    for (QChar& unit : masked) {
        if (inValue) {
            if (unit == u'"')
                inValue = false;
            else
                unit = QChar(0xFFFC);
        } else if (unit == u'<') {
            inTag = true;
        } else if (unit == u'>') {
            inTag = false;
        } else if (inTag && unit == u'"') {
            inValue = true;
        }
    }
    return masked;
}

// A capture written into an attribute value: it may span tags an earlier pass made, which read
// the same there as text but must not end the value or the tag.
QString attributeValue(QStringView capture)
{
    QString out;
    out.reserve(capture.size());
    for (const QChar unit : capture) {
        switch (unit.unicode()) {
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            out += unit;
            break;
        }
    }
    return out;
}

template <typename Replace>
QString applyMatches(const QString& text, const std::vector<Platform::Regex::Match>& matches, Replace replace)
{
    if (matches.empty())
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype copied = 0;
    const QStringView view(text);
    for (const Platform::Regex::Match& match : matches) {
        const auto location = static_cast<qsizetype>(match.range.location);
        const auto end = location + static_cast<qsizetype>(match.range.length);
        const QStringView capture1 = match.groups.size() > 0 && match.groups[0].location >= 0
            ? slice(view, match.groups[0])
            : QStringView();
        const QStringView capture2 = match.groups.size() > 1 && match.groups[1].location >= 0
            ? slice(view, match.groups[1])
            : QStringView();
        out += view.sliced(copied, location - copied);
        if (const std::optional<QString> replacement = replace(capture1, capture2))
            out += *replacement;
        else
            out += view.sliced(location, end - location);
        copied = end;
    }
    out += view.sliced(copied);
    return out;
}

template <typename Replace>
QString applyPass(const QString& text, const Platform::Regex& regex, Replace replace)
{
    return applyMatches(text, regex.allMatches(utf16(maskedAttributeValues(text))), replace);
}

// The inline passes as scanners: each finds, left to right and without overlap, exactly the matches
// its pattern in `inlinePasses` finds, in time linear in the text. A pattern engine tries every
// start again and rescans what follows it, so a run of openers without a closer costs the square
// of its length; these scanners skip every start that must fail the way the one before it did.
using Match = Platform::Regex::Match;

Match spanMatch(qsizetype start, qsizetype end, qsizetype capture1Start, qsizetype capture1End,
    qsizetype capture2Start = -1, qsizetype capture2End = -1)
{
    Match match;
    match.range = { start, end - start };
    match.groups.push_back({ capture1Start, capture1End - capture1Start });
    if (capture2Start >= 0)
        match.groups.push_back({ capture2Start, capture2End - capture2Start });
    return match;
}

// What the patterns' "\s" matches, read from the pattern engine once, so the two agree.
const std::vector<bool>& patternSpaceTable()
{
    static const std::vector<bool> table = [] {
        std::u16string units(0x10000, u'a');
        for (std::size_t unit = 0; unit < units.size(); ++unit) {
            if (unit < 0xD800 || unit > 0xDFFF)
                units[unit] = static_cast<char16_t>(unit);
        }
        std::vector<bool> spaces(units.size(), false);
        Platform::Regex(std::u16string_view(u"\\s")).visitMatches(units, [&spaces](const auto& range) {
            spaces[static_cast<std::size_t>(range.location)] = true;
        });
        return spaces;
    }();
    return table;
}

bool isPatternSpace(QChar unit)
{
    return patternSpaceTable()[unit.unicode()];
}

bool isAsciiAlphanumeric(QChar unit)
{
    const char16_t c = unit.unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Backtick, a run without backticks, backtick.
std::vector<Match> codeSpans(QStringView text)
{
    std::vector<Match> matches;
    for (qsizetype open = text.indexOf(u'`'); open >= 0;) {
        const qsizetype close = text.indexOf(u'`', open + 1);
        if (close < 0)
            break;
        if (close == open + 1) {
            open = close;
            continue;
        }
        matches.push_back(spanMatch(open, close + 1, open + 1, close));
        open = text.indexOf(u'`', close + 1);
    }
    return matches;
}

// Two marks, a run without the mark (and without a line feed when `withinLine`), two marks.
std::vector<Match> doubledMarkSpans(QStringView text, QChar mark, bool withinLine)
{
    const QString pair(2, mark);
    std::vector<Match> matches;
    for (qsizetype open = text.indexOf(pair); open >= 0;) {
        qsizetype end = open + 2;
        while (end < text.size() && text[end] != mark && !(withinLine && text[end] == u'\n'))
            ++end;
        if (end > open + 2 && end + 1 < text.size() && text[end] == mark && text[end + 1] == mark) {
            matches.push_back(spanMatch(open, end + 2, open + 2, end));
            open = text.indexOf(pair, end + 2);
        } else {
            open = text.indexOf(pair, open + 1);
        }
    }
    return matches;
}

// One mark, a run without the mark or a line feed, one mark; no mark, ASCII letter or digit right
// before or after.
std::vector<Match> singleMarkSpans(QStringView text, QChar mark)
{
    const auto guarded = [&](qsizetype at) {
        return at >= 0 && at < text.size() && (text[at] == mark || isAsciiAlphanumeric(text[at]));
    };
    std::vector<Match> matches;
    for (qsizetype open = text.indexOf(mark); open >= 0;) {
        if (guarded(open - 1)) {
            open = text.indexOf(mark, open + 1);
            continue;
        }
        qsizetype end = open + 1;
        while (end < text.size() && text[end] != mark && text[end] != u'\n')
            ++end;
        if (end > open + 1 && end < text.size() && text[end] == mark && !guarded(end + 1)) {
            matches.push_back(spanMatch(open, end + 1, open + 1, end));
            open = text.indexOf(mark, end + 1);
        } else {
            open = text.indexOf(mark, open + 1);
        }
    }
    return matches;
}

// The first position at or after `from` that holds a unit `stops`; the end of the text when none.
// Asked with a rising `from`, it scans each unit once.
template <typename Stops> class NextStop {
public:
    NextStop(QStringView text, Stops stops)
        : text_(text)
        , stops_(stops)
    {
    }

    qsizetype operator()(qsizetype from)
    {
        if (from >= scannedFrom_ && from <= found_)
            return found_;
        qsizetype at = from;
        while (at < text_.size() && !stops_(text_[at]))
            ++at;
        scannedFrom_ = from;
        found_ = at;
        return at;
    }

private:
    QStringView text_;
    Stops stops_;
    qsizetype scannedFrom_ = -1;
    qsizetype found_ = -1;
};

// "[label](target)" or, with `image`, "![alt](target)": the label a run without "]" (empty only
// for an image), the target a run without ")" or white space.
std::vector<Match> bracketLinkSpans(QStringView text, bool image)
{
    NextStop closeBracket(text, [](QChar unit) { return unit == u']'; });
    NextStop targetEnd(text, [](QChar unit) { return unit == u')' || isPatternSpace(unit); });
    const QStringView opener = image ? QStringView(u"![") : QStringView(u"[");
    std::vector<Match> matches;
    for (qsizetype open = text.indexOf(opener); open >= 0;) {
        const qsizetype labelStart = open + opener.size();
        const qsizetype close = closeBracket(labelStart);
        if (close == text.size())
            break; // no later opener has a closing bracket either
        if (!image && close == labelStart) {
            open = text.indexOf(opener, open + 1);
            continue;
        }
        if (close + 1 < text.size() && text[close + 1] == u'(') {
            const qsizetype target = close + 2;
            const qsizetype end = targetEnd(target);
            if (end > target && end < text.size() && text[end] == u')') {
                matches.push_back(spanMatch(open, end + 1, labelStart, close, target, end));
                open = text.indexOf(opener, end + 1);
                continue;
            }
        }
        // Every opener before this closing bracket has the same label end and fails the same way.
        open = text.indexOf(opener, close + 1);
    }
    return matches;
}

// "[^label]", the label a run without "]" or white space.
std::vector<Match> footnoteReferenceSpans(QStringView text)
{
    std::vector<Match> matches;
    for (qsizetype open = text.indexOf(u"[^"); open >= 0;) {
        qsizetype end = open + 2;
        while (end < text.size() && text[end] != u']' && !isPatternSpace(text[end]))
            ++end;
        if (end > open + 2 && end < text.size() && text[end] == u']') {
            matches.push_back(spanMatch(open, end + 1, open + 2, end));
            open = text.indexOf(u"[^", end + 1);
        } else {
            // Every opener inside the run stops where this one did.
            open = text.indexOf(u"[^", std::max(end, open + 1));
        }
    }
    return matches;
}

bool endsAddress(QStringView text, qsizetype at)
{
    const QChar unit = text[at];
    if (isPatternSpace(unit) || unit == u'<' || unit == u'>' || unit == u'"' || unit == u'\''
        || unit == tokenStart)
        return true;
    if (unit != u'&')
        return false;
    const QStringView rest = text.sliced(at);
    return rest.startsWith(u"&quot;") || rest.startsWith(u"&lt;") || rest.startsWith(u"&gt;");
}

// "http://" or "https://" not right after a quote or "=", and the address's characters after it.
std::vector<Match> bareAddressSpans(QStringView text)
{
    std::vector<Match> matches;
    for (qsizetype start = text.indexOf(u"http"); start >= 0;) {
        const QChar before = start > 0 ? text[start - 1] : QChar();
        qsizetype scheme = start + 4;
        if (scheme < text.size() && text[scheme] == u's')
            ++scheme;
        if (before == u'"' || before == u'\'' || before == u'=' || !text.sliced(scheme).startsWith(u"://")) {
            start = text.indexOf(u"http", start + 1);
            continue;
        }
        const qsizetype rest = scheme + 3;
        qsizetype end = rest;
        while (end < text.size() && !endsAddress(text, end))
            ++end;
        if (end > rest) {
            matches.push_back(spanMatch(start, end, start, end));
            start = text.indexOf(u"http", end);
        } else {
            start = text.indexOf(u"http", start + 1);
        }
    }
    return matches;
}

std::vector<Match> scannedMatches(std::size_t pass, QStringView text)
{
    switch (pass) {
    case 0:
        return codeSpans(text);
    case 1:
        return doubledMarkSpans(text, u'~', true);
    case 2:
        return doubledMarkSpans(text, u'*', false);
    case 3:
        return doubledMarkSpans(text, u'_', false);
    case 4:
        return singleMarkSpans(text, u'*');
    case 5:
        return singleMarkSpans(text, u'_');
    case 6:
        return bracketLinkSpans(text, true);
    case 7:
        return bracketLinkSpans(text, false);
    case 8:
        return bareAddressSpans(text);
    default:
        return footnoteReferenceSpans(text);
    }
}

std::optional<QString> wrap(QStringView open, QStringView capture, QStringView close)
{
    return concat({ open, capture, close });
}

QString drawnNonce()
{
    QString nonce;
    for (int word = 0; word < 4; ++word)
        nonce += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return nonce;
}

struct SVGSetAside {
    RawSVGPlaceholders placeholders;
    std::vector<std::pair<qsizetype, qsizetype>> replaced; // start and end in the original text
};

SVGSetAside setAsideRawSVG(QStringView text)
{
    SVGSetAside result;
    if (!text.contains(u'<')) {
        result.placeholders.text = text.toString();
        return result;
    }
    // Each start tag with the first end tag after it, as the shortest match from a start tag
    // gives. Once a start tag has no end tag after it, no later one has either, so the search
    // stops there and never rescans the rest of the text.
    struct Found {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Found> found;
    const std::u16string_view units = utf16(text);
    std::int64_t from = 0;
    while (const std::optional<Platform::Regex::Match> start = svgStartTag().firstMatch(units, from)) {
        const std::optional<Platform::Regex::Match> end
            = svgEndTag().firstMatch(units, start->range.location + start->range.length);
        if (!end)
            break;
        from = end->range.location + end->range.length;
        found.push_back({ static_cast<qsizetype>(start->range.location), static_cast<qsizetype>(from) });
    }
    QString out;
    QString nonce;
    qsizetype copied = 0;
    for (std::size_t index = 0; index < found.size(); ++index) {
        const QStringView element = text.sliced(found[index].start, found[index].end - found[index].start);
        const std::optional<QString> safe = sanitizedRawSVG(element);
        if (!safe)
            continue;
        if (nonce.isEmpty())
            nonce = drawnNonce();
        QString token = tokenStart + u"svg"_s + QString::number(index) + u'-' + nonce + tokenEnd;
        out += text.sliced(copied, found[index].start - copied);
        out += token;
        copied = found[index].end;
        result.placeholders.svgs.emplace_back(std::move(token), *safe);
        result.replaced.emplace_back(found[index].start, found[index].end);
    }
    out += text.sliced(copied);
    result.placeholders.text = std::move(out);
    return result;
}

// The elements the passes make that have an end tag.
constexpr std::array<std::u16string_view, 6> pairedElements { u"code", u"del", u"strong", u"em", u"a",
    u"sup" };

// Which of `pairedElements` the tag names, read after its "<" or "</"; -1 for a void element.
int pairedElement(QStringView afterBracket)
{
    qsizetype length = 0;
    while (length < afterBracket.size() && afterBracket[length] != u' ' && afterBracket[length] != u'>')
        ++length;
    const QStringView name = afterBracket.first(length);
    for (std::size_t index = 0; index < pairedElements.size(); ++index) {
        if (name == QStringView(pairedElements[index].data(), std::ssize(pairedElements[index])))
            return static_cast<int>(index);
    }
    return -1;
}

// The HTML without the elements that hold nothing at all. A pass's capture may be nothing but tags
// of earlier passes ("*_*_" runs wrap each "</em>" in emphasis of its own): such an element shows
// nothing, and a few hundred KB of marks made hundreds of thousands of them for the web engine to
// lay out. An end tag closes the last open element of its name, as the engine reads it; an element
// goes when nothing is left between its tags. One pass; every "<" here starts a tag a pass made.
QString withoutEmptyElements(const QString& html)
{
    // The innermost empty element has its end tag right after its start tag.
    if (!html.contains(u"></"))
        return html;
    struct StartTag {
        qsizetype at;
        qsizetype end;
    };
    std::array<std::vector<StartTag>, pairedElements.size()> open;
    const QStringView view(html);
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    for (qsizetype start = html.indexOf(u'<'); start >= 0; start = html.indexOf(u'<', copied)) {
        const qsizetype end = html.indexOf(u'>', start) + 1;
        if (end == 0)
            break;
        out += view.sliced(copied, start - copied);
        copied = end;
        const QStringView tag = view.sliced(start, end - start);
        const bool closing = tag.startsWith(u"</");
        const int element = pairedElement(tag.sliced(closing ? 2 : 1));
        if (element >= 0 && !closing) {
            open[static_cast<std::size_t>(element)].push_back({ out.size(), out.size() + tag.size() });
        } else if (element >= 0 && !open[static_cast<std::size_t>(element)].empty()) {
            const StartTag opened = open[static_cast<std::size_t>(element)].back();
            open[static_cast<std::size_t>(element)].pop_back();
            if (opened.end == out.size()) {
                out.truncate(opened.at);
                continue;
            }
        }
        out += tag;
    }
    out += view.sliced(copied);
    return out;
}

// Each stand-in in the text of the HTML becomes its SVG element, once; one that a pass carried
// into a tag (an image's source or alt text, a link's target) becomes the element's source as
// escaped text. Text that only looks like a stand-in stays as it is.
QString putBackRawSVG(const QString& html, const std::vector<std::pair<QString, QString>>& svgs)
{
    if (svgs.empty())
        return html;
    QHash<QStringView, std::size_t> byToken;
    qsizetype longest = 0;
    for (std::size_t index = 0; index < svgs.size(); ++index) {
        byToken.insert(QStringView(svgs[index].first), index);
        longest = std::max(longest, svgs[index].first.size());
    }
    std::vector<bool> placed(svgs.size(), false);
    QString out;
    out.reserve(html.size() + html.size() / 2);
    bool inTag = false;
    qsizetype copied = 0;
    for (qsizetype at = 0; at < html.size(); ++at) {
        const QChar unit = html[at];
        if (unit == u'<') {
            inTag = true;
        } else if (unit == u'>') {
            inTag = false;
        } else if (unit == tokenStart) {
            const qsizetype close
                = QStringView(html).first(std::min(html.size(), at + longest)).indexOf(tokenEnd, at);
            if (close < 0)
                continue;
            const auto known = byToken.constFind(QStringView(html).sliced(at, close + 1 - at));
            if (known == byToken.constEnd())
                continue;
            out += QStringView(html).sliced(copied, at - copied);
            const QString& svg = svgs[*known].second;
            if (inTag || placed[*known]) {
                appendEscapedMarkup(out, svg);
            } else {
                // Its own box, which nothing it draws or links leaves (the page's rules).
                out += u"<span class=\"markdown-svg\">";
                out += svg;
                out += u"</span>";
                placed[*known] = true;
            }
            at = close;
            copied = close + 1;
        }
    }
    out += QStringView(html).sliced(copied);
    return out;
}

} // namespace

namespace detail {

QString renderInlineWithBreaks(
    QStringView text, const FootnoteNumbers& footnoteNumbers, const std::vector<bool>& hardBreaks)
{
    return renderInlineWith(text, footnoteNumbers, hardBreaks, InlineMatching::scanners);
}

QString renderInlineWith(QStringView text, const FootnoteNumbers& footnoteNumbers,
    const std::vector<bool>& hardBreaks, InlineMatching matching)
{
    SVGSetAside setAside = setAsideRawSVG(text);
    std::vector<bool> breaks;
    if (!hardBreaks.empty()) {
        // Line feeds swallowed by a set-aside SVG element take their break marks with them.
        std::size_t line = 0;
        std::size_t range = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'\n')
                continue;
            while (range < setAside.replaced.size() && setAside.replaced[range].second <= i)
                ++range;
            const bool inside = range < setAside.replaced.size() && setAside.replaced[range].first <= i;
            if (!inside)
                breaks.push_back(line < hardBreaks.size() && hardBreaks[line]);
            ++line;
        }
        breaks.push_back(!hardBreaks.empty() && hardBreaks.back());
    }
    QString html = escapedWithBreaks(setAside.placeholders.text, breaks);

    const auto& passes = inlinePasses();
    const auto run = [&](std::size_t pass, auto replace) {
        if (!html.contains(passes[pass].needs))
            return;
        if (matching == InlineMatching::patterns)
            html = applyPass(html, passes[pass].regex, replace);
        else
            html = applyMatches(html, scannedMatches(pass, maskedAttributeValues(html)), replace);
    };
    run(0, [](QStringView inner, QStringView) { return wrap(u"<code>", inner, u"</code>"); });
    run(1, [](QStringView inner, QStringView) { return wrap(u"<del>", inner, u"</del>"); });
    run(2, [](QStringView inner, QStringView) { return wrap(u"<strong>", inner, u"</strong>"); });
    run(3, [](QStringView inner, QStringView) { return wrap(u"<strong>", inner, u"</strong>"); });
    run(4, [](QStringView inner, QStringView) { return wrap(u"<em>", inner, u"</em>"); });
    run(5, [](QStringView inner, QStringView) { return wrap(u"<em>", inner, u"</em>"); });
    run(6, [](QStringView alt, QStringView source) -> std::optional<QString> {
        if (isScriptTarget(source))
            return std::nullopt;
        return concat({ u"<img src=\"", attributeValue(source), u"\" alt=\"", attributeValue(alt), u"\">" });
    });
    run(7, [](QStringView label, QStringView target) -> std::optional<QString> {
        if (isScriptTarget(target))
            return std::nullopt;
        return concat({ u"<a href=\"", attributeValue(target), u"\">", label, u"</a>" });
    });
    run(8, [](QStringView address, QStringView) -> std::optional<QString> {
        return concat({ u"<a href=\"", attributeValue(address), u"\">", address, u"</a>" });
    });
    run(9, [&footnoteNumbers](QStringView label, QStringView) -> std::optional<QString> {
        // The text is escaped by now; the definitions are known by the labels as written.
        const QString written = unescaped(label);
        const auto number = footnoteNumbers.constFind(written);
        if (number == footnoteNumbers.constEnd())
            return concat({ u"<sup>[^", label, u"]</sup>" });
        const QString anchor = footnoteAnchorID(written);
        return u"<sup id=\"fnref-"_s + anchor + u"\"><a href=\"#fn-"_s + anchor + u"\">"_s
            + QString::number(*number) + u"</a></sup>"_s;
    });

    return putBackRawSVG(withoutEmptyElements(html), setAside.placeholders.svgs);
}

} // namespace detail

RawSVGPlaceholders extractRawSVGPlaceholders(QStringView text)
{
    return setAsideRawSVG(text).placeholders;
}

QString renderInline(QStringView text, const FootnoteNumbers& footnoteNumbers)
{
    return renderInlineWithBreaks(text, footnoteNumbers, {});
}

} // namespace Quorvane::MarkdownRenderer
