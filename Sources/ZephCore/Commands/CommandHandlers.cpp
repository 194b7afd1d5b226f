#include "ZephCore/Commands/CommandHandlers.h"

#include "ZephCore/Commands/ClipboardCommands.h"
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
    handlers.healthcheck = [](const std::vector<std::string>&, CommandEnvironment& environment) {
        handleHealthcheck(environment);
    };
    handlers.moveMouse = moveMouse;
    // The command line passes no saved locations and every step type.
    handlers.moveApp = [](const std::string& direction, CommandEnvironment& environment) {
        handleMoveApp(direction, {}, StateFilters{}, false, environment);
    };
    return handlers;
}

} // namespace ZephCore
