/*
 * Escapes and unescapes text for HTML, URLs and Base64, and cuts the query off a URL. Each
 * transform pairs a verdict function, which rates a text without changing it, with a rewrite
 * function that returns a new string or throws invalidInput. The HTML and percent decoders share
 * one scheme: search for the next marker, copy the untouched run before it, append the decoded
 * character and go on behind it. Base64 works from tables built at compile time, and its decoder
 * serves both the verdict and the rewrite. Encoders and decoders agree on valid UTF-8 as the only
 * text they exchange in the URL and Base64 pairs.
 */
#include "ZephCore/TransformEngine/BuiltinTransforms.h"

#include "Platform/Ascii.h"
#include "Platform/LargeBuffer.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

namespace ZephCore::detail {

namespace {

// Empty: unavailable; containing one of `signs`: likely; else possible.
template <const char* signs> TransformApplicability likelyWhenContaining(std::string_view text)
{
    if (text.empty())
        return TransformApplicability::unavailable("Empty input.");
    bool found = false;
    // A single sign needs no table, a plain search will do. The test is on the template argument,
    // so only one branch is compiled per sign list.
    if constexpr (signs[1] == '\0') {
        found = text.find(signs[0]) != std::string_view::npos;
    } else {
        static constexpr std::array<bool, 256> isSign = [] {
            std::array<bool, 256> table {};
            for (const char* sign = signs; *sign != '\0'; ++sign)
                table[static_cast<unsigned char>(*sign)] = true;
            return table;
        }();
        // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
        // index into the table.
        found = std::any_of(
            text.begin(), text.end(), [](char c) { return isSign[static_cast<unsigned char>(c)]; });
    }
    return found ? TransformApplicability::likely() : TransformApplicability::possible();
}

// Named arrays because likelyWhenContaining takes its signs as a template argument, which a string
// literal cannot be.
constexpr char htmlSpecials[] = "&<>\"'";
constexpr char ampersand[] = "&";
constexpr char percent[] = "%";
constexpr char questionMark[] = "?";

// Escaped per scalar, so a quote or "<" followed by a combining mark is escaped too:
// leaving it raw would let the text end an attribute value.
std::string htmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        case '"':
            out.append("&quot;");
            break;
        case '\'':
            out.append("&#39;");
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

using Platform::hexDigitValue;

// "#65", "#x41" or "#X41": at least one digit, a Unicode scalar value.
std::optional<char32_t> numericReference(std::string_view name)
{
    // Drops the "#", so the name must not be empty; entityCharacter checks that before calling.
    name.remove_prefix(1);
    const bool hex = !name.empty() && (name.front() == 'x' || name.front() == 'X');
    if (hex)
        name.remove_prefix(1);
    if (name.empty())
        return std::nullopt;
    const std::uint32_t base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (const char c : name) {
        const int digit = hexDigitValue(c);
        // The digit look-up knows A to F too, so the base is compared as well: "#4A" is decimal
        // and fails at 'A', whose value 10 is not below 10.
        if (digit < 0 || static_cast<std::uint32_t>(digit) >= base)
            return std::nullopt;
        value = value * base + static_cast<std::uint32_t>(digit);
        // Tested after each digit, so the value cannot wrap however many digits follow.
        if (value > 0x10FFFF)
            return std::nullopt;
    }
    // Surrogates are not scalar values and have no UTF-8 form, so "&#xD800;" stays in the text as
    // written.
    if (value >= 0xD800 && value <= 0xDFFF)
        return std::nullopt;
    return static_cast<char32_t>(value);
}

std::optional<char32_t> entityCharacter(std::string_view name)
{
    if (name == "amp")
        return U'&';
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    if (name == "nbsp")
        return U'\u00A0';
    if (!name.empty() && name.front() == '#')
        return numericReference(name);
    return std::nullopt;
}

bool isEntityNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The entity starting at the "&" at `ampersandAt`: its character and the offset past its ";".
// The whole entity spans at most 9 characters. Scanned per scalar, as the escape writes: a ";"
// with a combining mark after it still ends the entity, so "&amp;" before a mark comes back as "&".
std::optional<std::pair<char32_t, std::size_t>> entityAt(std::string_view text, std::size_t ampersandAt)
{
    // Enough for "#x1F600". With a longer name the scan stops on a byte that is not ";", and the
    // "&" is kept as plain text.
    constexpr std::size_t longestName = 7;
    std::size_t end = ampersandAt + 1;
    while (end < text.size() && end - ampersandAt - 1 < longestName && isEntityNameByte(text[end]))
        ++end;
    if (end >= text.size() || text[end] != ';')
        return std::nullopt;
    const std::optional<char32_t> character
        = entityCharacter(text.substr(ampersandAt + 1, end - ampersandAt - 1));
    if (!character)
        return std::nullopt;
    return std::pair { *character, end + 1 };
}

std::string htmlUnescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // `copied` is the end of the source already dealt with. An "&" that starts no entity is
    // skipped and goes out with the next run: in "a&x&lt;b" the second "&" is at 3, so "a&x" is
    // appended, then "<", and `copied` becomes 7.
    for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const auto entity = entityAt(text, at);
        if (!entity)
            continue;
        out.append(text.substr(copied, at - copied));
        Platform::appendUtf8(out, entity->first);
        copied = entity->second;
        // Back onto the ";", since the loop searches from at + 1. Decoded output is not scanned
        // again, so "&amp;lt;" gives "&lt;" and not "<".
        at = copied - 1;
    }
    out.append(text.substr(copied));
    return out;
}

