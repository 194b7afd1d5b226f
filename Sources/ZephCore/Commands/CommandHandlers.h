#pragma once

#include "ZephCore/Commands/CommandEnvironment.h"

#include <functional>
#include <string>
#include <vector>

namespace ZephCore {

// A command's handler; it gets the arguments after the command word.
using CommandHandler = std::function<void(const std::vector<std::string>& arguments, CommandEnvironment&)>;

// The handlers zeph's dispatcher reaches. An empty one is a command this build does not
// carry yet: the dispatcher says so and fails.
struct CommandHandlers {
    CommandHandler healthcheck;
    CommandHandler keys;
    CommandHandler paste;
    CommandHandler copy;
    CommandHandler browserTab;
    CommandHandler browserDefault;
    CommandHandler moveMouse;
    CommandHandler settings;
    // The dispatcher has already checked that a direction was given.
    std::function<void(const std::string& direction, CommandEnvironment&)> moveApp;
};

// Every handler this build carries.
CommandHandlers zephCommandHandlers();

} // namespace ZephCore
