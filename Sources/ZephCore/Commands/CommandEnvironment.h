#pragma once

#include <iosfwd>
#include <string_view>

namespace Platform {
class Clipboard;
class Clock;
class InputTrust;
class Keyboard;
}

namespace ZephCore {

// What a zeph command works with: the process's streams and the platform services.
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

    // Each text goes to its stream in one piece and is flushed at once.
    void writeOutput(std::string_view text) const;
    void writeError(std::string_view text) const;
};

} // namespace ZephCore