constexpr char upperHexDigits[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

std::string urlEncoded(std::string_view text)
{
    // Malformed text is refused because urlDecoded could not give it back: it rejects any result
    // that is not UTF-8.
    if (!Platform::isValidUtf8(text))
        throw TransformError::invalidInput("Could not URL-encode input.");
    std::string out;
    // A guess at one and a half times the length; text made up of escapes reaches three times and
    // makes the string grow.
    out.reserve(text.size() + text.size() / 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            out.push_back(c);
        } else {
            // Escapes are per byte, so a scalar of several bytes gets several: "é" is C3 A9 and
            // becomes "%C3%A9". A space becomes "%20", not "+".
            out.push_back('%');
            out.push_back(upperHexDigits[byte >> 4]);
            out.push_back(upperHexDigits[byte & 0xF]);
        }
    }
    return out;
}

// All or nothing: one bad escape or a result that is not UTF-8 fails the whole text.
std::string urlDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // The search resumes behind the escape in the source, so a decoded "%" starts no new one:
    // "%2541" gives "%41".
    for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', copied)) {
        // The bound covers both digits, so "%4" at the end fails without a read past the text.
        // `low` is looked up only after a good `high`, which lets the one test below cover both.
        const int high = at + 2 < text.size() ? hexDigitValue(text[at + 1]) : -1;
        const int low = high >= 0 ? hexDigitValue(text[at + 2]) : -1;
        if (low < 0)
            throw TransformError::invalidInput("Input contains invalid percent-encoding.");
        out.append(text.substr(copied, at - copied));
        out.push_back(static_cast<char>(high * 16 + low));
        copied = at + 3;
    }
    out.append(text.substr(copied));
    // Checked on the finished text, as one escape may be just part of a scalar: "%C3%A9" passes,
    // "%C3" alone does not.
    if (!Platform::isValidUtf8(out))
        throw TransformError::invalidInput("Input contains invalid percent-encoding.");
    return out;
}

std::string withoutQuery(std::string_view text)
{
    // Without a "?" find returns npos and the whole text is kept. With one, a fragment behind it
    // goes too: "a?b#c" gives "a".
    return std::string(text.substr(0, text.find('?')));
}

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> base64Values = [] {
    std::array<std::int8_t, 256> values {};
    // Zero is the value of 'A', so characters outside the alphabet need a mark of their own.
    values.fill(-1);
    for (std::int8_t i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(base64Alphabet[i])] = i;
    return values;
}();

