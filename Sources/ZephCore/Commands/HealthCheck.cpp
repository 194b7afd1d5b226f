/*
 * Probes whether the process can read windows and drive the pointer, prints the outcome as one
 * word and fails the command unless it is healthy. Windows are tested first, so a desktop that
 * fails both tests reports cannotReadPosition.
 */
#include "ZephCore/Commands/HealthCheck.h"

#include "Platform/Pointer.h"
#include "Platform/WindowSystem.h"
#include "ZephCore/Environment/CommandExit.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

namespace ZephCore {

// These words are the command's output. The return after the switch covers a value outside the
// enumerators.
const char* rawValue(PermissionHealth health)
{
    switch (health) {
    case PermissionHealth::healthy:
        return "healthy";
    case PermissionHealth::cannotMoveMouse:
        return "cannotMoveMouse";
    case PermissionHealth::cannotReadPosition:
        return "cannotReadPosition";
    }
    return "cannotReadPosition";
}

PermissionHealth ZephCoreHealth::checkPermissionHealth(
    const Platform::WindowSystem& windows, const Platform::Pointer& pointer, std::int64_t ownProcessId)
{
    try {
        // Read another application's window; without one, ask which window is active.
        const std::vector<Platform::WindowInfo> list = windows.windows();
        const auto other = std::find_if(list.begin(), list.end(), [&](const Platform::WindowInfo& window) {
            return window.processId != ownProcessId && !window.className.empty();
        });
        // A window without a readable frame also falls back to the second question. The answer is
        // discarded, as only an exception counts as failure.
        if (other == list.end() || !windows.frame(other->id))
            windows.activeWindow();
    } catch (const std::exception&) {
        return PermissionHealth::cannotReadPosition;
    }
    try {
        // Called just to see whether it throws; the position itself is not used.
        pointer.location();
        if (!pointer.canSynthesizeEvents())
            return PermissionHealth::cannotMoveMouse;
    } catch (const std::exception&) {
        return PermissionHealth::cannotMoveMouse;
    }
    return PermissionHealth::healthy;
}

void handleHealthcheck(CommandEnvironment& environment)
{
    // A build that reaches no desktop cannot read any window.
    const PermissionHealth health = environment.windows && environment.pointer
        ? ZephCoreHealth::checkPermissionHealth(*environment.windows, *environment.pointer, ::getpid())
        : PermissionHealth::cannotReadPosition;
    // Written before the throw, so the word is printed even when the command ends with status 1.
    environment.writeOutput(std::string(rawValue(health)) + "\n");
    if (health != PermissionHealth::healthy)
        throw CommandExit(1);
}

} // namespace ZephCore
