/*
 * Guesses the kind of a text by running cheap shape tests in a fixed order, where the first match
 * wins. The text is trimmed once and the tests share that view, except the Markdown one, which
 * reads the original text. JSON is the one kind confirmed by a real parser, after comments and
 * trailing commas have been stripped from a copy. Nothing is kept between calls.
 */
#include "ZephCore/TransformEngine/TextKindDetector.h"

#include "Platform/Ascii.h"
#include "Platform/JsonReader.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>

namespace ZephCore {

namespace {

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// ASCII-only lower-casing suffices: every marker the detector looks for is ASCII.
using Platform::asciiLowercased;

// Copies the string that opens at `open`, escapes and all, and returns the position just past it
// (the text's end when it never closes): nothing inside a string is a comment or a comma.
std::size_t copyJsonString(std::string_view text, std::size_t open, std::string& out)
{
    // Stays at the text's end if the loop finds no closing quote, so callers that resume from the
    // returned position stop there.
    std::size_t end = text.size();
    bool escaped = false;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (escaped) {
            escaped = false;
        } else if (text[i] == '\\') {
            // The next character is skipped whatever it is: in "a\"b" the middle quote does not
            // close the string, while in "a\\" the second backslash is used up and the last quote
            // does.
            escaped = true;
        } else if (text[i] == '"') {
            end = i + 1;
            break;
        }
    }
    out.append(text.substr(open, end - open));
    return end;
}

// First and last characters; the text's ends are ASCII brackets or nothing matches anyway.
bool hasJsonContainerEnds(std::string_view text)
{
    // The text must not be empty. A lone bracket fails, being both first and last.
    const char first = text.front();
    const char last = text.back();
    return (first == '{' && last == '}') || (first == '[' && last == ']');
}

// A bracketed label followed by a parenthesised target: \[[^\]]+\]\([^)]+\)
bool containsMarkdownLink(std::string_view text)
{
    std::size_t close = 0; // the first ']' at or after the search start, cached across labels
    for (std::size_t open = text.find('['); open != std::string_view::npos; open = text.find('[', open + 1)) {
        // A cached ']' still ahead serves this '[' too, so many '[' before one ']' cost a single
        // scan. If none is left, no later label can close either.
        if (close <= open) {
            close = text.find(']', open + 1);
            if (close == std::string_view::npos)
                return false;
        }
        // Skips an empty label, as in "[](x)", and a ']' not directly followed by '('.
        if (close == open + 1 || close + 1 >= text.size() || text[close + 1] != '(')
            continue;
        const std::size_t target = close + 2;
        const std::size_t end = text.find(')', target);
        if (end == std::string_view::npos)
            return false;
        // Equal positions mean an empty target, as in "[a]()"; the search then goes on with the
        // next '['.
        if (end > target)
            return true;
    }
    return false;
}

} // namespace

TextKind TextKindDetector::detect(std::string_view text)
{
    const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty())
        return TextKind::unknown;
    if (looksLikeJSON(trimmed))
        return TextKind::json;
    // The HTML test only separates HTML from XML, so it has to run after the '<' and '>' check.
    if (looksLikeXMLOrHTML(trimmed))
        return looksLikeHTML(trimmed) ? TextKind::html : TextKind::xml;
    if (looksLikeURL(trimmed))
        return TextKind::url;
    // Has to precede the Markdown and plain results, since it judges shape alone: "abcd1234" has
    // eight characters of the alphabet and is reported as base64.
    if (looksLikeBase64(trimmed))
        return TextKind::base64;
    if (looksLikeMarkdown(text))
        return TextKind::markdown;
    return TextKind::plain;
}

std::string TextKindDetector::stripJSONCommentsForDetection(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = copyJsonString(text, i, out);
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t close = text.find("*/", i + 2);
            // An unclosed block comment swallows the rest of the text.
            i = close == std::string_view::npos ? text.size() : close + 2;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            const std::size_t lineEnd = text.find_first_of("\n\r", i + 2);
            // Stops at the line break rather than past it, so the break is copied to the output.
            i = lineEnd == std::string_view::npos ? text.size() : lineEnd;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

std::string TextKindDetector::stripTrailingJSONCommasForDetection(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '"') {
            i = copyJsonString(text, i, out);
            continue;
        }
        const char c = text[i++];
        if (c == ',') {
            // Looks ahead over whitespace but drops only the comma: "[1, ]" becomes "[1 ]". In
            // "[1,,]" the first comma is followed by another comma and stays, giving "[1,]".
            const std::size_t next = text.find_first_not_of(" \t\n\r", i);
            if (next != std::string_view::npos && (text[next] == '}' || text[next] == ']'))
                continue;
        }
        out.push_back(c);
    }
    return out;
}

