#pragma once

#include "ZephCore/Keys/KeyAction.h"
#include "ZephCore/Keys/KeysParseError.h"

#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// Longest pause a key string may ask for, in milliseconds: its wait in microseconds fits 32 bits.
constexpr std::int64_t longestPauseMilliseconds = 4'294'967;

// The actions of a key string, in order. Throws KeysParseError, and then nothing of the string
// may be carried out.
std::vector<KeyAction> parseKeysString(std::string_view keys);

// `text` with each braced escape name ("{slash}") replaced by its character. Other braced
// words stay as written; a brace without its closing brace is kept.
std::string expandEscapeSequences(std::string_view text);

} // namespace ZephCore
