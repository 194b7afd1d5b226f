#pragma once

#include "ZephCore/Keys/KeyAction.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ZephCore {

// Key names (lower case) to virtual key codes: key positions of the ANSI layout, 110 names.
const std::map<std::string, std::uint16_t, std::less<>>& keyMap();
// Modifier names to their flags: cmd, command, ctrl, control, alt, option, shift.
const std::map<std::string, KeyModifierFlags, std::less<>>& modifierMap();

// The key name that types `character` with Shift on the ANSI layout ("!" is "1"), or nothing.
std::optional<std::string_view> shiftedKeyName(std::string_view character);
// The key name that types a punctuation `character` without Shift ("." is "period"), or nothing.
std::optional<std::string_view> unshiftedKeyName(std::string_view character);
// The character an escape name of insert and trim texts stands for ("slash" is "/"), or nothing.
std::optional<std::string_view> escapeCharacter(std::string_view name);

} // namespace ZephCore
