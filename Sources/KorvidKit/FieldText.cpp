/*
 * Turns raw field bytes into UTF-8 text, either for display or by decoding a charset. decodeString
 * picks the decoder; the UTF-16 charsets go through decodeMarkedUtf16, which settles the byte
 * order before decodeUtf16 joins the units. Those decoders return no value on malformed input, and
 * decodeString then falls back to asciiString, so its callers get a text in either case.
 */
#include "KorvidKit/FieldText.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <optional>

namespace KorvidKit {

namespace {

// Strict decoding: an odd byte count or an unpaired surrogate rejects the whole input instead of
// giving partial text.
std::optional<std::string> decodeUtf16(std::span<const std::uint8_t> bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto unitAt = [&](std::size_t index) {
        const unsigned first = bytes[index];
        const unsigned second = bytes[index + 1];
        return static_cast<char32_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        char32_t unit = unitAt(index);
        // A low surrogate is valid only after a high one, and that pairing consumes it below, so
        // meeting one here means it stands alone.
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            index += 2;
            if (index >= bytes.size())
                return std::nullopt;
            const char32_t low = unitAt(index);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each surrogate carries ten bits. For D83D DE00 this is 0x10000 + (0x3D << 10) +
            // 0x200, which gives 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        Platform::appendUtf8(text, unit);
    }
    return text;
}

// A leading byte-order mark decides the byte order and is not part of the text.
std::optional<bool> byteOrderMark(std::span<const std::uint8_t> bytes)
{
    // True stands for big-endian and false for little-endian; no value means there is no mark.
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return true;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return false;
    return std::nullopt;
}

std::optional<std::string> decodeMarkedUtf16(std::span<const std::uint8_t> bytes, bool unmarkedBigEndian)
{
    if (const std::optional<bool> bigEndian = byteOrderMark(bytes))
        return decodeUtf16(bytes.subspan(2), *bigEndian);
    return decodeUtf16(bytes, unmarkedBigEndian);
}

} // namespace

std::string hexString(std::span<const std::uint8_t> bytes, std::size_t max)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    const std::size_t shown = std::min(bytes.size(), max);
    // Two digits and a blank for each byte, plus four bytes for the blank and the ellipsis, which
    // takes three bytes in UTF-8.
    text.reserve(shown * 3 + 4);
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0)
            text.push_back(' ');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    if (bytes.size() > max)
        text += " \u2026";
    return text;
}

std::string asciiString(std::span<const std::uint8_t> bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        if (byte >= 0x20 && byte <= 0x7E)
            text.push_back(static_cast<char>(byte));
        else if (byte != 0)
            text.push_back('.');
    }
    return text;
}

std::string decodeString(std::span<const std::uint8_t> bytes, Charset charset)
{
    std::optional<std::string> text;
    // Latin-1 returns directly because each byte maps to a character; the other charsets leave
    // text empty when the bytes are malformed.
    switch (charset) {
    case Charset::utf8: {
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (Platform::isValidUtf8(view))
            text = std::string(view);
        break;
    }
    case Charset::utf16:
    case Charset::utf16le:
        text = decodeMarkedUtf16(bytes, false);
        // Text that is not little-endian may still be big-endian, the order of unmarked UTF-16.
        if (!text && !byteOrderMark(bytes))
            text = decodeUtf16(bytes, true);
        break;
    case Charset::utf16be:
        text = decodeMarkedUtf16(bytes, true);
        break;
    case Charset::latin1:
        return Platform::latin1ToUtf8(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    return text ? std::move(*text) : asciiString(bytes);
}

} // namespace KorvidKit
