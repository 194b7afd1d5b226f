#include "Platform/X11/X11Clipboard.h"
#include "ZephCore/Commands/CommandEnvironment.h"
#include "ZephCore/Commands/CommandHandlers.h"
#include "ZephCore/Commands/ZephCLI.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Each command flushes what it writes; unsynchronised streams read standard input in blocks.
    std::ios::sync_with_stdio(false);
    Platform::X11Clipboard clipboard;
    ZephCore::CommandEnvironment environment{std::cout, std::cerr, std::cin, clipboard};
    return ZephCore::ZephCLI::main(std::vector<std::string>(argv, argv + argc), environment,
                                   ZephCore::zephCommandHandlers());
}