bool TextKindDetector::looksLikeJSON(std::string_view trimmed)
{
    // The empty check must come first, because the bracket check reads the first and last
    // characters. Bare values such as 42 are turned away here, before any copy is made.
    if (trimmed.empty() || !hasJsonContainerEnds(trimmed))
        return false;
    const std::string cleaned = stripTrailingJSONCommasForDetection(stripJSONCommentsForDetection(trimmed));
    return Platform::isJson(cleaned);
}

bool TextKindDetector::looksLikeXMLOrHTML(std::string_view trimmed)
{
    return !trimmed.empty() && trimmed.front() == '<' && trimmed.find('>') != std::string_view::npos;
}

bool TextKindDetector::looksLikeHTML(std::string_view trimmed)
{
    // Matched anywhere in the lower-cased text, not just at its start. "<p>" and "<p " are spelled
    // out so that "<pre" or "<param" does not match.
    static constexpr std::array<std::string_view, 13> markers {
        "<!doctype html",
        "<html",
        "<body",
        "<head",
        "<div",
        "<span",
        "<p>",
        "<p ",
        "<br",
        "<a ",
        "<img",
        "<script",
        "<style",
    };
    const std::string lower = asciiLowercased(trimmed);
    return std::any_of(markers.begin(), markers.end(),
        [&](std::string_view marker) { return lower.find(marker) != std::string::npos; });
}

bool TextKindDetector::looksLikeURL(std::string_view trimmed)
{
    const std::string head = asciiLowercased(trimmed.substr(0, 8));
    const bool scheme
        = startsWith(head, "http://") || startsWith(head, "https://") || startsWith(head, "ftp://");
    return scheme && trimmed.find_first_of(" \n") == std::string_view::npos;
}

bool TextKindDetector::looksLikeBase64(std::string_view trimmed)
{
    // Line breaks are dropped so that wrapped base64 passes; a space or tab inside still fails the
    // alphabet check.
    std::string compact;
    compact.reserve(trimmed.size());
    for (const char c : trimmed) {
        if (c != '\n' && c != '\r')
            compact.push_back(c);
    }
    // Every accepted character is ASCII, so bytes count characters once the alphabet holds.
    const auto inAlphabet = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/' || c == '=';
    };
    if (!std::all_of(compact.begin(), compact.end(), inAlphabet))
        return false;
    // The minimum length also keeps the subtraction of 2 below from wrapping around.
    if (compact.size() < 8 || compact.size() % 4 != 0)
        return false;
    // A standard decoder takes '=' only as one or two pads at the very end.
    const std::size_t firstPad = compact.find('=');
    if (firstPad == std::string::npos)
        return true;
    // With eight characters the first pad must be at index 6 or 7: "abcdef==" passes, "abcde==="
    // fails with 5, and "abcdef=g" fails because a letter follows the pad.
    return firstPad >= compact.size() - 2 && compact.find_first_not_of('=', firstPad) == std::string::npos;
}

bool TextKindDetector::looksLikeMarkdown(std::string_view text)
{
    // The space is part of most markers, so "#tag" and "-5" do not count.
    static constexpr std::array<std::string_view, 7> lineMarkers { "# ", "## ", "### ", "- ", "* ", "> ",
        "```" };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // A CR LF pair is one character and does not end a line.
        while (end < text.size() && end > start && text[end - 1] == '\r') {
            end = text.find('\n', end + 1);
            if (end == std::string_view::npos)
                end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        // Only spaces are skipped as indentation, not tabs. On a blank line the search returns
        // npos, which the minimum turns into the line's full length.
        line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
        for (const std::string_view marker : lineMarkers) {
            if (startsWith(line, marker))
                return true;
        }
        // When the last line ended at the text's size, this moves past it and ends the loop.
        start = end + 1;
    }
    return text.find("**") != std::string_view::npos || containsMarkdownLink(text);
}

} // namespace ZephCore
