/*
 * Turns textual forms of bytes into bytes, for expected values and for input wrapped in text
 * encodings. Expected values come from literal or prefixed tokens, or from plain hexadecimal text.
 * Envelope steps run in order, each on the output of the last step that decoded, after white space
 * is removed. The two hexadecimal paths share one pair decoder but treat bad digits differently:
 * one drops the pair, the other rejects the whole text.
 */
#include "KorvidKit/ByteTokens.h"

#include "KorvidKit/detail/Ascii.h"
#include "KorvidKit/detail/Characters.h"
#include "Platform/Unicode.h"

namespace KorvidKit {

namespace {

using detail::hexDigitValue;

// Decodes one or two digits; a single digit is the low half, so "C" gives 0x0C.
std::optional<std::uint8_t> hexByte(std::string_view characters)
{
    int value = 0;
    for (const char c : characters) {
        // A character of several bytes is never a hexadecimal digit.
        if (characters.size() > 2 || hexDigitValue(c) < 0)
            return std::nullopt;
        value = value * 16 + hexDigitValue(c);
    }
    return static_cast<std::uint8_t>(value);
}

// The input read as UTF-8 text with its white space taken out; no value when anything else
// but ASCII remains, since neither Base64 nor hexadecimal text can hold it.
std::optional<std::string> compactAsciiText(std::span<const std::uint8_t> data)
{
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    std::string compact;
    compact.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        // nextScalar advances index, so the start is kept to measure how many bytes the character
        // took and to copy it.
        const std::size_t start = index;
        const char32_t scalar = Platform::nextScalar(text, index);
        // This test precedes the ASCII test so that white space outside ASCII is dropped too, not
        // rejected.
        if (Platform::isWhiteSpace(scalar))
            continue;
        if (scalar >= 0x80 || index - start != 1)
            return std::nullopt;
        compact.push_back(text[start]);
    }
    return compact;
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard Base64 with "=" padding: whole groups of four, padding only at the very end.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    // Counting stops at two, so a third "=" stays among the digits and makes decoding fail.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int value = base64Value(text[i]);
        if (value < 0)
            return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
        // Four 6-bit values fill 24 bits, which leave as three bytes; clearing the group keeps
        // them out of the next one.
        if (i % 4 == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
        }
    }
    // Two digits hold 12 bits, of which the top 8 are the byte: "TQ==" gives 19 and 16, so group
    // is 1232 and 1232 >> 4 is 77, "M".
    if (padding == 2) {
        bytes.push_back(static_cast<std::uint8_t>(group >> 4));
    } else if (padding == 1) {
        // Three digits hold 18 bits, so the bytes sit above bits 10 and 2: "TWE=" gives 77 and 97,
        // "Ma".
        bytes.push_back(static_cast<std::uint8_t>(group >> 10));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return bytes;
}

} // namespace

std::vector<std::uint8_t> expectedBytes(std::string_view token)
{
    if (!detail::hasHexPrefix(token))
        return { token.begin(), token.end() };
    const std::string_view digits = token.substr(2);
    // Pairs are counted in characters, not bytes, so a character of several bytes uses up one
    // place and spoils only its own pair.
    const std::vector<std::size_t> bounds = detail::characterBoundaries(digits);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < bounds.size(); i += 2) {
        // With an odd count the last character stands alone: boundaries 0, 1, 2, 3 for "ABC" give
        // AB and then 0C.
        const std::size_t end = bounds[std::min(i + 2, bounds.size() - 1)];
        if (const std::optional<std::uint8_t> byte = hexByte(digits.substr(bounds[i], end - bounds[i])))
            bytes.push_back(*byte);
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> expectedBytesFromHex(std::string_view text)
{
    // An odd length is refused here, whereas expectedBytes accepts a lone last digit.
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::optional<std::uint8_t> byte = hexByte(text.substr(i, 2));
        if (!byte)
            return std::nullopt;
        bytes.push_back(*byte);
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> unwrapEnvelope(
    std::span<const std::uint8_t> data, const std::optional<std::vector<EnvelopeStep>>& steps)
{
    if (!steps)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> unwrapped;
    for (const EnvelopeStep& step : *steps) {
        const bool base64 = detail::equalsIgnoringCase(step.type, "base64");
        // Steps of other types are passed over, and so is a step whose decoding fails; the next
        // one then works on the same bytes.
        if (!base64 && !detail::equalsIgnoringCase(step.type, "hex"))
            continue;
        const std::optional<std::string> text = compactAsciiText(unwrapped ? *unwrapped : data);
        if (!text)
            continue;
        std::optional<std::vector<std::uint8_t>> decoded
            = base64 ? decodeBase64(*text) : expectedBytesFromHex(*text);
        // Both the text and the decoded bytes are separate copies, so replacing the source here is
        // fine. An empty result still counts as decoded.
        if (decoded)
            unwrapped = std::move(decoded);
    }
    return unwrapped;
}

std::vector<std::uint8_t> applyEnvelope(
    std::span<const std::uint8_t> data, const std::optional<std::vector<EnvelopeStep>>& steps)
{
    std::optional<std::vector<std::uint8_t>> unwrapped = unwrapEnvelope(data, steps);
    // When no step decoded anything, the caller gets a copy of the input, so there is a result
    // either way.
    return unwrapped ? std::move(*unwrapped) : std::vector<std::uint8_t>(data.begin(), data.end());
}

} // namespace KorvidKit
