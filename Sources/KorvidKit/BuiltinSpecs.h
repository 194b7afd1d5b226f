#pragma once

#include <span>
#include <string_view>

namespace KorvidKit {

// The complete JSON texts of the built-in format specs, in the order detection tries them.
std::span<const std::string_view> builtinSpecTexts();

} // namespace KorvidKit
