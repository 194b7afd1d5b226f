#include "KorvidKit/PdfExtractor.h"

#include "KorvidKit/ByteTokens.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/detail/Ascii.h"
#include "KorvidKit/detail/PdfScanners.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace KorvidKit {

namespace {

using detail::isPdfDelimiter;
using detail::isPdfDigit;
using detail::isPdfWhiteSpace;
using detail::ObjectKey;

using detail::ObjectKeyMap;

// A value as cut out of the dictionary, Latin-1; a literal string keeps only its content, so it
// is told apart from a name, a hex string or a reference spelled the same.
struct RawValue {
    std::string text;
    bool literal = false;
};

// The raw information dictionary: key (without "/") to the value as cut out.
using RawDictionary = std::map<std::string, RawValue>;

struct StandardKey {
    std::string_view key;
    std::string_view description;
};

constexpr std::array<StandardKey, 9> standardKeys { {
    { "Title", "Document title." },
    { "Author", "Document author." },
    { "Subject", "Document subject." },
    { "Keywords", "Associated keywords." },
    { "Creator", "Application that created the original document." },
    { "Producer", "Application that produced the PDF." },
    { "CreationDate", "When the document was created." },
    { "ModDate", "When the document was last modified." },
    { "Trapped", "Trapping state for prepress." },
} };

std::optional<std::string_view> infoDescription(std::string_view key)
{
    for (const StandardKey& standard : standardKeys) {
        if (standard.key == key)
            return standard.description;
    }
    return std::nullopt;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t index)
{
    while (index < text.size() && isPdfWhiteSpace(text[index]))
        ++index;
    return index;
}

std::size_t skipToken(std::string_view text, std::size_t index)
{
    while (index < text.size() && !isPdfWhiteSpace(text[index]) && !isPdfDelimiter(text[index]))
        ++index;
    return index;
}

std::string_view trimmedLatin1(std::string_view text)
{
    std::size_t start = skipWhiteSpace(text, 0);
    std::size_t end = text.size();
    while (end > start && isPdfWhiteSpace(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// The same white space in UTF-8, where U+0085 and U+00A0 take two bytes each.
std::string trimmedUtf8(std::string_view text)
{
    const auto leadingSpace = [](std::string_view rest) -> std::size_t {
        if (!rest.empty() && static_cast<unsigned char>(rest.front()) < 0x80)
            return isPdfWhiteSpace(rest.front()) ? 1 : 0;
        return rest.starts_with("\xC2\x85") || rest.starts_with("\xC2\xA0") ? 2 : 0;
    };
    const auto trailingSpace = [](std::string_view rest) -> std::size_t {
        if (!rest.empty() && static_cast<unsigned char>(rest.back()) < 0x80)
            return isPdfWhiteSpace(rest.back()) ? 1 : 0;
        return rest.ends_with("\xC2\x85") || rest.ends_with("\xC2\xA0") ? 2 : 0;
    };
    while (const std::size_t width = leadingSpace(text))
        text.remove_prefix(width);
    while (const std::size_t width = trailingSpace(text))
        text.remove_suffix(width);
    return std::string(text);
}

std::optional<std::string> utf16BigEndian(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        const char32_t unit = static_cast<char32_t>(bytes[index] << 8 | bytes[index + 1]);
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit < 0xD800 || unit > 0xDBFF) {
            Platform::appendUtf8(text, unit);
            continue;
        }
        if (index + 3 >= bytes.size())
            return std::nullopt;
        const char32_t low = static_cast<char32_t>(bytes[index + 2] << 8 | bytes[index + 3]);
        if (low < 0xDC00 || low > 0xDFFF)
            return std::nullopt;
        Platform::appendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        index += 2;
    }
    return text;
}

std::string_view asText(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// PDF's own single-byte text encoding: Latin-1 but for accents at 0x18 to 0x1F and punctuation,
// ligatures and a few letters at 0x80 to 0xA0; 0x7F, 0x9F and 0xAD stand for nothing.
char32_t pdfDocScalar(std::uint8_t byte)
{
    static constexpr std::array<char16_t, 8> accents { 0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA,
        0x02DC };
    static constexpr std::array<char16_t, 33> high { 0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192,
        0x2044, 0x2039, 0x203A, 0x2212, 0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122,
        0xFB01, 0xFB02, 0x0141, 0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E,
        0xFFFD, 0x20AC };
    if (byte >= 0x18 && byte <= 0x1F)
        return accents[byte - 0x18];
    if (byte >= 0x80 && byte <= 0xA0)
        return high[byte - 0x80];
    if (byte == 0x7F || byte == 0xAD)
        return 0xFFFD;
    return byte;
}

std::string decodeBytes(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        if (std::optional<std::string> text = utf16BigEndian(bytes.subspan(2)))
            return std::move(*text);
    } else if (Platform::isValidUtf8(asText(bytes))) {
        return std::string(asText(bytes));
    }
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes)
        Platform::appendUtf8(text, pdfDocScalar(byte));
    return text;
}

std::vector<std::uint8_t> hexBytes(std::string_view text)
{
    std::string digits;
    std::ranges::copy_if(
        text, std::back_inserter(digits), [](char c) { return detail::hexDigitValue(c) >= 0; });
    if (digits.size() % 2 != 0)
        digits.push_back('0');
    return expectedBytesFromHex(digits).value_or(std::vector<std::uint8_t> {});
}

std::string decodeLiteral(std::string_view literal)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(literal.size());
    for (std::size_t index = 0; index < literal.size(); ++index) {
        const char c = literal[index];
        // A line end in a string, CR LF or CR alone, reads as one line feed.
        if (c == '\r') {
            bytes.push_back('\n');
            if (index + 1 < literal.size() && literal[index + 1] == '\n')
                ++index;
            continue;
        }
        if (c != '\\') {
            bytes.push_back(static_cast<std::uint8_t>(c));
            continue;
        }
        if (++index == literal.size())
            break;
        const char escaped = literal[index];
        // A backslash before a line end continues the line.
        if (escaped == '\n')
            continue;
        if (escaped == '\r') {
            if (index + 1 < literal.size() && literal[index + 1] == '\n')
                ++index;
            continue;
        }
        if (escaped >= '0' && escaped <= '7') {
            unsigned value = 0;
            const std::size_t end = std::min(literal.size(), index + 3);
            for (; index < end && literal[index] >= '0' && literal[index] <= '7'; ++index)
                value = value * 8 + static_cast<unsigned>(literal[index] - '0');
            --index;
            bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
            continue;
        }
        switch (escaped) {
        case 'n':
            bytes.push_back('\n');
            break;
        case 'r':
            bytes.push_back('\r');
            break;
        case 't':
            bytes.push_back('\t');
            break;
        case 'b':
            bytes.push_back('\b');
            break;
        case 'f':
            bytes.push_back('\f');
            break;
        default:
            bytes.push_back(static_cast<std::uint8_t>(escaped));
            break;
        }
    }
    return decodeBytes(bytes);
}