// Two alphabet characters per entry, indexed by 12 bits: two look-ups encode three bytes.
constexpr std::array<std::array<char, 2>, 4096> base64Pairs = [] {
    std::array<std::array<char, 2>, 4096> pairs {};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = { base64Alphabet[i >> 6], base64Alphabet[i & 63] };
    return pairs;
}();

// Each character's six bits already shifted to its place in a group of four, so a group is four
// look-ups or-ed together; anything outside the alphabet sets the top bit.
constexpr std::uint32_t notBase64 = 0x8000'0000;
constexpr std::array<std::array<std::uint32_t, 256>, 4> base64Shifted = [] {
    std::array<std::array<std::uint32_t, 256>, 4> tables {};
    for (std::size_t place = 0; place < 4; ++place) {
        tables[place].fill(notBase64);
        // The shifts are 18, 12, 6 and 0, filling 24 bits, so the error mark in bit 31 never meets
        // data.
        for (std::uint32_t i = 0; i < 64; ++i)
            tables[place][static_cast<unsigned char>(base64Alphabet[i])] = i << (18 - 6 * place);
    }
    return tables;
}();

std::string base64Encoded(std::string_view text)
{
    // Keeps the pair reversible: base64DecodedText refuses bytes that are not UTF-8.
    if (!Platform::isValidUtf8(text))
        throw TransformError::invalidInput("Input is not valid UTF-8.");
    std::string out;
    Platform::reserveLarge(out, (text.size() + 2) / 3 * 4);
    // Filling with "=" up front supplies the padding; the code below overwrites only the places
    // that carry data. One byte gives (1 + 2) / 3 * 4 = 4 characters.
    out.resize((text.size() + 2) / 3 * 4, '=');
    char* written = out.data();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        const std::uint32_t group
            = std::uint32_t { bytes[i] } << 16 | std::uint32_t { bytes[i + 1] } << 8 | bytes[i + 2];
        // "Man" is 0x4D616E: the upper 12 bits, 0x4D6, look up "TW" and the lower, 0x16E, look up
        // "Fu".
        std::memcpy(written, base64Pairs[group >> 12].data(), 2);
        std::memcpy(written + 2, base64Pairs[group & 0xFFF].data(), 2);
        written += 4;
    }
    // One or two bytes are left, with zeros in place of the missing ones: "M" becomes "TQ==" and
    // "Ma" becomes "TWE=".
    if (const std::size_t rest = text.size() - i; rest > 0) {
        const std::uint32_t group
            = std::uint32_t { bytes[i] } << 16 | (rest == 2 ? std::uint32_t { bytes[i + 1] } << 8 : 0);
        *written++ = base64Alphabet[group >> 18];
        *written++ = base64Alphabet[(group >> 12) & 63];
        if (rest == 2)
            *written = base64Alphabet[(group >> 6) & 63];
    }
    return out;
}

bool isBase64Skipped(char c)
{
    return c == '\n' || c == '\r' || c == ' ';
}

