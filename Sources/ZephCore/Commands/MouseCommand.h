#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ZephCore {

// zeph move-mouse [app|screen] [screenNumber] [home|center]. Refusals are lines on standard
// output with status 0; only a missing trust ends with CommandExit 5.
void moveMouse(const std::vector<std::string>& arguments, CommandEnvironment& environment);
// Screen 0 is the primary display; n picks entry n modulo the count of the primary display
// followed by the others from left to right. A negative number is refused.
void moveMouseToScreen(std::int64_t screenNumber, bool toHome, CommandEnvironment& environment);
void moveMouseToActiveWindow(bool toHome, CommandEnvironment& environment);

} // namespace ZephCore