std::string formatDate(const std::string& date)
{
    std::string_view rest = date;
    if (rest.starts_with("D:"))
        rest.remove_prefix(2);
    // Where each of the first fifteen characters starts; the fifteenth ends the fourteenth.
    std::vector<std::size_t> starts;
    for (std::size_t index = 0; index < rest.size() && starts.size() < 15; ++index) {
        if ((static_cast<unsigned char>(rest[index]) & 0xC0) != 0x80)
            starts.push_back(index);
    }
    const std::size_t count = std::min<std::size_t>(starts.size(), 14);
    if (count < 8)
        return date;
    const auto boundary
        = [&](std::size_t character) { return character < starts.size() ? starts[character] : rest.size(); };
    const auto part = [&](std::size_t start, std::size_t length) {
        return rest.substr(boundary(start), boundary(start + length) - boundary(start));
    };
    std::string result;
    result.append(part(0, 4)).append("-").append(part(4, 2)).append("-").append(part(6, 2));
    if (count == 14)
        result.append(" ").append(part(8, 2)).append(":").append(part(10, 2)).append(":").append(part(12, 2));
    return result;
}

// A literal string from its "(" at `cursor`, escapes kept; the cursor ends past the closing ")".
std::string readLiteral(std::string_view chars, std::size_t& cursor)
{
    std::string value;
    int depth = 0;
    while (cursor < chars.size()) {
        const char c = chars[cursor];
        if (c == '\\') {
            value.append(chars.substr(cursor, 2));
            cursor += std::min<std::size_t>(2, chars.size() - cursor);
        } else if (c == '(') {
            if (++depth > 1)
                value.push_back(c);
            ++cursor;
        } else if (c == ')') {
            ++cursor;
            if (--depth == 0)
                break;
            value.push_back(c);
        } else {
            value.push_back(c);
            ++cursor;
        }
    }
    return value;
}