// The standard decoder over the compact text (line feeds, carriage returns and spaces skipped):
// padding required, nothing else ignored, "=" only as the last one or two characters.
std::optional<std::string> base64Decoded(std::string_view text)
{
    // One past the largest alphabet value, so it is told apart from both data and the -1 of
    // foreign characters.
    constexpr std::int8_t pad = 64;
    std::string out;
    Platform::reserveLarge(out, text.size() / 4 * 3);
    // An upper bound, since skipped characters and padding are counted as data. Every four
    // characters yield at most three bytes, so the writes stay inside, and the surplus is cut off
    // at the end.
    out.resize(text.size() / 4 * 3, '\0');
    char* written = out.data();
    std::array<std::int8_t, 4> quad {};
    std::size_t filled = 0;
    bool ended = false; // a padded quad came, so nothing may follow
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t at = 0;
    while (at < text.size()) {
        // Whole groups of four alphabet characters, the bulk of any input, decode at once;
        // padding, skipped characters and errors take the careful path below.
        if (filled == 0) {
            while (at + 4 <= text.size()) {
                const std::uint32_t group = base64Shifted[0][bytes[at]] | base64Shifted[1][bytes[at + 1]]
                    | base64Shifted[2][bytes[at + 2]] | base64Shifted[3][bytes[at + 3]];
                // Nothing has been written or consumed for this group yet, so the path below
                // rereads it from its first character. A group that follows padding is sent there
                // to be refused.
                if ((group & notBase64) != 0 || ended)
                    break;
                written[0] = static_cast<char>(group >> 16);
                written[1] = static_cast<char>((group >> 8) & 0xFF);
                written[2] = static_cast<char>(group & 0xFF);
                written += 3;
                at += 4;
            }
            if (at >= text.size())
                break;
        }
        const char c = text[at++];
        if (isBase64Skipped(c))
            continue;
        // Skipped characters have already passed, so "TQ==" may be followed by a line feed but not
        // by more data.
        if (ended)
            return std::nullopt;
        const std::int8_t value = c == '=' ? pad : base64Values[static_cast<unsigned char>(c)];
        // Refuses a foreign character, a "=" in the first two places, where there are too few bits
        // for a byte, and data after a "=" in the same quad, as in "TQ=a".
        if (value < 0 || (value == pad && filled < 2)
            || (value != pad && filled > 0 && quad[filled - 1] == pad))
            return std::nullopt;
        quad[filled++] = value;
        if (filled < 4)
            continue;
        // A pad in the third place implies one in the fourth, because the check above lets no data
        // follow it.
        const std::size_t count = quad[2] == pad ? 1 : quad[3] == pad ? 2 : 3;
        std::uint32_t group = 0;
        // `count` bytes come from count + 1 characters. Pads must stay out, as their value 64
        // would spill into the neighbour's bits. "TQ==" gives 19 << 18 | 16 << 12 = 0x4D0000,
        // whose top byte is "M".
        for (std::size_t k = 0; k < count + 1; ++k)
            group |= static_cast<std::uint32_t>(quad[k]) << (18 - 6 * k);
        *written++ = static_cast<char>(group >> 16);
        if (count > 1)
            *written++ = static_cast<char>((group >> 8) & 0xFF);
        if (count > 2)
            *written++ = static_cast<char>(group & 0xFF);
        ended = count < 3;
        filled = 0;
    }
    // One to three characters are left over, so padding is missing: "TQ" fails.
    if (filled != 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written - out.data()));
    return out;
}

// Line feeds, carriage returns and spaces removed; tabs stay.
std::string base64Compact(std::string_view text)
{
    std::string compact;
    compact.reserve(text.size());
    for (const char c : text) {
        if (!isBase64Skipped(c))
            compact.push_back(c);
    }
    return compact;
}

bool isBase64AlphabetByte(unsigned char c)
{
    // Accepts "=" at any place; whether it stands where padding may is left to base64Decoded.
    return base64Values[c] >= 0 || c == '=';
}

