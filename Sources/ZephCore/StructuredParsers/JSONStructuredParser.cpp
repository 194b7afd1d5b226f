#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include "ZephCore/StructuredParsers/JSONTreeStorage.h"
#include "ZephCore/StructuredParsers/SourceCursor.h"

#include "Platform/LargeBuffer.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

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
// The result is a UTF-16 code unit, which may be half of a surrogate pair.
std::optional<char32_t> escapedUnit(const char32_t (&digits)[4])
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
    return static_cast<char32_t>(value);
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

namespace detail {

// Reads the text twice. The first pass checks it, decodes what a node cannot read from the text
// as it stands, and counts the children of every container that has some; the second writes each
// node straight into its place in one array sized from the counts, with every container's
// children side by side. So the tree costs its nodes and a copy of the text, and nothing is
// gathered and moved on the way.
template <bool building> class JSONTreeParser {
public:
    JSONTreeParser(std::string_view text, std::vector<std::uint32_t>& counts, JSONTreeStorage& storage)
        : cursor_(text)
        , counts_(counts)
        , storage_(storage)
    {
    }

    static JSONTree treeOf(std::shared_ptr<const JSONTreeStorage> storage)
    {
        return JSONTree(std::move(storage));
    }

    // The number of nodes.
    std::size_t parseDocument()
    {
        skipWhitespace();
        parseValue(0, JSONNode::none, std::string_view::npos, 0);
        skipWhitespace();
        if (!cursor_.atEnd())
            cursor_.fail("Unexpected content after root value");
        if constexpr (building)
            counts_.push_back(nextFree_);
        return placed_;
    }

private:
    void skipWhitespace()
    {
        const std::string_view text = cursor_.text();
        while (!cursor_.atEnd()) {
            const char c = cursor_.peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                cursor_.skipAscii();
            } else if (c != '/') {
                return;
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

    // The node at `slot`, made afresh; none while checking.
    JSONNode* place(std::uint32_t slot)
    {
        if constexpr (!building) {
            (void)slot;
            return nullptr;
        } else {
            auto* node = new (const_cast<JSONNode*>(storage_.nodes) + slot) JSONNode;
            node->self_ = slot;
            return node;
        }
    }

    // `keyStart` is the offset of an object member's key, npos for any other value. `depth`
    // counts the objects and arrays around the value.
    void parseValue(std::uint32_t slot, std::uint32_t parent, std::size_t keyStart, int depth)
    {
        skipWhitespace();
        if (cursor_.atEnd())
            cursor_.fail("Unexpected end of input");
        const std::int64_t start = cursor_.location();
        ++placed_;
        JSONNode* node = place(slot);
        if (node) {
            node->parent_ = parent;
            node->offset_ = static_cast<std::uint32_t>(
                keyStart == std::string_view::npos ? cursor_.offset() : keyStart);
            node->location_ = static_cast<std::uint32_t>(start);
        }
        JSONValueKind kind = JSONValueKind::null;
        switch (cursor_.peek()) {
        case '"':
            kind = JSONValueKind::string;
            parseString(false);
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            kind = JSONValueKind::number;
            parseNumber();
            break;
        case '[':
            kind = JSONValueKind::array;
            parseArray(node, slot, depth);
            break;
        case '{':
            kind = JSONValueKind::object;
            parseObject(node, slot, depth);
            break;
        case 't':
        case 'f':
            kind = JSONValueKind::boolean;
            if (!match("true") && !match("false"))
                cursor_.fail("Expected true/false");
            break;
        case 'n':
            if (!match("null"))
                cursor_.fail("Expected null");
            break;
        default:
            cursor_.failAt("Unexpected character '" + utf8Of(cursor_.nextScalar()) + "'", start);
        }
        if (node) {
            node->length_ = static_cast<std::uint32_t>(cursor_.location() - start);
            node->shape_ |= static_cast<std::uint32_t>(kind);
        }
    }

    // Steps into an object or array; false when it closes at once.
    bool openContainer(char closing, int depth)
    {
        if (depth >= detail::maxNestingDepth)
            cursor_.fail(std::string(detail::nestingTooDeepMessage));
        cursor_.skipAscii();
        skipWhitespace();
        if (!cursor_.at(closing))
            return true;
        cursor_.skipAscii();
        return false;
    }

    // The start of a container's children: their count is noted while checking, and read back
    // while building, with room for them taken from `first` on. The count becomes the first child.
    std::size_t openContent(JSONNode* node, std::uint32_t& first)
    {
        if constexpr (!building) {
            (void)node;
            // A node keeps its container's number above the kind's bits.
            if (counts_.size() >= (JSONNode::none >> JSONNode::recordShift) - 1)
                cursor_.fail("Too many objects and arrays for a tree");
            counts_.push_back(0);
            return counts_.size() - 1;
        } else {
            const std::size_t ordinal = nextOrdinal_++;
            first = nextFree_;
            nextFree_ += counts_[ordinal];
            counts_[ordinal] = first;
            node->shape_ = static_cast<std::uint32_t>(ordinal + 1) << JSONNode::recordShift;
            return ordinal;
        }
    }

    void closeContent(std::size_t ordinal, std::uint32_t count)
    {
        if constexpr (!building)
            counts_[ordinal] = count;
        (void)ordinal;
        (void)count;
    }

    void parseObject(JSONNode* node, std::uint32_t slot, int depth)
    {
        if (!openContainer('}', depth))
            return;
        std::uint32_t first = 0;
        const std::size_t ordinal = openContent(node, first);
        std::uint32_t count = 0;
        do {
            skipWhitespace();
            const std::size_t keyStart = cursor_.offset();
            if (!cursor_.at('"'))
                cursor_.fail("Expected '\"' for key");
            parseString(true);
            skipWhitespace();
            if (!cursor_.at(':'))
                cursor_.fail("Expected ':' after key");
            cursor_.skipAscii();
            skipWhitespace();
            parseValue(first + count, slot, keyStart, depth + 1);
            ++count;
        } while (!closesAfterMember('}'));
        closeContent(ordinal, count);
    }

    void parseArray(JSONNode* node, std::uint32_t slot, int depth)
    {
        if (!openContainer(']', depth))
            return;
        std::uint32_t first = 0;
        const std::size_t ordinal = openContent(node, first);
        std::uint32_t count = 0;
        do {
            parseValue(first + count, slot, std::string_view::npos, depth + 1);
            ++count;
        } while (!closesAfterMember(']'));
        closeContent(ordinal, count);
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

    // A key or string value. Checking decodes it and keeps what a node cannot read from the text
    // as it stands; building, the text is known good and the string is only stepped over.
    void parseString(bool isKey)
    {
        const std::string_view text = cursor_.text();
        const std::size_t start = cursor_.offset();
        // Most strings are plain ASCII without escapes, which reads as it stands, a unit a byte.
        std::size_t plainEnd = start + 1;
        while (plainEnd < text.size() && text[plainEnd] != '"' && text[plainEnd] != '\\'
            && static_cast<unsigned char>(text[plainEnd]) < 0x80)
            ++plainEnd;
        if (plainEnd < text.size() && text[plainEnd] == '"') {
            cursor_.skipAscii(plainEnd + 1 - start);
            if constexpr (!building) {
                const std::string_view written = text.substr(start, plainEnd + 1 - start);
                if (!isKey && !shownAsWritten(written)) {
                    displayValue(written.substr(1, written.size() - 2), shown_);
                    keepAside(start, shown_);
                }
            }
            return;
        }
        if constexpr (building) {
            (void)isKey;
            cursor_.moveTo(jsonStringEnd(text, start) - 1);
            cursor_.skipAscii();
        } else {
            scratch_.clear();
            readStringContents(scratch_);
            const std::string_view written = text.substr(start, cursor_.offset() - start);
            if (isKey) {
                if (scratch_ != written.substr(1, written.size() - 2))
                    keepAside(start, scratch_);
            } else if (!shownAsWritten(written)) {
                displayValue(scratch_, shown_);
                if (shown_ != written)
                    keepAside(start, shown_);
            }
        }
    }

    // A string that holds no escape, line feed or byte beyond ASCII, and at most 60 characters,
    // is shown as written.
    static bool shownAsWritten(std::string_view written)
    {
        return written.size() <= displayCharacterLimit + 2
            && std::all_of(written.begin(), written.end(),
                [](char c) { return c != '\\' && c != '\n' && static_cast<unsigned char>(c) < 0x80; });
    }

    // The decoded string with line feeds as blanks, cut after 60 characters with an ellipsis,
    // between double quotes.
    static void displayValue(std::string_view decoded, std::string& shown)
    {
        const std::string_view kept = decoded.size() <= displayCharacterLimit ? decoded
            : isPlainAscii(decoded.substr(0, displayCharacterLimit + 1))
            ? decoded.substr(0, displayCharacterLimit)
            : Platform::graphemePrefix(decoded, static_cast<std::int64_t>(displayCharacterLimit));
        shown.clear();
        shown += '"';
        for (const char c : kept)
            shown += c == '\n' ? ' ' : c;
        if (kept.size() < decoded.size())
            shown += "\u2026";
        shown += '"';
    }

    // ASCII without a carriage return is a character a byte: no two of its bytes form one cluster.
    static bool isPlainAscii(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(),
            [](char c) { return c != '\r' && static_cast<unsigned char>(c) < 0x80; });
    }

    void keepAside(std::size_t offset, std::string_view decoded)
    {
        storage_.aside.push_back(
            { static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(storage_.asideText.size()),
                static_cast<std::uint32_t>(decoded.size()) });
        storage_.asideText += decoded;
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
        case '\\':
            plain = selector;
            break;
        case 'b':
            plain = '\b';
            break;
        case 'f':
            plain = '\f';
            break;
        case 'n':
            plain = '\n';
            break;
        case 'r':
            plain = '\r';
            break;
        case 't':
            plain = '\t';
            break;
        case 'u':
            readUnicodeEscape(out);
            return;
        default: {
            const std::int64_t at = cursor_.location();
            cursor_.failAt("Unknown escape \\" + utf8Of(cursor_.nextScalar()), at);
        }
        }
        out += plain;
        cursor_.skipAscii();
    }

    // One "\u" escape as it stands in the source, read but not yet judged.
    struct UnitEscape {
        char32_t unit = 0;
        std::int64_t digitsStart = 0;
        std::string written;
    };

    // At the "u"; fails only when the four characters are missing or unreadable.
    UnitEscape readUnitEscape()
    {
        cursor_.skipAscii();
        UnitEscape escape;
        escape.digitsStart = cursor_.location();
        char32_t digits[4] = {};
        for (char32_t& digit : digits) {
            if (cursor_.atEnd())
                cursor_.failAt("Truncated \\u escape", escape.digitsStart);
            digit = cursor_.nextScalar();
            Platform::appendUtf8(escape.written, digit);
        }
        const std::optional<char32_t> unit = escapedUnit(digits);
        if (!unit)
            refuse(escape);
        escape.unit = *unit;
        return escape;
    }

    [[noreturn]] void refuse(const UnitEscape& escape) const
    {
        cursor_.failAt("Invalid \\u escape " + escape.written, escape.digitsStart);
    }

    // A character beyond U+FFFF is written as two escapes, a high then a low surrogate; either
    // half alone names no character.
    void readUnicodeEscape(std::string& out)
    {
        const UnitEscape first = readUnitEscape();
        if (isLowSurrogate(first.unit))
            refuse(first);
        if (!isHighSurrogate(first.unit)) {
            Platform::appendUtf8(out, first.unit);
            return;
        }
        if (!cursor_.atLiteral("\\u"))
            refuse(first);
        cursor_.skipAscii();
        const UnitEscape second = readUnitEscape();
        if (!isLowSurrogate(second.unit))
            refuse(first);
        Platform::appendUtf8(out, 0x10000 + ((first.unit - 0xD800) << 10) + (second.unit - 0xDC00));
    }

    void parseNumber()
    {
        const std::string_view text = cursor_.text();
        std::size_t end = cursor_.offset();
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
        cursor_.skipAscii(end - cursor_.offset());
    }

    bool match(std::string_view literal)
    {
        if (!cursor_.atLiteral(literal))
            return false;
        cursor_.skipAscii(literal.size());
        return true;
    }

    SourceCursor cursor_;
    // Checking: the child count of each container with children, in the order they open.
    // Building: read back and replaced by the container's first child.
    std::vector<std::uint32_t>& counts_;
    JSONTreeStorage& storage_;
    std::size_t placed_ = 0;
    // Building: the next count to read back and the first node no container has taken yet.
    std::size_t nextOrdinal_ = 0;
    std::uint32_t nextFree_ = 1;
    // Checking: a decoded string and its display form, reused.
    std::string scratch_;
    std::string shown_;
};

} // namespace detail

namespace JSONStructuredParser {

namespace {

JSONParseResult parseTree(std::string_view text)
{
    // Offsets, ranges and indexes in a node are 32 bits wide.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        return JSONParseError { "Text too large for a tree (4 GiB or more)", 0 };
    auto storage = std::make_shared<detail::JSONTreeStorage>();
    // A container with children has an opening bracket; only those the text holds are ever touched.
    std::vector<std::uint32_t> counts;
    counts.reserve(static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return c == '[' || c == '{';
    })) + 1);
    const std::size_t count = detail::JSONTreeParser<false>(text, counts, *storage).parseDocument();

