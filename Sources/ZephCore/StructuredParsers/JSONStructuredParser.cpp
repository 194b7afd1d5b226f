#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include "ZephCore/StructuredParsers/PathSyntax.h"
#include "ZephCore/StructuredParsers/SourceCursor.h"

#include "Platform/Unicode.h"

#include <charconv>
#include <iterator>
#include <utility>

namespace ZephCore {

namespace {

using detail::SourceCursor;
using detail::SourceFailure;

constexpr std::size_t displayCharacterLimit = 60;

std::string utf8Of(char32_t scalar)
{
    std::string text;
    Platform::appendUtf8(text, scalar);
    return text;
}

std::string displayValue(std::string_view decoded)
{
    const std::string_view kept = decoded.size() <= displayCharacterLimit
        ? decoded
        : Platform::graphemePrefix(decoded, static_cast<std::int64_t>(displayCharacterLimit));
    std::string shown;
    shown.reserve(kept.size() + 5);
    shown += '"';
    for (const char c : kept)
        shown += c == '\n' ? ' ' : c;
    if (kept.size() < decoded.size())
        shown += "\u2026";
    shown += '"';
    return shown;
}

// Appends the path segment of a member. Names the evaluator reads back go in dot form; any other
// key goes in bracket form with "\\" and "'" escaped, so every path selects its node again. The
// empty key keeps its short form "." unless its parent already ends in one, where ".." would
// mean descent.
void appendPathSegment(std::string& path, std::string_view key, bool parentEndsWithDot)
{
    if (!parentEndsWithDot && (key.empty() || detail::readsAsJSONPathName(key))) {
        path += '.';
        path += key;
        return;
    }
    path += "['";
    for (const char c : key) {
        if (c == '\\' || c == '\'')
            path += '\\';
        path += c;
    }
    path += "']";
}

std::string memberPath(const std::string& parent, std::string_view key)
{
    std::string path;
    path.reserve(parent.size() + key.size() + 5);
    path += parent;
    appendPathSegment(path, key, parent.back() == '.');
    return path;
}

std::string elementPath(const std::string& parent, std::size_t index)
{
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), index);
    std::string path;
    path.reserve(parent.size() + static_cast<std::size_t>(end - digits) + 2);
    path += parent;
    path += '[';
    path.append(digits, end);
    path += ']';
    return path;
}

bool isHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t hexValue(char32_t c)
{
    if (c <= '9')
        return c - '0';
    return (c | 0x20u) - 'a' + 10;
}

// Four characters after "\u" as an unsigned hexadecimal number: "+" may lead, and "-000" reads as 0.
std::optional<char32_t> escapedScalar(const char32_t (&digits)[4])
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (isHexDigit(digits[i]))
            value = value * 16 + hexValue(digits[i]);
        else if (i == 0 && digits[0] == '+')
            continue;
        else if (i == 0 && digits[0] == '-' && digits[1] == '0' && digits[2] == '0' && digits[3] == '0')
            return U'\0';
        else
            return std::nullopt;
    }
    if (value >= 0xD800 && value <= 0xDFFF)
        return std::nullopt;
    return static_cast<char32_t>(value);
}

class Parser {
public:
    explicit Parser(std::string_view text) : cursor_(text) {}