// Past a string that starts at `index`: a literal string with its nesting and escapes, or a hex
// string (a "<" not followed by another) to its ">"; none when the text ends first.
std::optional<std::size_t> pastString(std::string_view text, std::size_t index)
{
    if (text[index] == '<') {
        const std::size_t close = text.find('>', index + 1);
        return close == std::string_view::npos ? std::nullopt : std::optional(close + 1);
    }
    int depth = 0;
    while (index < text.size()) {
        const char c = text[index++];
        if (c == '\\')
            index = std::min(index + 1, text.size());
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return index;
    }
    return std::nullopt;
}

bool startsString(std::string_view text, std::size_t index)
{
    return text[index] == '(' || (text[index] == '<' && (index + 1 >= text.size() || text[index + 1] != '<'));
}

// Strings inside are passed over whole, so a delimiter in one does not count.
std::string readBalanced(
    std::string_view chars, std::size_t& cursor, std::string_view open, std::string_view close)
{
    std::string result;
    int depth = 0;
    while (cursor < chars.size()) {
        const std::string_view rest = chars.substr(cursor);
        if (depth > 0 && startsString(chars, cursor)) {
            const std::size_t end = pastString(chars, cursor).value_or(chars.size());
            result.append(chars.substr(cursor, end - cursor));
            cursor = end;
        } else if (rest.starts_with(open)) {
            cursor += open.size();
            if (++depth > 1)
                result.append(open);
        } else if (rest.starts_with(close)) {
            cursor += close.size();
            if (--depth == 0)
                break;
            result.append(close);
        } else if (rest.starts_with("<<") || rest.starts_with(">>")) {
            // A nested dictionary's delimiter, taken whole: its second "<" is no hex string.
            result.append(rest.substr(0, 2));
            cursor += 2;
        } else {
            result.push_back(chars[cursor++]);
        }
    }
    return result;
}

RawDictionary parseDictionary(std::string_view chars)
{
    RawDictionary map;
    std::size_t cursor = 0;
    while (cursor < chars.size()) {
        const std::size_t slash = chars.find('/', cursor);
        if (slash == std::string_view::npos)
            break;
        const std::size_t keyEnd = skipToken(chars, slash + 1);
        std::string key(chars.substr(slash + 1, keyEnd - slash - 1));
        cursor = skipWhiteSpace(chars, keyEnd);
        if (cursor >= chars.size())
            break;
        RawValue value;
        const char first = chars[cursor];
        if (first == '(') {
            value = { readLiteral(chars, cursor), true };
        } else if (first == '<' && cursor + 1 < chars.size() && chars[cursor + 1] == '<') {
            // A nested dictionary is passed over and makes no entry.
            readBalanced(chars, cursor, "<<", ">>");
            continue;
        } else if (first == '<') {
            const std::size_t close = chars.find('>', cursor + 1);
            const std::size_t end = close == std::string_view::npos ? chars.size() : close + 1;
            value.text = chars.substr(cursor, end - cursor);
            cursor = end;
        } else if (first == '[') {
            value.text = readBalanced(chars, cursor, "[", "]");
        } else if (first == '/') {
            const std::size_t end = skipToken(chars, cursor + 1);
            value.text = chars.substr(cursor, end - cursor);
            cursor = end;
        } else {
            const std::size_t end = std::min(chars.find('/', cursor), chars.size());
            value.text = trimmedLatin1(chars.substr(cursor, end - cursor));
            cursor = end;
        }
        map.insert_or_assign(std::move(key), std::move(value));
    }
    return map;
}

