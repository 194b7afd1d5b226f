#pragma once

#include "Platform/Fakes/FakeClipboard.h"
#include "ZephCore/Commands/CommandEnvironment.h"
#include "ZephCore/Commands/CommandHandlers.h"
#include "ZephCore/Commands/ZephCLI.h"

#include <sstream>
#include <string>
#include <vector>

// Runs zeph command lines in-process over string streams and a fake clipboard.
struct CommandHarness {
    std::ostringstream output;
    std::ostringstream error;
    std::istringstream input;
    Platform::FakeClipboard clipboard;
    ZephCore::CommandEnvironment environment{output, error, input, clipboard};
    ZephCore::CommandHandlers handlers = ZephCore::zephCommandHandlers();

    // `words` are the user's words; the program path is added in front.
    int run(std::vector<std::string> words, std::string standardInput = {})
    {
        input.str(std::move(standardInput));
        words.insert(words.begin(), "zeph");
        return ZephCore::ZephCLI::main(std::move(words), environment, handlers);
    }
};
