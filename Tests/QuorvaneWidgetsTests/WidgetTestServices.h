#pragma once

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Fakes/FakePrompter.h"
#include "Quorvane/Fakes/FakeSessionStore.h"
#include "Quorvane/Fakes/FakeSettingsStore.h"

#include <QString>

namespace QuorvaneWidgetTesting {

// The services a window's controller takes, for a fixture to derive from so they are made first.
struct WindowServices {
    Quorvane::CommandBus bus;
    // Every preference reads as its default, whatever the window stores.
    QuorvaneFakes::FakeSettingsStore settings { QuorvaneFakes::FakeSettingsStore::Writes::dropped };
    QuorvaneFakes::FakeSessionStore sessionStore;
    QuorvaneFakes::FakePrompter prompter;
    Quorvane::DetachedProcessLauncher launcher;
};

// A payload launch of `text` that takes no part in the session.
inline Quorvane::InvocationPayload payloadLaunch(
    QString text, Quorvane::OutputBehavior behavior = Quorvane::OutputBehavior::pasteBack)
{
    Quorvane::InvocationPayload launch;
    launch.sourceText = std::move(text);
    launch.outputBehavior = behavior;
    launch.invocationSource = Quorvane::InvocationSource::payload;
    launch.ephemeralSession = true;
    return launch;
}

} // namespace QuorvaneWidgetTesting
