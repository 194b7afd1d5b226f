#pragma once

#include "KorvidKit/FormatSpec.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The display texts and text decodings of decoded fields.
namespace KorvidKit {

// The first `max` bytes as lower-case hexadecimal pairs separated by blanks, then " …" when
// more bytes follow.
std::string hexString(std::span<const std::uint8_t> bytes, std::size_t max);

// Printable ASCII as itself, zero bytes left out, every other byte as ".".
std::string asciiString(std::span<const std::uint8_t> bytes);

// Decodes text; never fails: bytes that are not valid in the charset read as asciiString.
// UTF-16 honours a leading byte-order mark and drops it; unmarked "utf16" text is little-endian.
std::string decodeString(std::span<const std::uint8_t> bytes, Charset charset);

} // namespace KorvidKit
