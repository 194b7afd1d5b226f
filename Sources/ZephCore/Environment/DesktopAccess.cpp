/*
 * Turns the environment's optional service pointers into references, so command code needs no null
 * test of its own. The desktop accessors share one check that throws, while a pause without a
 * clock falls back to really sleeping the thread.
 */
#include "ZephCore/Environment/DesktopAccess.h"

#include "Platform/Clock.h"
#include "Platform/DesktopError.h"

#include <thread>

namespace ZephCore {

namespace {

template <typename Service> Service& present(Service* service)
{
    // Tested at each call, so a command fails only once it asks for a service that is not set.
    if (!service)
        throw Platform::DesktopError("this build of zeph cannot reach the desktop");
    return *service;
}

} // namespace

Platform::WindowSystem& windowSystem(const CommandEnvironment& environment)
{
    return present(environment.windows);
}

Platform::Displays& displays(const CommandEnvironment& environment)
{
    return present(environment.displays);
}

Platform::Pointer& pointer(const CommandEnvironment& environment)
{
    return present(environment.pointer);
}

Platform::DesktopApplications& desktopApplications(const CommandEnvironment& environment)
{
    return present(environment.applications);
}

void pause(const CommandEnvironment& environment, std::chrono::milliseconds duration)
{
    if (environment.clock)
        environment.clock->sleepFor(duration);
    else
        std::this_thread::sleep_for(duration);
}

} // namespace ZephCore