// The inner text of the first balanced "<<" ... ">>" at or after `from`. Strings inside are passed
// over whole: a ">>" in one does not end the dictionary. A string that runs to the end of the text
// is no string: from there on the walk reads characters alone, as it does past every string once,
// so it stays one pass. Comments are not known.
std::optional<std::string_view> balancedDictionary(std::string_view text, std::size_t from)
{
    const std::size_t start = text.find("<<", from);
    if (start == std::string_view::npos)
        return std::nullopt;
    int depth = 0;
    bool stringsEnd = true;
    for (std::size_t index = start; index < text.size();) {
        const std::string_view rest = text.substr(index);
        if (depth > 0 && stringsEnd && startsString(text, index)) {
            if (const std::optional<std::size_t> end = pastString(text, index))
                index = *end;
            else
                stringsEnd = false;
        } else if (rest.starts_with("<<")) {
            ++depth;
            index += 2;
        } else if (rest.starts_with(">>")) {
            if (--depth == 0)
                return text.substr(start + 2, index - start - 2);
            index += 2;
        } else {
            ++index;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> objectDictionary(std::string_view text, const ObjectKey& key)
{
    const ObjectKeyMap<std::size_t> ends = detail::firstHeaderEnds(text, { key });
    if (ends.empty())
        return std::nullopt;
    return balancedDictionary(text, ends.begin()->second);
}

std::optional<std::string_view> findInfoDictionary(std::string_view text)
{
    if (const std::optional<ObjectKey> reference = detail::lastInfoReference(text)) {
        if (std::optional<std::string_view> dictionary = objectDictionary(text, *reference))
            return dictionary;
    }
    for (auto object = detail::nextCompleteObject(text, 0); object;
         object = detail::nextCompleteObject(text, object->end)) {
        const std::string_view body = object->body;
        if ((contains(body, "/Producer") || contains(body, "/CreationDate") || contains(body, "/Title"))
            && !contains(body, "/Type")) {
            if (std::optional<std::string_view> dictionary = balancedDictionary(body, 0))
                return dictionary;
        }
    }
    return std::nullopt;
}

// Where the first string of a body [from, end) starts: a "(", or a "<" not followed by another
// "<" ("<<" opens a dictionary and is passed over as a pair).
std::optional<std::size_t> firstStringStart(std::string_view text, std::size_t from, std::size_t end)
{
    for (std::size_t index = from; index < end;) {
        if (text[index] == '(')
            return index;
        if (text[index] == '<') {
            if (index + 1 < end && text[index + 1] == '<') {
                index += 2;
                continue;
            }
            return index;
        }
        ++index;
    }
    return std::nullopt;
}

// Many keys may name one long string, and strings of distinct objects may overlap; so that the tree
// stays linear in the file, the values share a budget of twice the file's size plus a floor, and a
// value past it is cut. A document whose keys name distinct strings never reaches it.
std::size_t outputBudget(std::string_view text)
{
    constexpr std::size_t floor = std::size_t { 1 } << 20;
    return 2 * text.size() + floor;
}

// The longest prefix of a UTF-8 text that fits in `limit` bytes without splitting a character.
std::string utf8Prefix(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string readObjectString(std::string_view body, std::size_t start)
{
    if (body[start] == '(') {
        std::size_t cursor = start;
        return decodeLiteral(readLiteral(body, cursor));
    }
    const std::size_t close = body.find('>', start + 1);
    const std::size_t end = close == std::string_view::npos ? body.size() : close;
    return decodeBytes(hexBytes(body.substr(start + 1, end - start - 1)));
}

// The first string of each referenced object, decoded; objects without one are left out. An
// object's body runs from its first header to the next "endobj", so the bodies of objects that
// lack one overlap: the objects are visited in file order and each search resumes where the last
// one stopped, which keeps the whole resolution linear in the text.
// Unclosed strings of objects without "endobj" run into each other, so the strings read share the
// text's budget and reading stops where it runs out.
// Objects whose bodies reach the same string share one copy of it.
using SharedString = std::shared_ptr<const std::string>;

ObjectKeyMap<SharedString> objectStringValues(std::string_view text, const std::vector<ObjectKey>& keys)
{
    std::size_t budget = outputBudget(text);

    std::vector<std::pair<std::size_t, ObjectKey>> bodies;
    for (const auto& [key, end] : detail::firstHeaderEnds(text, keys))
        bodies.emplace_back(end, key);
    std::ranges::sort(bodies, {}, &std::pair<std::size_t, ObjectKey>::first);

    ObjectKeyMap<SharedString> values;
    std::map<std::size_t, SharedString> stringAt;
    std::optional<std::size_t> bodyEnd;
    std::optional<std::size_t> stringStart;
    std::size_t scannedUpTo = 0;
    bool scanned = false;
    for (const auto& [start, key] : bodies) {
        if (!bodyEnd || start > *bodyEnd)
            bodyEnd = std::min(text.find("endobj", start), text.size());
        if (!scanned || start > scannedUpTo) {
            stringStart = firstStringStart(text, start, *bodyEnd);
            scannedUpTo = stringStart.value_or(*bodyEnd);
            scanned = true;
        }
        if (!stringStart)
            continue;
        auto [found, inserted] = stringAt.try_emplace(*stringStart);
        if (inserted) {
            // A raw string decodes to at least a quarter of its length, so reading no further than
            // four times what is left keeps the reads linear too.
            const std::size_t readEnd
                = std::min(*bodyEnd, *stringStart + std::min(text.size(), 4 * budget + 8));
            found->second = std::make_shared<const std::string>(
                readObjectString(text.substr(0, readEnd), *stringStart));
            budget -= std::min(budget, found->second->size());
        }
        values.emplace(key, found->second);
    }
    return values;
}

// Object number and generation of a reference value, split at spaces, tabs and line feeds. Other
// white space between the numbers leaves no two plain numbers, and the value keeps its raw text.
std::optional<ObjectKey> referenceKey(std::string_view value)
{
    if (!detail::isReferenceValue(value))
        return std::nullopt;
    std::vector<std::string_view> pieces;
    for (std::size_t index = 0; index < value.size() && pieces.size() < 2;) {
        const std::size_t end = std::min(value.find_first_of(" \t\n", index), value.size());
        if (end > index)
            pieces.push_back(value.substr(index, end - index));
        index = end + 1;
    }
    if (pieces.size() < 2 || !std::ranges::all_of(pieces, [](std::string_view piece) {
            return std::ranges::all_of(piece, isPdfDigit);
        }))
        return std::nullopt;
    return ObjectKey { pieces[0], pieces[1] };
}

// A resolved string is copied no further than `limit` bytes, so that many keys naming one long
// string cost no more than the budget they share.
std::string decodeValue(const RawValue& rawValue, std::string_view key,
    const ObjectKeyMap<SharedString>& objectStrings, std::size_t limit)
{
    const std::string& raw = rawValue.text;
    std::string value;
    if (rawValue.literal) {
        value = decodeLiteral(raw);
    } else if (detail::isReferenceValue(raw)) {
        const std::optional<ObjectKey> reference = referenceKey(raw);
        const auto found = reference ? objectStrings.find(*reference) : objectStrings.end();
        value
            = found != objectStrings.end() ? utf8Prefix(*found->second, limit) : Platform::latin1ToUtf8(raw);
    } else if (raw.starts_with('<') && raw.ends_with('>')) {
        value = decodeBytes(hexBytes(std::string_view(raw).substr(1, raw.size() - 2)));
    } else if (raw.starts_with('/')) {
        value = Platform::latin1ToUtf8(std::string_view(raw).substr(1));
    } else {
        value = decodeLiteral(raw);
    }
    if (key == "CreationDate" || key == "ModDate")
        value = formatDate(value);
    return trimmedUtf8(value);
}

FieldValue field(std::string name, std::string value, std::string_view description)
{
    return FieldValue {
        .name = std::move(name), .value = std::move(value), .description = std::string(description)
    };
}

std::optional<Node> documentInfo(std::string_view text)
{
    const std::optional<std::string_view> dictionary = findInfoDictionary(text);
    if (!dictionary)
        return std::nullopt;
    const RawDictionary raw = parseDictionary(*dictionary);
    if (raw.empty())
        return std::nullopt;

    // All references are resolved together, so the text is passed over once for all of them.
    std::vector<ObjectKey> references;
    for (const auto& [key, value] : raw) {
        if (const std::optional<ObjectKey> reference
            = value.literal ? std::nullopt : referenceKey(value.text))
            references.push_back(*reference);
    }
    const ObjectKeyMap<SharedString> objectStrings = objectStringValues(text, references);

    Node info { .name = "DocumentInfo",
        .type = "InfoDictionary",
        .offset = 0,
        .length = 0,
        .description = "The /Info dictionary \u2014 classic document metadata." };
    info.fields.reserve(raw.size());
    std::size_t budget = outputBudget(text);
    const auto budgeted = [&](const RawValue& value, std::string_view key) {
        std::string shown = utf8Prefix(decodeValue(value, key, objectStrings, budget), budget);
        budget -= shown.size();
        return shown;
    };
    for (const StandardKey& standard : standardKeys) {
        if (const auto found = raw.find(std::string(standard.key)); found != raw.end())
            info.fields.push_back(
                field(found->first, budgeted(found->second, found->first), standard.description));
    }
    // The map orders keys by byte, which is code-point order for Latin-1.
    for (const auto& [key, value] : raw) {
        if (!infoDescription(key))
            info.fields.push_back(
                field(Platform::latin1ToUtf8(key), budgeted(value, key), "Custom metadata key."));
    }
    return info;
}

} // namespace

const PdfExtractor& PdfExtractor::shared()
{
    static const PdfExtractor extractor;
    return extractor;
}

bool PdfExtractor::matches(std::span<const std::uint8_t> data) const
{
    return asText(data).starts_with("%PDF-");
}

Node PdfExtractor::parse(const ByteBuffer& data, const std::map<std::string, FormatSpec>&) const
{
    if (!matches(data))
        throw ParseError("not a PDF (missing %PDF- header)", 0);
    // One character per byte: the scanners work on the bytes themselves.
    const std::string_view text = asText(data);

    Node root { .name = "pdf",
        .type = "pdf",
        .offset = 0,
        .length = static_cast<std::int64_t>(data.size()),
        .description = "PDF document \u2014 extracted document information." };
    if (const std::optional<std::string_view> version = detail::headerVersion(text))
        root.fields.push_back(
            field("pdf_version", std::string(*version), "PDF specification version from the file header."));
    root.fields.push_back(field("object_count", std::to_string(detail::countObjectHeaders(text)),
        "Indirect objects found (including incremental updates)."));
    if (contains(text, "/Linearized"))
        root.fields.push_back(field("linearized", "yes", "Optimized for fast web view (linearized)."));
    root.fields.push_back(field(
        "encrypted", detail::hasEncryptReference(text) ? "yes" : "no", "Whether the document is encrypted."));
    const bool xmp = contains(text, "<x:xmpmeta") || detail::hasMetadataType(text);
    root.fields.push_back(field(
        "xmp_metadata", xmp ? "present" : "absent", "Whether an XMP (XML) metadata stream is present."));
    if (std::optional<Node> info = documentInfo(text))
        root.children.push_back(std::move(*info));
    return root;
}

} // namespace KorvidKit
