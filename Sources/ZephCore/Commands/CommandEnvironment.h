#pragma once

#include <iosfwd>
#include <string_view>

namespace Platform {
class Clipboard;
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

    // Each text goes to its stream in one piece and is flushed at once.
    void writeOutput(std::string_view text) const;
    void writeError(std::string_view text) const;
};

} // namespace ZephCore
