#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"
#include "ZephCore/Environment/Store.h"

#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// `zeph settings [name] [value]` and `zeph settings --remove <name>` on config.json.
void handleSettings(const std::vector<std::string>& arguments, CommandEnvironment& environment);

// The kind a typed value text stores as: true/false in any case, a 64-bit decimal integer,
// a finite C-locale floating-point number, else the text itself.
Store::Value inferredValue(std::string_view text);
// How list and get show a stored value.
std::string valueText(const Store::Value& value);

} // namespace ZephCore
