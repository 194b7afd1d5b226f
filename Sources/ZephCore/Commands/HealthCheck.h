#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"

#include <cstdint>

namespace Platform {
class Pointer;
class WindowSystem;
} // namespace Platform

namespace ZephCore {

// Printed by its case name.
enum class PermissionHealth { healthy, cannotMoveMouse, cannotReadPosition };

const char* rawValue(PermissionHealth health);

class ZephCoreHealth {
public:
    // Whether another application's windows can be read and pointer events made; writes
    // nothing, moves nothing and never fails (a failure is a result). `ownProcessId` is this
    // process's, whose own windows do not count.
    static PermissionHealth checkPermissionHealth(
        const Platform::WindowSystem& windows, const Platform::Pointer& pointer, std::int64_t ownProcessId);
};

// zeph healthcheck: prints the result's name; status 1 unless healthy.
void handleHealthcheck(CommandEnvironment& environment);

} // namespace ZephCore
