#pragma once

#include "../Commands/CommandHarness.h"
#include "Platform/Fakes/FakeClock.h"
#include "Platform/Fakes/FakeDisplays.h"
#include "Platform/Fakes/FakeInputTrust.h"
#include "Platform/Fakes/FakePointer.h"
#include "Platform/Fakes/FakeWindowSystem.h"
#include "TemporaryFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// zeph's command line over a fake desktop, with its data folder in a temporary XDG_DATA_HOME.
struct DesktopHarness : CommandHarness {
    DesktopHarness()
    {
        ::setenv("XDG_DATA_HOME", dataHome.path().c_str(), 1);
        environment.windows = &windows;
        environment.displays = &displays;
        environment.pointer = &pointer;
        environment.inputTrust = &trust;
        environment.clock = &clock;
    }
    ~DesktopHarness() { ::unsetenv("XDG_DATA_HOME"); }

    // Runs one command line; its output and error replace those of the run before.
    int command(std::vector<std::string> words)
    {
        output.str({});
        error.str({});
        return run(std::move(words));
    }

    std::filesystem::path zephFolder() const { return dataHome.path() / "Zeph"; }

    const TestSupport::TemporaryFolder dataHome { "zeph-windows" };
    Platform::FakeWindowSystem windows;
    Platform::FakeDisplays displays;
    Platform::FakePointer pointer;
    Platform::FakeInputTrust trust;
    Platform::FakeClock clock;
};
