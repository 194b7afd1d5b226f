/*
 * Recognises an image by comparing its first bytes with file signatures, one format after another,
 * and returns at the first match.
 */
#include "KorvidKit/ImageMime.h"

#include <algorithm>
#include <string_view>

namespace KorvidKit {

namespace {

bool hasAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view expected)
{
    // The size test must come first, because subspan requires the range to lie within the bytes.
    return bytes.size() >= offset + expected.size()
        && std::ranges::equal(bytes.subspan(offset, expected.size()), expected,
            [](std::uint8_t byte, char c) { return byte == static_cast<std::uint8_t>(c); });
}

} // namespace

std::optional<std::string> sniffImageMime(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() >= 8 && hasAt(bytes, 0, "\x89PNG"))
        return "image/png";
    if (hasAt(bytes, 0, "\xFF\xD8\xFF"))
        return "image/jpeg";
    // GIF87a and GIF89a share these four bytes; six are required because either signature is that
    // long.
    if (bytes.size() >= 6 && hasAt(bytes, 0, "GIF8"))
        return "image/gif";
    if (hasAt(bytes, 0, "BM"))
        return "image/bmp";
    // Bytes 4 to 7 hold the RIFF chunk size, so they are not compared.
    if (bytes.size() >= 12 && hasAt(bytes, 0, "RIFF") && hasAt(bytes, 8, "WEBP"))
        return "image/webp";
    return std::nullopt;
}

} // namespace KorvidKit
