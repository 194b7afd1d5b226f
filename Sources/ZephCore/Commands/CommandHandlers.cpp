#include "ZephCore/Commands/CommandHandlers.h"

#include "Platform/Gio/GioDesktopApplications.h"
#include "ZephCore/Commands/BrowserDefaultCommand.h"
#include "ZephCore/Commands/ClipboardCommands.h"
#include "ZephCore/Commands/SettingsCommand.h"

namespace ZephCore {

CommandHandlers zephCommandHandlers()
{
    CommandHandlers handlers;
    handlers.paste = handlePaste;
    handlers.copy = handleCopy;
    handlers.settings = handleSettings;
    handlers.browserDefault = [](const std::vector<std::string>& arguments, CommandEnvironment& environment) {
        Platform::GioDesktopApplications applications;
        handleBrowserDefault(arguments, environment, applications);
    };
    return handlers;
}

} // namespace ZephCore
