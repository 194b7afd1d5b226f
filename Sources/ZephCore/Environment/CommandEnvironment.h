#pragma once

#include <iosfwd>
#include <string_view>

namespace Platform {
class Clipboard;
class Clock;
class DesktopApplications;
class InputTrust;
class Keyboard;
class Displays;
class Pointer;
class WindowSystem;
} // namespace Platform

namespace ZephCore {

// What a zeph command works with: the process's streams and the platform services. zeph's entry
// point makes the real services; tests set fakes in the same slots.
struct CommandEnvironment {
    std::ostream& standardOutput;
    std::ostream& standardError;
    std::istream& standardInput;
    Platform::Clipboard& clipboard;
    // Set by the global --debug or -d flag.
    bool zephDebugEnabled = false;
    // The services of the commands that send input; the entry point sets them.
    // No trust service counts as untrusted.
    Platform::InputTrust* inputTrust = nullptr;
    Platform::Keyboard* keyboard = nullptr;
    Platform::Clock* clock = nullptr;
    // The desktop of the window and mouse commands; the entry point sets them.
    Platform::WindowSystem* windows = nullptr;
    Platform::Displays* displays = nullptr;
    Platform::Pointer* pointer = nullptr;
    // The desktop entries and default applications of the browser commands.
    Platform::DesktopApplications* applications = nullptr;

    // Each text goes to its stream in one piece and is flushed at once.
    void writeOutput(std::string_view text) const;
    void writeError(std::string_view text) const;
};

} // namespace ZephCore
