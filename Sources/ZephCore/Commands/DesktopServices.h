#pragma once

#include <chrono>
#include <functional>

namespace Platform {
class Displays;
class Pointer;
class WindowSystem;
} // namespace Platform

namespace ZephCore {

struct CommandEnvironment;

// The desktop that the window and mouse commands drive.
struct DesktopServices {
    Platform::WindowSystem& windows;
    Platform::Displays& displays;
    Platform::Pointer& pointer;
    // The trust check: true when the process may drive the desktop; otherwise it has printed its
    // guidance and the command ends with status 5.
    std::function<bool(CommandEnvironment&)> ensureTrusted;
    // The command's pauses.
    std::function<void(std::chrono::milliseconds)> sleep;
};

} // namespace ZephCore
