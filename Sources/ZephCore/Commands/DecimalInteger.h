#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ZephCore {

// The whole text as a decimal integer: an optional sign, then ASCII digits only; nothing when
// it is anything else or out of the 64-bit range.
std::optional<std::int64_t> decimalInteger(std::string_view text);

} // namespace ZephCore
