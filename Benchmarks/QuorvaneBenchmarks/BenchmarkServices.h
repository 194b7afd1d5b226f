/*
 * Implements the settings, session and prompt interfaces with nothing behind them on disk or
 * screen. Only the settings keep state, in a map that lives as long as the object, so each new
 * instance starts empty. The session and prompt classes hold nothing and give the same answer to
 * every call.
 */
#pragma once

#include "Quorvane/Core/Session/SessionStore.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Window/WindowPrompter.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <map>
#include <optional>

// The services a benchmark's window controller takes: preferences in memory, no session, no prompts.
namespace QuorvaneBenchmarking {

class MemorySettings final : public Quorvane::SettingsStore {
public:
    std::optional<QVariant> value(const QString& key) const override
    {
        // Looking up with find leaves the map unchanged, so a key that was never set gives
        // nullopt, while one set to an invalid QVariant still gives a value.
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<QVariant>(found->second);
    }
    void setValue(const QString& key, const QVariant& value) override { values[key] = value; }
    void remove(const QString& key) override { values.erase(key); }

    std::map<QString, QVariant> values;
};

class NoSession final : public Quorvane::SessionStore {
public:
    // Every call gives a value-initialised reading, whatever was passed to save before, because
    // save drops its argument.
    Quorvane::SessionFileReading load() const override { return {}; }
    void save(const Quorvane::QuorvaneSessionFile&) override {}
    void clear() override {}
};

class NoPrompts final : public Quorvane::WindowPrompter {
public:
    // Answers at once, as if the user had declined, so no run waits for input.
    bool confirm(const QString&, const QString&, const QString&, const QString&) override { return false; }
    std::optional<QString> requestText(const QString&, const QString&, const QString&, const QString&, const QString&,
                                       const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QUrl> chooseSaveLocation(const QString&, const QUrl&) override { return std::nullopt; }
};

} // namespace QuorvaneBenchmarking
