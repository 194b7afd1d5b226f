#pragma once

#include "Platform/Fakes/FakeClipboard.h"
#include "Platform/Fakes/FakeDesktopApplications.h"
#include "ZephCore/Commands/ZephCLI.h"
#include "ZephCore/Environment/CommandEnvironment.h"

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Runs zeph command lines in-process over string streams, a fake clipboard and fake desktop
// entries with no browser.
struct CommandHarness {
    CommandHarness() { environment.applications = &applications; }

    std::ostringstream output;
    std::ostringstream error;
    std::istringstream input;
    Platform::FakeClipboard clipboard;
    Platform::FakeDesktopApplications applications;
    ZephCore::CommandEnvironment environment { output, error, input, clipboard };
    std::vector<ZephCore::ZephCommand> commands { ZephCore::zephCommands().begin(),
        ZephCore::zephCommands().end() };

    // Runs `handler` for the word instead of zeph's own.
    void replace(std::string_view word, ZephCore::CommandHandler handler)
    {
        for (ZephCore::ZephCommand& command : commands) {
            if (command.word == word)
                command.handler = handler;
        }
    }

    // `words` are the user's words; the program path is added in front.
    int run(std::vector<std::string> words, std::string standardInput = {})
    {
        input.str(std::move(standardInput));
        words.insert(words.begin(), "zeph");
        return ZephCore::ZephCLI::main(std::move(words), environment, commands);
    }
};
