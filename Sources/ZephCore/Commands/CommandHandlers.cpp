/*
 * Binds the command functions to the slots of CommandHandlers, the table the dispatcher calls
 * through. Functions whose signature already fits are assigned directly; the others get a lambda
 * that drops unused arguments or supplies extra ones. The browser commands also create the
 * platform objects they need, one set for each call.
 */
#include "ZephCore/Commands/CommandHandlers.h"

#include "Platform/Gio/GioDesktopApplications.h"
#include "Platform/X11/X11WindowSystem.h"
#include "ZephCore/Commands/BrowserDefaultCommand.h"
#include "ZephCore/Commands/BrowserTabCommand.h"
#include "ZephCore/Commands/ClipboardCommands.h"
#include "ZephCore/Commands/DesktopScriptRunner.h"
#include "ZephCore/Commands/HealthCheck.h"
#include "ZephCore/Commands/KeysCommand.h"
#include "ZephCore/Commands/MouseCommand.h"
#include "ZephCore/Commands/SettingsCommand.h"
#include "ZephCore/WindowSnapping/MoveAppCommand.h"

namespace ZephCore {

CommandHandlers zephCommandHandlers()
{
    CommandHandlers handlers;
    handlers.paste = handlePaste;
    handlers.copy = handleCopy;
    handlers.settings = handleSettings;
    handlers.keys = handleKeys;
    // The health check takes no arguments, so whatever follows the command word is ignored.
    handlers.healthcheck = [](const std::vector<std::string>&, CommandEnvironment& environment) {
        handleHealthcheck(environment);
    };
    handlers.moveMouse = moveMouse;
    // The command line passes no saved locations and every step type.
    handlers.moveApp = [](const std::string& direction, CommandEnvironment& environment) {
        handleMoveApp(direction, {}, StateFilters{}, false, environment);
    };
    // The applications object is built when the command runs, not when the table is made, and
    // lasts until the handler returns.
    handlers.browserDefault = [](const std::vector<std::string>& arguments, CommandEnvironment& environment) {
        Platform::GioDesktopApplications applications;
        handleBrowserDefault(arguments, environment, applications);
    };
    handlers.browserTab = [](const std::vector<std::string>& arguments, CommandEnvironment& environment) {
        // Both open the desktop only when the script runs, after the arguments are checked.
        Platform::X11WindowSystem windowSystem;
        Platform::GioDesktopApplications applications;
        // The runner keeps references to both objects, so they must be declared before it and
        // outlive it.
        DesktopScriptRunner runner(windowSystem, applications);
        handleBrowserTab(arguments, environment, runner);
    };
    return handlers;
}

} // namespace ZephCore
