#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"

#include <string>
#include <vector>

namespace ZephCore {

// zeph keys: types the first argument's key string. Throws HelperError without one; ends the
// command with status 5 when input cannot be sent, and 2, 3 or 4 when the string does not parse.
void handleKeys(const std::vector<std::string>& arguments, CommandEnvironment& environment);

} // namespace ZephCore
