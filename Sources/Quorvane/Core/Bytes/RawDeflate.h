#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Raw DEFLATE (no header, no checksum), as the session file stores its texts.
namespace Quorvane::RawDeflate {

// None when the stream would not fit in the input's length plus 64 bytes. Empty input gives
// empty output.
std::optional<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> bytes);
// The inverse; none for anything but one whole raw DEFLATE stream that yields at least one byte.
// Output may grow to DEFLATE's largest ratio, so whatever compress() made comes back.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> bytes);
// CRC-32 (as zlib and gzip compute it), which the session file keeps beside each stored text.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

} // namespace Quorvane::RawDeflate
