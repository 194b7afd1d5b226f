#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"

#include <chrono>

namespace ZephCore {

// The desktop services that the entry point set; each throws Platform::DesktopError when it
// set none.
Platform::WindowSystem& windowSystem(const CommandEnvironment& environment);
Platform::Displays& displays(const CommandEnvironment& environment);
Platform::Pointer& pointer(const CommandEnvironment& environment);
Platform::DesktopApplications& desktopApplications(const CommandEnvironment& environment);

// Waits on the environment's clock; on the real one when none is set.
void pause(const CommandEnvironment& environment, std::chrono::milliseconds duration);

} // namespace ZephCore