    Platform::reserveLarge(storage->text, text.size());
    storage->text.assign(text);
    const std::size_t size = (count + 1) * sizeof(JSONNode);
    storage->block = std::make_unique_for_overwrite<std::byte[]>(size);
    Platform::prepareLarge(storage->block.get(), size);
    const detail::JSONTreeStorage* self = storage.get();
    std::memcpy(storage->block.get(), &self, sizeof self);
    storage->nodes = reinterpret_cast<const JSONNode*>(storage->block.get() + sizeof(JSONNode));
    storage->count = count;
    detail::JSONTreeParser<true>(storage->text, counts, *storage).parseDocument();
    storage->firsts = std::move(counts);
    return detail::JSONTreeParser<true>::treeOf(std::move(storage));
}

} // namespace

JSONParseResult parse(std::string_view text)
{
    try {
        return parseTree(text);
    } catch (SourceFailure& failure) {
        return JSONParseError { std::move(failure.message), failure.location };
    } catch (const std::bad_alloc&) {
        return JSONParseError { std::string(outOfMemoryMessage), 0 };
    } catch (const std::length_error&) {
        return JSONParseError { std::string(outOfMemoryMessage), 0 };
    } catch (const std::exception& failure) {
        // The display's cut needs the system's character rules, which may be missing.
        return JSONParseError { failure.what(), 0 };
    }
}

} // namespace JSONStructuredParser

} // namespace ZephCore
