/*
 * Takes one command line from the argument vector to an exit status. ZephCLI::main strips the
 * debug flags, finds the command word in the table and calls its handler with the remaining
 * arguments. Small adapters give handlers that need other parameters the table's common signature.
 * Handlers report failure by throwing, and main turns each kind of exception into a status.
 */
#include "ZephCore/Commands/ZephCLI.h"

#include "ZephCore/Commands/BrowserDefaultCommand.h"
#include "ZephCore/Commands/BrowserTabCommand.h"
#include "ZephCore/Commands/ClipboardCommands.h"
#include "ZephCore/Commands/DesktopScriptRunner.h"
#include "ZephCore/Commands/HealthCheck.h"
#include "ZephCore/Commands/HelperError.h"
#include "ZephCore/Commands/KeysCommand.h"
#include "ZephCore/Commands/MouseCommand.h"
#include "ZephCore/Commands/SettingsCommand.h"
#include "ZephCore/Commands/UsageText.h"
#include "ZephCore/Environment/CommandExit.h"
#include "ZephCore/Environment/DesktopAccess.h"
#include "ZephCore/WindowSnapping/MoveAppCommand.h"
#include "ZephCore/ZephVersion.h"

#include <algorithm>
#include <exception>

namespace ZephCore {

namespace {

constexpr std::string_view copyrightLine = "Copyright © 2026 Dunmere. All rights reserved.\n";

// The script runner reaches the desktop only when the script runs, after the arguments are checked.
class EnvironmentScriptRunner final : public ScriptRunner {
public:
    // Keeps a reference, so the environment must outlive the runner; runBrowserTab uses it only
    // within its own call.
    explicit EnvironmentScriptRunner(const CommandEnvironment& environment)
        : environment_(environment)
    {
    }

    void run(const BrowserScript& script) override
    {
        DesktopScriptRunner(windowSystem(environment_), desktopApplications(environment_)).run(script);
    }

private:
    const CommandEnvironment& environment_;
};

void runHealthcheck(const std::vector<std::string>&, CommandEnvironment& environment)
{
    handleHealthcheck(environment);
}

void runBrowserTab(const std::vector<std::string>& arguments, CommandEnvironment& environment)
{
    EnvironmentScriptRunner runner(environment);
    handleBrowserTab(arguments, environment, runner);
}

void runBrowserDefault(const std::vector<std::string>& arguments, CommandEnvironment& environment)
{
    // The applications service is fetched before the handler starts, so a failure to get it comes
    // ahead of the handler's own argument checks.
    handleBrowserDefault(arguments, environment, desktopApplications(environment));
}

void runMoveApp(const std::vector<std::string>& arguments, CommandEnvironment& environment)
{
    // Guards the front() call below, which is undefined on an empty vector.
    if (arguments.empty()) {
        environment.writeError("Usage: zeph move-app <left|right|up|down>\n");
        throw CommandExit(1);
    }
    // Words after the direction are ignored; the command line passes no saved locations and
    // every step type.
    handleMoveApp(arguments.front(), {}, StateFilters {}, false, environment);
}

void showVersion(const std::vector<std::string>&, CommandEnvironment& environment)
{
    environment.writeOutput(ZephVersion::fullVersionString() + "\n" + std::string(copyrightLine));
}

// Both texts go to standard error, yet the status is 0 because the handler returns normally. A
// missing or unknown command prints only the usage and gives 1.
void showHelp(const std::vector<std::string>&, CommandEnvironment& environment)
{
    showUsage(environment);
    environment.writeError(keyNameHelpText);
}

// Aliases are separate entries that share a handler. The table has static storage, so the span
// from zephCommands stays valid. Its std::function members are built during start-up, so no other
// source's static initializer should use it.
const ZephCommand commandTable[] = {
    { "healthcheck", runHealthcheck },
    { "keys", handleKeys },
    { "paste", handlePaste },
    { "copy", handleCopy },
    { "browser-tab", runBrowserTab },
    { "browser-default", runBrowserDefault },
    { "move-mouse", moveMouse },
    { "settings", handleSettings },
    { "move-app", runMoveApp },
    { "version", showVersion },
    { "--version", showVersion },
    { "-v", showVersion },
    { "help", showHelp },
    { "--help", showHelp },
    { "-h", showHelp },
};

} // namespace

void showUsage(const CommandEnvironment& environment)
{
    environment.writeError(ZephVersion::fullVersionString() + std::string(usageText));
}

std::span<const ZephCommand> zephCommands()
{
    return commandTable;
}

int ZephCLI::main(std::vector<std::string> arguments, CommandEnvironment& environment,
    std::span<const ZephCommand> commands)
{
    const auto isDebugFlag
        = [](const std::string& argument) { return argument == "--debug" || argument == "-d"; };
    // remove_if moves the kept arguments forward in order and returns their new end, so any gap
    // before end() means a flag was found. {zeph, -d, keys, a} becomes {zeph, keys, a}. All
    // positions are searched, including those after the command word.
    const auto flags = std::remove_if(arguments.begin(), arguments.end(), isDebugFlag);
    if (flags != arguments.end())
        environment.zephDebugEnabled = true;
    arguments.erase(flags, arguments.end());

    try {
        // One entry is just the program path, so there is no command word.
        if (arguments.size() < 2) {
            showUsage(environment);
            return 1;
        }
        const std::string& word = arguments[1];
        const auto known = std::find_if(
            commands.begin(), commands.end(), [&](const ZephCommand& entry) { return entry.word == word; });
        if (known == commands.end()) {
            showUsage(environment);
            return 1;
        }
        // At least two entries are present here, so begin() + 2 is at most end(); a bare command
        // gets an empty vector.
        const std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
        // HelperError is also a std::exception, so without this inner try the outer handler would
        // return 1 instead of 4.
        try {
            known->handler(rest, environment);
        } catch (const HelperError& error) {
            environment.writeError("Error: " + std::string(error.what()) + "\n");
            return 4;
        }
        return 0;
    } catch (const CommandExit& exit) {
        // Prints nothing, as the handlers here write their message before they throw.
        return exit.status();
    } catch (const std::exception& error) {
        // A failure of the platform (no display, a file that cannot be written) ends the command.
        environment.writeError("Error: " + std::string(error.what()) + "\n");
        return 1;
    }
}

} // namespace ZephCore
