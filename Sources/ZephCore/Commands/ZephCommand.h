#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// A command's handler; it gets the arguments after the command word.
using CommandHandler = std::function<void(const std::vector<std::string>& arguments, CommandEnvironment&)>;

// One word of zeph's command line and what it runs.
struct ZephCommand {
    std::string_view word;
    CommandHandler handler;
};

} // namespace ZephCore
