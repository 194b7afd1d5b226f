#pragma once

// A window controller whose editor acts on the tab's text as the source view would, shared
// by the tests of find and of zephkeys runs. The names live in their own namespace, which the test
// files open.

#include "FakeEditorPorts.h"
#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Core/WindowModel/WindowPrompter.h"
#include "QuorvaneTestSupport.h"

#include <QCoreApplication>
#include <QStringList>

#include <vector>

namespace BridgedWindowTesting {

using namespace Quorvane;
using namespace Qt::StringLiterals;

using SilentPrompter = QuorvaneTesting::CancellingPrompter;

using QuorvaneTesting::FakeRenderedPreview;
using QuorvaneTesting::NoLauncher;

inline InvocationPayload launchOf(QString text, QString mode = u"plain"_s)
{
    InvocationPayload payload;
    payload.sourceText = std::move(text);
    payload.mode = std::move(mode);
    payload.outputBehavior = OutputBehavior::pasteBack;
    payload.invocationSource = InvocationSource::payload;
    payload.ephemeralSession = true;
    payload.launchedViaCLI = true;
    return payload;
}

// A window whose editor acts on the tab's text as the source view would.
struct Window {
    explicit Window(QString text, QString mode = u"plain"_s)
        : Window(launchOf(std::move(text), std::move(mode)))
    {
    }
    explicit Window(InvocationPayload payload)
        : controller(std::move(payload), bus, settings, sessions, prompter, launcher)
        , editor(controller)
    {
    }

    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }
    const ContentView& view() const { return controller.view(); }
    QStringList ids() const
    {
        QStringList found;
        for (const SourceFindMatch& match : view().sourceFindMatches)
            found << match.id;
        return found;
    }
    // Lets the deferred steps (next turn of the event loop) run.
    static void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }

    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    SilentPrompter prompter;
    NoLauncher launcher;
    DocumentWindowController controller;
    QuorvaneTesting::FakeSourceEditor editor;
};

} // namespace BridgedWindowTesting
