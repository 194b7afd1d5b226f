#pragma once

#include "ZephCore/Commands/CommandEnvironment.h"
#include "ZephCore/Commands/CommandHandlers.h"

#include <string>
#include <vector>

namespace ZephCore {

// The version line, then the usage text, on standard error.
void showUsage(const CommandEnvironment& environment);

namespace ZephCLI {

// zeph's front door: takes the argument vector (program path first), removes the global
// --debug and -d flags, runs one command and returns the process's exit status.
int main(
    std::vector<std::string> arguments, CommandEnvironment& environment, const CommandHandlers& handlers);

} // namespace ZephCLI

} // namespace ZephCore