TransformApplicability base64DecodeVerdict(std::string_view text)
{
    // One pass without copying: the compact length and whether every byte is in the alphabet.
    std::size_t compactBytes = 0;
    bool inAlphabet = true;
    bool ascii = true;
    for (const char c : text) {
        if (isBase64Skipped(c))
            continue;
        const auto byte = static_cast<unsigned char>(c);
        ++compactBytes;
        inAlphabet = inAlphabet && isBase64AlphabetByte(byte);
        ascii = ascii && byte < 0x80;
    }
    if (compactBytes == 0)
        return TransformApplicability::unavailable("Empty input.");
    // The length counts characters; only text beyond ASCII can hold fewer than its bytes.
    const std::int64_t characters
        = ascii ? static_cast<std::int64_t>(compactBytes) : Platform::graphemeCount(base64Compact(text));
    // Length is judged before the alphabet, which decides the reason given: "ab!" fails on its
    // length, "abc!" on its characters.
    if (characters % 4 != 0)
        return TransformApplicability::unavailable("Length not a multiple of 4.");
    if (!inAlphabet)
        return TransformApplicability::unavailable("Contains characters outside the Base64 alphabet.");
    // The full decode makes the verdict firm: it applies the same two checks as base64DecodedText,
    // so a text rated primary decodes there without an error. The decoded bytes are dropped.
    const std::optional<std::string> decoded = base64Decoded(text);
    if (!decoded || !Platform::isValidUtf8(*decoded))
        return TransformApplicability::unavailable("Does not decode to valid UTF-8.");
    return TransformApplicability::primary();
}

std::string base64DecodedText(std::string_view text)
{
    std::optional<std::string> decoded = base64Decoded(text);
    // transform() gets here without asking for the verdict, so both checks are made again.
    if (!decoded)
        throw TransformError::invalidInput("Invalid Base64 input.");
    if (!Platform::isValidUtf8(*decoded))
        throw TransformError::invalidInput("Decoded bytes are not valid UTF-8.");
    // The explicit move is needed: returning *decoded by itself would copy the string, as it is
    // not a local variable's name.
    return std::move(*decoded);
}

TextKindSet urlKinds()
{
    return { TextKind::url, TextKind::plain, TextKind::unknown };
}

} // namespace

TransformPointer makeHtmlEscapeTransform()
{
    // Base64 text is left out of the input kinds; neither its alphabet nor "=" contains a
    // character that htmlEscaped changes.
    return std::make_shared<FunctionTransform>("html.escape", "HTML Escape",
        everyTextKindBut(TextKind::base64), TextKind::plain, likelyWhenContaining<htmlSpecials>, htmlEscaped);
}

TransformPointer makeHtmlUnescapeTransform()
{
    return std::make_shared<FunctionTransform>("html.unescape", "HTML Unescape",
        TextKindSet { TextKind::html, TextKind::xml, TextKind::plain, TextKind::unknown }, TextKind::plain,
        likelyWhenContaining<ampersand>, htmlUnescaped);
}

TransformPointer makeUrlEncodeTransform()
{
    return std::make_shared<FunctionTransform>(
        "url.encode", "URL Encode", urlKinds(), TextKind::url, possibleUnlessEmpty, urlEncoded);
}

TransformPointer makeUrlDecodeTransform()
{
    return std::make_shared<FunctionTransform>(
        "url.decode", "URL Decode", urlKinds(), TextKind::plain, likelyWhenContaining<percent>, urlDecoded);
}

TransformPointer makeUrlRemoveQueryTransform()
{
    // Text without a "?" is still rated possible and comes back unchanged.
    return std::make_shared<FunctionTransform>("url.removeQuery", "Remove Query", urlKinds(), TextKind::url,
        likelyWhenContaining<questionMark>, withoutQuery);
}

TransformPointer makeBase64EncodeTransform()
{
    return std::make_shared<FunctionTransform>("base64.encode", "Base64 Encode",
        everyTextKindBut(TextKind::base64), TextKind::base64, possibleUnlessEmpty, base64Encoded);
}

TransformPointer makeBase64DecodeTransform()
{
    // Uses a verdict of its own, since a search for signs cannot tell Base64 from ordinary words.
    return std::make_shared<FunctionTransform>("base64.decode", "Base64 Decode",
        TextKindSet { TextKind::base64, TextKind::plain, TextKind::unknown }, TextKind::plain,
        base64DecodeVerdict, base64DecodedText);
}

} // namespace ZephCore::detail
