#pragma once

#include "Platform/Fakes/FakeClipboard.h"
#include "Platform/Fakes/FakeDisplays.h"
#include "Platform/Fakes/FakePointer.h"
#include "Platform/Fakes/FakeWindowSystem.h"
#include "TemporaryFolder.h"
#include "ZephCore/Commands/CommandEnvironment.h"
#include "ZephCore/Commands/CommandExit.h"
#include "ZephCore/Commands/DesktopServices.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// A fake desktop and zeph's data folder in a temporary XDG_DATA_HOME, for the window and mouse
// commands.
struct DesktopHarness {
    DesktopHarness() { ::setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1); }
    ~DesktopHarness() { ::unsetenv("XDG_DATA_HOME"); }

    // Runs one command; returns its exit status (0 when it returns) and keeps what it wrote.
    int run(const std::function<void(ZephCore::CommandEnvironment&, ZephCore::DesktopServices&)>& command)
    {
        output.str({});
        error.str({});
        try {
            command(environment, services);
        } catch (const ZephCore::CommandExit& exit) {
            return exit.status();
        }
        return 0;
    }

    std::filesystem::path zephFolder() const { return dataHome.path() / "Zeph"; }

    const TestSupport::TemporaryFolder dataHome{"zeph-windows"};
    std::ostringstream output;
    std::ostringstream error;
    std::istringstream input;
    Platform::FakeClipboard clipboard;
    ZephCore::CommandEnvironment environment{output, error, input, clipboard};
    Platform::FakeWindowSystem windows;
    Platform::FakeDisplays displays;
    Platform::FakePointer pointer;
    bool trusted = true;
    std::vector<std::chrono::milliseconds> sleeps;
    ZephCore::DesktopServices services{
        windows, displays, pointer,
        [this](ZephCore::CommandEnvironment& command) {
            if (!trusted)
                command.writeError("(guidance)\n");
            return trusted;
        },
        [this](std::chrono::milliseconds duration) { sleeps.push_back(duration); }};
};
