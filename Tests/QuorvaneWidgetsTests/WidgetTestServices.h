#pragma once

#include "Quorvane/Core/Window/CommandBus.h"
#include "Quorvane/Core/Shell/InvocationPayload.h"
#include "Quorvane/Core/Shell/ProcessLauncher.h"
#include "Quorvane/Core/Session/SessionStore.h"
#include "Quorvane/Core/Settings/SettingsStore.h"
#include "Quorvane/Core/Window/WindowPrompter.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace QuorvaneWidgetTesting {

// Stores nothing: every preference reads as its default.
class NullSettings final : public Quorvane::SettingsStore {
public:
    std::optional<QVariant> value(const QString&) const override { return std::nullopt; }
    void setValue(const QString&, const QVariant&) override {}
    void remove(const QString&) override {}
};

// Holds no session: every launch starts without restored tabs and saves nowhere.
class NullSessionStore final : public Quorvane::SessionStore {
public:
    Quorvane::SessionFileReading load() const override { return {}; }
    void save(const Quorvane::QuorvaneSessionFile&) override {}
    void clear() override {}
};

// Answers every alert and panel as if the user cancelled it.
class RefusingPrompter final : public Quorvane::WindowPrompter {
public:
    bool confirm(const QString&, const QString&, const QString&, const QString&) override { return false; }
    std::optional<QString> requestText(const QString&, const QString&, const QString&, const QString&, const QString&,
                                       const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QUrl> chooseSaveLocation(const QString&, const QUrl&) override { return std::nullopt; }
};

// The services a window's controller takes, for a fixture to derive from so they are made first.
struct WindowServices {
    Quorvane::CommandBus bus;
    NullSettings settings;
    NullSessionStore sessionStore;
    RefusingPrompter prompter;
    Quorvane::DetachedProcessLauncher launcher;
};

// A payload launch of `text` that takes no part in the session.
inline Quorvane::InvocationPayload payloadLaunch(QString text,
                                                 Quorvane::OutputBehavior behavior = Quorvane::OutputBehavior::pasteBack)
{
    Quorvane::InvocationPayload launch;
    launch.sourceText = std::move(text);
    launch.outputBehavior = behavior;
    launch.invocationSource = Quorvane::InvocationSource::payload;
    launch.ephemeralSession = true;
    return launch;
}

} // namespace QuorvaneWidgetTesting
