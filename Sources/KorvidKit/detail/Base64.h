#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace KorvidKit::detail {

// Standard Base64 with padding and no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);

} // namespace KorvidKit::detail
