#pragma once

#include "ZephCore/Commands/ZephCommand.h"
#include "ZephCore/Environment/CommandEnvironment.h"

#include <span>
#include <string>
#include <vector>

namespace ZephCore {

// The version line, then the usage text, on standard error.
void showUsage(const CommandEnvironment& environment);

// Every command word zeph knows, with its handler; matched in this order, exactly and
// case-sensitively.
std::span<const ZephCommand> zephCommands();

namespace ZephCLI {

// zeph's front door: takes the argument vector (program path first), removes the global
// --debug and -d flags, runs one command of `commands` and returns the process's exit status.
int main(std::vector<std::string> arguments, CommandEnvironment& environment,
    std::span<const ZephCommand> commands = zephCommands());

} // namespace ZephCLI

} // namespace ZephCore
