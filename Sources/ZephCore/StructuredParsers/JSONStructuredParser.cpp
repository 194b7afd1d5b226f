#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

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
#include <unordered_map>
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

// Nodes and texts are handed out from blocks that start at the first size and double up to the
// second, so a small text costs little and a large one gets its storage in few large pieces, which
// the system fills in at once. A run larger than a quarter block gets a block of its own.
constexpr std::size_t firstNodeBlock = 4096;
constexpr std::size_t largestNodeBlock
    = ((std::size_t { 8 } << 20) + sizeof(JSONNode) - 1) / sizeof(JSONNode);
constexpr std::size_t firstTextBlock = 64 * 1024;
constexpr std::size_t largestTextBlock = std::size_t { 8 } << 20;
// Keys up to this size are stored once per tree however often they occur, up to a number of
// distinct keys past which a document is more likely a dictionary than a list of records.
constexpr std::size_t sharedKeySizeLimit = 64;
constexpr std::size_t sharedKeyCountLimit = 1 << 16;

// What parseValue needs to know about the member name before the value.
struct MemberKey {
    // After its size in four bytes, as a node holds it.
    const char* text = nullptr;
    SourceRange range;
};

// The empty key with its size.
constexpr char emptyKey[sizeof(std::uint32_t) + 1] = {};

} // namespace

namespace detail {

// Everything a tree's nodes point into. Nodes are copied into raw blocks: they are trivially
// copyable and destructible, so the blocks need no constructing and no destroying.
struct JSONTreeStorage {
    std::vector<std::unique_ptr<std::byte[]>> blocks;

    std::byte* allocate(std::size_t size)
    {
        blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
        Platform::prepareLarge(blocks.back().get(), size);
        return blocks.back().get();
    }
};

class JSONTreeParser {
public:
    explicit JSONTreeParser(std::string_view text)
        : cursor_(text)
        , storage_(std::make_shared<JSONTreeStorage>())
    {
    }

    JSONTree parseDocument()
    {
        // Ranges and sizes in a node are 32 bits wide.
        if (cursor_.text().size() > std::numeric_limits<std::uint32_t>::max())
            cursor_.fail("Text too large for a tree (4 GiB or more)");
        skipWhitespace();
        const JSONNode root = parseValue(nullptr, 0);
        skipWhitespace();
        if (!cursor_.atEnd())
            cursor_.fail("Unexpected content after root value");
        JSONNode* placed = allocateNodes(1);
        std::uninitialized_copy_n(&root, 1, placed);
        adoptGrandchildren(*placed);
        JSONTree tree;
        tree.storage_ = std::move(storage_);
        tree.root_ = placed;
        return tree;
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
    JSONNode parseValue(const MemberKey* key, int depth)
    {
        skipWhitespace();
        if (cursor_.atEnd())
            cursor_.fail("Unexpected end of input");
        JSONNode node;
        const std::int64_t start = cursor_.location();
        node.location_ = static_cast<std::uint32_t>(start);
        if (key != nullptr) {
            node.key_ = key->text;
            node.keyOffset_ = static_cast<std::uint32_t>(start - key->range.location);
            node.keyLength_ = static_cast<std::uint32_t>(key->range.length);
        }
        switch (cursor_.peek()) {
        case '"':
            parseString(node);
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
            parseNumber(node);
            break;
        case '[':
            parseArray(node, depth);
            break;
        case '{':
            parseObject(node, depth);
            break;
        case 't':
        case 'f':
            parseBool(node);
            break;
        case 'n':
            parseNull(node);
            break;
        default:
            cursor_.failAt("Unexpected character '" + utf8Of(cursor_.nextScalar()) + "'", start);
        }
        node.length_ = static_cast<std::uint32_t>(cursor_.location() - start);
        return node;
    }

    // Steps into an object or array; false when it closes at once.
    bool openContainer(JSONNode& node, JSONValueKind kind, char closing, int depth)
    {
        if (depth >= detail::maxNestingDepth)
            cursor_.fail(std::string(detail::nestingTooDeepMessage));
        node.kind_ = kind;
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
            if (!cursor_.at('"'))
                cursor_.fail("Expected '\"' for key");
            keyScratch_.clear();
            readStringContents(keyScratch_);
            const MemberKey key { storeKey(keyScratch_), { keyStart, cursor_.location() - keyStart } };
            skipWhitespace();
            if (!cursor_.at(':'))
                cursor_.fail("Expected ':' after key");
            cursor_.skipAscii();
            skipWhitespace();
            pending_.push_back(parseValue(&key, depth + 1));
        } while (!closesAfterMember('}'));
        adoptChildren(node, firstChild);
    }

