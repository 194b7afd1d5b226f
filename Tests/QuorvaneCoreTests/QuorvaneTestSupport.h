#pragma once

#include "Platform/FileSystem.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Document/AppMode.h"
#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Quorvane/Fakes/FakeProcessLauncher.h"
#include "Quorvane/Fakes/FakePrompter.h"
#include "Quorvane/Fakes/FakeSessionStore.h"
#include "Quorvane/Fakes/FakeSettingsStore.h"
#include "Quorvane/Fakes/HeldRunner.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QuorvaneTesting {

// Points the data, configuration and runtime folders at a new temporary folder while it lives,
// so the session file, the settings and the forwarding socket are the test's own.
class IsolatedHome {
public:
    IsolatedHome()
    {
        for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" }) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::setenv(name, folder_.path().c_str(), 1);
        }
    }
    ~IsolatedHome()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name, value->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TestSupport::TemporaryFolder folder_ { "quorvane-test" };
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

using QuorvaneFakes::FakeSessionStore;
using QuorvaneFakes::FakeSettingsStore;

// A window's stored preferences in memory and its session file in a temporary home.
class StoredWindowTest : public testing::Test {
protected:
    IsolatedHome home_;
    FakeSettingsStore store_;
    Quorvane::CommandBus bus_;
    Quorvane::WindowSettings settings_ { store_, bus_ };
    Quorvane::QuorvaneSessionStore sessions_ { home_.path() };
};

inline std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

inline void writeFile(const std::filesystem::path& path, std::string_view text)
{
    Platform::writeFileAtomically(path, text);
}

// The shared fakes under the names the window's tests use; unscripted, the prompter cancels.
using CancellingPrompter = QuorvaneFakes::FakePrompter;
using NoLauncher = QuorvaneFakes::FakeProcessLauncher;
using QuorvaneFakes::HeldRunner;

// An ephemeral launch with `text` in `mode`, as another tool's payload brings it.
inline Quorvane::InvocationPayload payloadInMode(QString text, Quorvane::AppMode mode)
{
    Quorvane::InvocationPayload payload;
    payload.sourceText = std::move(text);
    payload.mode = Quorvane::rawValue(mode);
    payload.invocationSource = Quorvane::InvocationSource::payload;
    payload.ephemeralSession = true;
    return payload;
}

} // namespace QuorvaneTesting
