#pragma once

#include <string_view>

namespace ZephCore {

// The usage text that follows the version line (it opens with two line feeds).
extern const std::string_view usageText;
// The names the key syntax understands, printed by the help command after the usage.
extern const std::string_view keyNameHelpText;

} // namespace ZephCore
