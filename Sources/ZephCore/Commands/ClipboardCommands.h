#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"

#include <string>
#include <vector>

namespace ZephCore {

// Writes the clipboard's text to standard output as it is, with no newline added.
void handlePaste(const std::vector<std::string>& arguments, CommandEnvironment& environment);
// Puts all of standard input on the clipboard; empty or invalid UTF-8 input leaves it empty.
void handleCopy(const std::vector<std::string>& arguments, CommandEnvironment& environment);

} // namespace ZephCore