    JSONNode parseDocument()
    {
        skipWhitespace();
        JSONNode root = parseValue(std::nullopt, "$", 0);
        skipWhitespace();
        if (!cursor_.atEnd())
            cursor_.fail("Unexpected content after root value");
        return root;
    }

private:
    void skipWhitespace()
    {
        const std::string_view text = cursor_.text();
        while (!cursor_.atEnd()) {
            const char c = cursor_.peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                cursor_.skipAscii();
            } else if (cursor_.atLiteral("//")) {
                const std::size_t lineEnd = text.find_first_of("\n\r", cursor_.offset());
                cursor_.moveTo(lineEnd == std::string_view::npos ? text.size() : lineEnd);
            } else if (cursor_.atLiteral("/*")) {
                cursor_.skipAscii(2);
                cursor_.skipPast("*/");
            } else {
                return;
            }
        }
    }

    // `depth` counts the objects and arrays around the value.
    JSONNode parseValue(std::optional<std::string> key, std::string path, int depth)
    {
        skipWhitespace();
        if (cursor_.atEnd())
            cursor_.fail("Unexpected end of input");
        JSONNode node;
        node.key = std::move(key);
        node.path = std::move(path);
        const std::int64_t start = cursor_.location();
        switch (cursor_.peek()) {
        case '"': parseString(node); break;
        case '-':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9': parseNumber(node); break;
        case '[': parseArray(node, depth); break;
        case '{': parseObject(node, depth); break;
        case 't':
        case 'f': parseBool(node); break;
        case 'n': parseNull(node); break;
        default: cursor_.failAt("Unexpected character '" + utf8Of(cursor_.nextScalar()) + "'", start);
        }
        node.range = {start, cursor_.location() - start};
        return node;
    }

    // Steps into an object or array; false when it closes at once.
    bool openContainer(JSONNode& node, JSONValueKind kind, char closing, int depth)
    {
        if (depth >= detail::maxNestingDepth)
            cursor_.fail(std::string(detail::nestingTooDeepMessage));
        node.kind = kind;
        cursor_.skipAscii();
        skipWhitespace();
        if (!cursor_.at(closing))
            return true;
        cursor_.skipAscii();
        return false;
    }

    void parseObject(JSONNode& node, int depth)
    {
        if (!openContainer(node, JSONValueKind::object, '}', depth))
            return;
        const std::size_t firstChild = pending_.size();
        do {
            skipWhitespace();
            const std::int64_t keyStart = cursor_.location();
            std::string key = parseKey();
            const SourceRange keyRange{keyStart, cursor_.location() - keyStart};
            skipWhitespace();
            if (!cursor_.at(':'))
                cursor_.fail("Expected ':' after key");
            cursor_.skipAscii();
            skipWhitespace();
            std::string childPath = memberPath(node.path, key);
            pending_.push_back(parseValue(std::move(key), std::move(childPath), depth + 1));
            pending_.back().keyRange = keyRange;
        } while (!closesAfterMember('}'));
        detail::adoptPending(pending_, firstChild, node.children);
    }

    void parseArray(JSONNode& node, int depth)
    {
        if (!openContainer(node, JSONValueKind::array, ']', depth))
            return;
        const std::size_t firstChild = pending_.size();
        do {
            pending_.push_back(
                parseValue(std::nullopt, elementPath(node.path, pending_.size() - firstChild), depth + 1));
        } while (!closesAfterMember(']'));
        detail::adoptPending(pending_, firstChild, node.children);
    }

    // After a member or element: true past the closing bracket (one trailing comma allowed),
    // false past a separating comma.
    bool closesAfterMember(char closing)
    {
        skipWhitespace();
        if (cursor_.at(closing)) {
            cursor_.skipAscii();
            return true;
        }
        if (!cursor_.at(','))
            cursor_.fail(closing == '}' ? "Expected ',' or '}' in object" : "Expected ',' or ']' in array");
        cursor_.skipAscii();
        skipWhitespace();
        if (cursor_.at(closing)) {
            cursor_.skipAscii();
            return true;
        }
        return false;
    }

    std::string parseKey()
    {
        if (!cursor_.at('"'))
            cursor_.fail("Expected '\"' for key");
        std::string key;
        readStringContents(key);
        return key;
    }

    void parseString(JSONNode& node)
    {
        node.kind = JSONValueKind::string;
        scratch_.clear();
        readStringContents(scratch_);
        node.value = displayValue(scratch_);
    }

    void readStringContents(std::string& out)
    {
        const std::string_view text = cursor_.text();
        cursor_.skipAscii();
        while (true) {
            std::size_t runEnd = cursor_.offset();
            while (runEnd < text.size() && text[runEnd] != '"' && text[runEnd] != '\\')
                ++runEnd;
            cursor_.appendUpTo(out, runEnd);
            if (cursor_.atEnd())
                cursor_.fail("Unterminated string");
            if (cursor_.peek() == '"') {
                cursor_.skipAscii();
                return;
            }
            cursor_.skipAscii();
            if (cursor_.atEnd())
                cursor_.fail("Unterminated escape");
            readEscape(out);
        }
    }

    // After the backslash.
    void readEscape(std::string& out)
    {
        const char selector = cursor_.peek();
        char plain = 0;
        switch (selector) {
        case '"':
        case '/':
        case '\\': plain = selector; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': readUnicodeEscape(out); return;
        default: {
            const std::int64_t at = cursor_.location();
            cursor_.failAt("Unknown escape \\" + utf8Of(cursor_.nextScalar()), at);
        }
        }
        out += plain;
        cursor_.skipAscii();
    }

    void readUnicodeEscape(std::string& out)
    {
        cursor_.skipAscii();
        const std::int64_t digitsStart = cursor_.location();
        char32_t digits[4] = {};
        std::string written;
        for (char32_t& digit : digits) {
            if (cursor_.atEnd())
                cursor_.failAt("Truncated \\u escape", digitsStart);
            digit = cursor_.nextScalar();
            Platform::appendUtf8(written, digit);
        }
        const std::optional<char32_t> scalar = escapedScalar(digits);
        if (!scalar)
            cursor_.failAt("Invalid \\u escape " + written, digitsStart);
        Platform::appendUtf8(out, *scalar);
    }

    void parseNumber(JSONNode& node)
    {
        node.kind = JSONValueKind::number;
        const std::string_view text = cursor_.text();
        const std::size_t start = cursor_.offset();
        std::size_t end = start;
        const auto skipDigits = [&] {
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
        };
        if (text[end] == '-')
            ++end;
        skipDigits();
        if (end < text.size() && text[end] == '.') {
            ++end;
            skipDigits();
        }
        if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
            ++end;
            if (end < text.size() && (text[end] == '+' || text[end] == '-'))
                ++end;
            skipDigits();
        }
        node.value = std::string(text.substr(start, end - start));
        cursor_.skipAscii(end - start);
    }

    void parseBool(JSONNode& node)
    {
        node.kind = JSONValueKind::boolean;
        for (const std::string_view literal : {"true", "false"}) {
            if (match(literal)) {
                node.value = std::string(literal);
                return;
            }
        }
        cursor_.fail("Expected true/false");
    }

    void parseNull(JSONNode& node)
    {
        node.kind = JSONValueKind::null;
        if (!match("null"))
            cursor_.fail("Expected null");
        node.value = "null";
    }

    bool match(std::string_view literal)
    {
        if (!cursor_.atLiteral(literal))
            return false;
        cursor_.skipAscii(literal.size());
        return true;
    }

    SourceCursor cursor_;
    // Members and elements of the containers being read, innermost last (see adoptPending).
    std::vector<JSONNode> pending_;
    // Decoded string values, reused: only their display form is kept.
    std::string scratch_;
};

} // namespace

namespace JSONStructuredParser {

JSONParseResult parse(std::string_view text)
{
    try {
        return Parser(text).parseDocument();
    } catch (SourceFailure& failure) {
        return JSONParseError{std::move(failure.message), failure.location};
    }
}

} // namespace JSONStructuredParser

} // namespace ZephCore
