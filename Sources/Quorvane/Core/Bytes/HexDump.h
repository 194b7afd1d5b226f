#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace Quorvane {

// The printable hex dump of bytes: lines of 16 bytes, each "%08X  <hex column>  <characters>",
// the hex column padded to 47 characters, bytes outside 32 to 126 shown as "."; lines joined
// by a line feed, none after the last. Empty bytes give the empty text.
QString hexDump(std::span<const std::uint8_t> bytes);

} // namespace Quorvane
