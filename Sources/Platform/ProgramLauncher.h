#pragma once

#include "Platform/DesktopApplications.h"

#include <chrono>
#include <string>
#include <vector>

namespace Platform {

// How a launched program stood when the wait for an early exit ended.
struct ProgramOutcome {
    bool exited = false; // false: still running, and left running
    int status = 0; // exit status; 128 + the signal for a program a signal ended
    std::string errorOutput; // what it wrote to standard error before it exited

    bool operator==(const ProgramOutcome&) const = default;
};

// Starts programs directly from an argument vector, never through a shell.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;

    // Runs arguments[0] (a path) with /dev/null as standard input and output, so it never writes
    // into its caller's output, and waits up to `earlyExitWait` for it to end. Nothing is left
    // as a zombie. Throws LaunchError when the program cannot be started.
    virtual ProgramOutcome launch(
        const std::vector<std::string>& arguments, std::chrono::milliseconds earlyExitWait)
        = 0;
};

class PosixProgramLauncher final : public ProgramLauncher {
public:
    ProgramOutcome launch(
        const std::vector<std::string>& arguments, std::chrono::milliseconds earlyExitWait) override;
};

} // namespace Platform
