#include "ZephCore/Commands/CommandHandlers.h"

#include "ZephCore/Commands/ClipboardCommands.h"
#include "ZephCore/Commands/SettingsCommand.h"

namespace ZephCore {

CommandHandlers zephCommandHandlers()
{
    CommandHandlers handlers;
    handlers.paste = handlePaste;
    handlers.copy = handleCopy;
    handlers.settings = handleSettings;
    return handlers;
}

} // namespace ZephCore
