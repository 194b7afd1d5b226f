#pragma once

#include "Quorvane/Core/Shell/BackgroundRunner.h"
#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Shell/ProcessLauncher.h"
#include "Quorvane/Core/Session/QuorvaneSessionStore.h"
#include "Quorvane/Core/Session/SessionStore.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Window/WindowPrompter.h"
#include "Quorvane/Core/Settings/WindowSettings.h"
#include "Platform/FileSystem.h"
#include "TemporaryFolder.h"

#include <QVariantMap>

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
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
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
    TestSupport::TemporaryFolder folder_{"quorvane-test"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

class FakeSettingsStore final : public Quorvane::SettingsStore {
public:
    std::optional<QVariant> value(const QString& key) const override
    {
        return values.contains(key) ? std::optional(values.value(key)) : std::nullopt;
    }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }

    QVariantMap values;
};

// Keeps the session in memory.
class FakeSessionStore final : public Quorvane::SessionStore {
public:
    Quorvane::SessionFileReading load() const override { return reading; }
    void save(const Quorvane::QuorvaneSessionFile& file) override { reading = {file, false}; }
    void clear() override { reading = {}; }

    Quorvane::SessionFileReading reading;
};

// A window's stored preferences in memory and its session file in a temporary home.
class StoredWindowTest : public testing::Test {
protected:
    IsolatedHome home_;
    FakeSettingsStore store_;
    Quorvane::CommandBus bus_;
    Quorvane::WindowSettings settings_{store_, bus_};
    Quorvane::QuorvaneSessionStore sessions_{home_.path()};
};

inline std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

inline void writeFile(const std::filesystem::path& path, std::string_view text)
{
    Platform::writeFileAtomically(path, text);
}

// Answers every alert and panel as if the user cancelled it; tests derive to script an answer.
class CancellingPrompter : public Quorvane::WindowPrompter {
public:
    bool confirm(const QString&, const QString&, const QString&, const QString&) override { return false; }
    std::optional<QString> requestText(const QString&, const QString&, const QString&, const QString&, const QString&,
                                       const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QUrl> chooseSaveLocation(const QString&, const QUrl&) override { return std::nullopt; }
};

// Starts nothing and knows no executable of its own.
class NoLauncher final : public Quorvane::ProcessLauncher {
public:
    std::optional<QString> ownExecutable() const override { return std::nullopt; }
    std::optional<QString> startDetached(const QString&, const QStringList&) override { return std::nullopt; }
};

// Holds background work until the test lets it run, then hands its end back at once.
class HeldRunner final : public Quorvane::BackgroundRunner {
public:
    void run(std::function<void()> work, QObject*, std::function<void()> done) override
    {
        held.push_back({std::move(work), std::move(done)});
    }
    void finishAll()
    {
        auto jobs = std::move(held);
        held.clear();
        for (auto& [work, done] : jobs) {
            work();
            done();
        }
    }

    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
};

} // namespace QuorvaneTesting
