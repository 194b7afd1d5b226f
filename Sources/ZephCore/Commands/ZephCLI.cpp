#include "ZephCore/Commands/ZephCLI.h"

#include "ZephCore/Commands/CommandExit.h"
#include "ZephCore/Commands/HelperError.h"
#include "ZephCore/Commands/UsageText.h"
#include "ZephCore/ZephVersion.h"

#include <algorithm>
#include <exception>

namespace ZephCore {

namespace {

constexpr std::string_view copyrightLine = "Copyright © 2026 Dunmere. All rights reserved.\n";

enum class Command {
    healthcheck,
    keys,
    paste,
    copy,
    browserTab,
    browserDefault,
    moveMouse,
    settings,
    moveApp,
    version,
    help,
};

struct CommandWord {
    std::string_view word;
    Command command;
};

// Matched in this order, exactly and case-sensitively.
constexpr CommandWord commandWords[] = {
    {"healthcheck", Command::healthcheck},
    {"keys", Command::keys},
    {"paste", Command::paste},
    {"copy", Command::copy},
    {"browser-tab", Command::browserTab},
    {"browser-default", Command::browserDefault},
    {"move-mouse", Command::moveMouse},
    {"settings", Command::settings},
    {"move-app", Command::moveApp},
    {"version", Command::version},
    {"--version", Command::version},
    {"-v", Command::version},
    {"help", Command::help},
    {"--help", Command::help},
    {"-h", Command::help},
};

[[noreturn]] void reportUnavailable(std::string_view word, const CommandEnvironment& environment)
{
    environment.writeError("Error: zeph " + std::string(word) + " is not available in this build\n");
    throw CommandExit(1);
}

void runHandler(const CommandHandler& handler, std::string_view word,
    const std::vector<std::string>& arguments, CommandEnvironment& environment)
{
    if (!handler)
        reportUnavailable(word, environment);
    handler(arguments, environment);
}

void dispatch(Command command, std::string_view word, const std::vector<std::string>& arguments,
              CommandEnvironment& environment, const CommandHandlers& handlers)
{
    switch (command) {
    case Command::healthcheck: runHandler(handlers.healthcheck, word, {}, environment); break;
    case Command::keys: runHandler(handlers.keys, word, arguments, environment); break;
    case Command::paste: runHandler(handlers.paste, word, arguments, environment); break;
    case Command::copy: runHandler(handlers.copy, word, arguments, environment); break;
    case Command::browserTab: runHandler(handlers.browserTab, word, arguments, environment); break;
    case Command::browserDefault: runHandler(handlers.browserDefault, word, arguments, environment); break;
    case Command::moveMouse: runHandler(handlers.moveMouse, word, arguments, environment); break;
    case Command::settings: runHandler(handlers.settings, word, arguments, environment); break;
    case Command::moveApp:
        if (arguments.empty()) {
            environment.writeError("Usage: zeph move-app <left|right|up|down>\n");
            throw CommandExit(1);
        }
        if (!handlers.moveApp)
            reportUnavailable(word, environment);
        // Words after the direction are ignored.
        handlers.moveApp(arguments.front(), environment);
        break;
    case Command::version:
        environment.writeOutput(ZephVersion::fullVersionString() + "\n" + std::string(copyrightLine));
        break;
    case Command::help:
        showUsage(environment);
        environment.writeError(keyNameHelpText);
        break;
    }
}

} // namespace

void showUsage(const CommandEnvironment& environment)
{
    environment.writeError(ZephVersion::fullVersionString() + std::string(usageText));
}

int ZephCLI::main(
    std::vector<std::string> arguments, CommandEnvironment& environment, const CommandHandlers& handlers)
{
    const auto isDebugFlag
        = [](const std::string& argument) { return argument == "--debug" || argument == "-d"; };
    const auto flags = std::remove_if(arguments.begin(), arguments.end(), isDebugFlag);
    if (flags != arguments.end())
        environment.zephDebugEnabled = true;
    arguments.erase(flags, arguments.end());

    try {
        if (arguments.size() < 2) {
            showUsage(environment);
            return 1;
        }
        const std::string& word = arguments[1];
        const auto known = std::find_if(std::begin(commandWords), std::end(commandWords),
                                        [&](const CommandWord& entry) { return entry.word == word; });
        if (known == std::end(commandWords)) {
            showUsage(environment);
            return 1;
        }
        const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
        try {
            dispatch(known->command, word, rest, environment, handlers);
        } catch (const HelperError& error) {
            environment.writeError("Error: " + std::string(error.what()) + "\n");
            return 4;
        }
        return 0;
    } catch (const CommandExit& exit) {
        return exit.status();
    } catch (const std::exception& error) {
        // A failure of the platform (no display, a file that cannot be written) ends the command.
        environment.writeError("Error: " + std::string(error.what()) + "\n");
        return 1;
    }
}

} // namespace ZephCore