    void parseArray(JSONNode& node, int depth)
    {
        if (!openContainer(node, JSONValueKind::array, ']', depth))
            return;
        const std::size_t firstChild = pending_.size();
        do {
            pending_.push_back(parseValue(nullptr, depth + 1));
        } while (!closesAfterMember(']'));
        adoptChildren(node, firstChild);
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

    void parseString(JSONNode& node)
    {
        node.kind_ = JSONValueKind::string;
        scratch_.clear();
        readStringContents(scratch_);
        storeDisplayValue(node, scratch_);
    }

    // The decoded string with line feeds as blanks, cut after 60 characters with an ellipsis,
    // between double quotes.
    void storeDisplayValue(JSONNode& node, std::string_view decoded)
    {
        const std::string_view kept = decoded.size() <= displayCharacterLimit
            ? decoded
            : Platform::graphemePrefix(decoded, static_cast<std::int64_t>(displayCharacterLimit));
        constexpr std::string_view ellipsis = "\u2026";
        const bool cut = kept.size() < decoded.size();
        const std::size_t size = kept.size() + 2 + (cut ? ellipsis.size() : 0);
        char* shown = allocateText(size);
        char* out = shown;
        *out++ = '"';
        for (const char c : kept)
            *out++ = c == '\n' ? ' ' : c;
        if (cut)
            out = std::copy(ellipsis.begin(), ellipsis.end(), out);
        *out = '"';
        node.text_ = shown;
        node.count_ = static_cast<std::uint32_t>(size);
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

    void parseNumber(JSONNode& node)
    {
        node.kind_ = JSONValueKind::number;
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
        const std::string_view literal = text.substr(start, end - start);
        char* stored = allocateText(literal.size());
        std::copy(literal.begin(), literal.end(), stored);
        node.text_ = stored;
        node.count_ = static_cast<std::uint32_t>(literal.size());
        cursor_.skipAscii(literal.size());
    }

    void parseBool(JSONNode& node)
    {
        node.kind_ = JSONValueKind::boolean;
        for (const std::string_view literal : { std::string_view("true"), std::string_view("false") }) {
            if (match(literal)) {
                node.text_ = literal.data();
                node.count_ = static_cast<std::uint32_t>(literal.size());
                return;
            }
        }
        cursor_.fail("Expected true/false");
    }

    void parseNull(JSONNode& node)
    {
        node.kind_ = JSONValueKind::null;
        if (!match("null"))
            cursor_.fail("Expected null");
        constexpr std::string_view literal = "null";
        node.text_ = literal.data();
        node.count_ = static_cast<std::uint32_t>(literal.size());
    }

    bool match(std::string_view literal)
    {
        if (!cursor_.atLiteral(literal))
            return false;
        cursor_.skipAscii(literal.size());
        return true;
    }

    // Moves the children collected on pending_ from `first` on into one run of the tree's nodes.
    // Their own children learn where their parent now stands; the node itself is placed later
    // by its parent, or last of all as the root.
    void adoptChildren(JSONNode& node, std::size_t first)
    {
        const std::size_t count = pending_.size() - first;
        JSONNode* placed = allocateNodes(count);
        std::uninitialized_copy(
            pending_.begin() + static_cast<std::ptrdiff_t>(first), pending_.end(), placed);
        pending_.resize(first);
        for (std::size_t i = 0; i < count; ++i)
            adoptGrandchildren(placed[i]);
        node.children_ = placed;
        node.count_ = static_cast<std::uint32_t>(count);
    }

    static void adoptGrandchildren(JSONNode& placed)
    {
        if (!placed.isContainer())
            return;
        // The tree's own storage, handed out as const only once the tree is complete.
        auto* children = const_cast<JSONNode*>(placed.children_);
        for (std::uint32_t i = 0; i < placed.count_; ++i)
            children[i].parent_ = &placed;
    }

    // Room for `count` nodes, to be filled by copying (std::uninitialized_copy).
    JSONNode* allocateNodes(std::size_t count)
    {
        if (count > nodesLeft_) {
            if (count >= nodeBlock_ / 4)
                return reinterpret_cast<JSONNode*>(storage_->allocate(count * sizeof(JSONNode)));
            nextNode_ = reinterpret_cast<JSONNode*>(storage_->allocate(nodeBlock_ * sizeof(JSONNode)));
            nodesLeft_ = nodeBlock_;
            nodeBlock_ = std::min(nodeBlock_ * 2, largestNodeBlock);
        }
        JSONNode* nodes = nextNode_;
        nextNode_ += count;
        nodesLeft_ -= count;
        return nodes;
    }

    char* allocateText(std::size_t size)
    {
        if (size > textLeft_) {
            if (size >= textBlock_ / 4)
                return reinterpret_cast<char*>(storage_->allocate(size));
            nextText_ = reinterpret_cast<char*>(storage_->allocate(textBlock_));
            textLeft_ = textBlock_;
            textBlock_ = std::min(textBlock_ * 2, largestTextBlock);
        }
        char* text = nextText_;
        nextText_ += size;
        textLeft_ -= size;
        return text;
    }

    // The key's text after its size.
    const char* storeKey(std::string_view key)
    {
        if (key.empty())
            return emptyKey + sizeof(std::uint32_t);
        const bool shared = key.size() <= sharedKeySizeLimit;
        if (shared) {
            if (const auto found = sharedKeys_.find(key); found != sharedKeys_.end())
                return found->second;
        }
        const auto size = static_cast<std::uint32_t>(key.size());
        char* stored = allocateText(sizeof size + key.size());
        std::memcpy(stored, &size, sizeof size);
        stored += sizeof size;
        std::copy(key.begin(), key.end(), stored);
        if (shared && sharedKeys_.size() < sharedKeyCountLimit)
            sharedKeys_.emplace(std::string_view(stored, key.size()), stored);
        return stored;
    }

    SourceCursor cursor_;
    std::shared_ptr<JSONTreeStorage> storage_;
    JSONNode* nextNode_ = nullptr;
    std::size_t nodesLeft_ = 0;
    std::size_t nodeBlock_ = firstNodeBlock;
    char* nextText_ = nullptr;
    std::size_t textLeft_ = 0;
    std::size_t textBlock_ = firstTextBlock;
    std::unordered_map<std::string_view, const char*> sharedKeys_;
    // Members and elements of the containers being read, innermost last.
    std::vector<JSONNode> pending_;
    // Decoded string values and keys, reused: only their stored forms are kept.
    std::string scratch_;
    std::string keyScratch_;
};

} // namespace detail

namespace JSONStructuredParser {

JSONParseResult parse(std::string_view text)
{
    try {
        return detail::JSONTreeParser(text).parseDocument();
    } catch (SourceFailure& failure) {
        return JSONParseError { std::move(failure.message), failure.location };
    } catch (const std::bad_alloc&) {
        return JSONParseError { std::string(outOfMemoryMessage), 0 };
    } catch (const std::length_error&) {
        return JSONParseError { std::string(outOfMemoryMessage), 0 };
    }
}

} // namespace JSONStructuredParser

} // namespace ZephCore
