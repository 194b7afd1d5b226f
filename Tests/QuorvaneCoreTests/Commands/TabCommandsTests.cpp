/*
 * Drives a window through its tab commands and checks which tab ends up selected, what the user is
 * asked and what gets launched. Both tests act through the controller and read the results from
 * the view, the current tab and the fixture's prompter and launcher, which record each question
 * and launch. Those records pile up, so an expected count covers all the steps before it. The
 * prompter declines until a test sets its answer to true.
 */
#include "Quorvane/Core/Commands/TabCommands.h"

#include "Quorvane/Core/Commands/InspectorCommands.h"
#include "Window/WindowTestFixture.h"

#include "QtPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

TEST(TabCommands, TabsSelectAndCloseByTheRules)
{
    Window window(payloadWith(u"first"_s));
    QSignalSpy closeRequests(&window.controller, &DocumentWindowController::closeWindowRequested);
    const QUuid first = window.controller.view().selectedDocumentID();
    window.controller.tabs().newDocument();
    // A new tab is selected at once, so the id read after each newDocument() is that of the new
    // tab.
    const QUuid second = window.controller.view().selectedDocumentID();
    window.controller.tabs().newDocument();
    const QUuid third = window.controller.view().selectedDocumentID();
    EXPECT_NE(second, first);
    EXPECT_EQ(window.tab().editor(), u""_s);

    // Tree commands still pending belong to the tab left: switching drops them.
    window.controller.inspectors().setJSONTreeExpansionCommand(JSONTreeExpansionCommand::expandAll);
    // This leaves a focus command pending beside the expansion command, so the switch has both to
    // drop.
    window.controller.inspectors().selectCompactPath(u"$.a"_s);
    window.controller.tabs().selectDocument(second);
    EXPECT_FALSE(window.controller.view().jsonTreeExpansionCommand.has_value());
    EXPECT_FALSE(window.controller.view().jsonTreeFocusCommand.has_value());
    // The order is first, second, third: closing second at index 1 moves third to index 1.
    window.controller.tabs().closeDocument();
    EXPECT_EQ(window.controller.view().selectedDocumentID(), third); // the tab now at the closed one's index
    window.controller.tabs().closeDocument(first); // an inactive tab: the selection stays
    EXPECT_EQ(window.controller.view().selectedDocumentID(), third);
    ASSERT_EQ(window.controller.view().documents().size(), 1u);

    // An edited tab asks first; declining keeps it.
    window.controller.setEditorText(u"edited"_s);
    window.controller.tabs().closeDocument();
    // One question in all: the two tabs closed above were unedited and went without asking.
    ASSERT_EQ(window.prompter.asked.size(), 1u);
    EXPECT_EQ(window.prompter.asked[0], u"Close unsaved document? | Untitled has unsaved changes."_s);
    EXPECT_EQ(closeRequests.size(), 0);
    window.prompter.answer = true;
    // Once accepted, closing the only tab asks for the window to close instead of emptying it.
    window.controller.tabs().closeDocument();
    EXPECT_EQ(closeRequests.size(), 1);
    EXPECT_EQ(window.controller.view().documents().size(), 1u); // the last tab is never removed
}

TEST(TabCommands, EphemeralRelaunchStartsASecondInstanceOnTheSavedFile)
{
    InvocationPayload payload = payloadWith(u"saved"_s);
    payload.invocationSource = InvocationSource::file;
    payload.sourceFileURL = QUrl::fromLocalFile(u"/tmp/notes.json"_s);
    payload.mode = u"json"_s;
    Window window(payload);
    ASSERT_TRUE(window.tab().currentFileURL());
    const QUuid tab = window.controller.view().selectedDocumentID();
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    ASSERT_EQ(window.launcher.started.size(), 1u);
    // The launcher gets the program first, then its arguments. The file goes by path, so the new
    // instance reads what is on disk.
    EXPECT_EQ(window.launcher.started[0],
        (QStringList { u"/opt/quorvane"_s, u"--ephemeral-session"_s, u"--file"_s, u"/tmp/notes.json"_s,
            u"--mode"_s, u"json"_s }));
    EXPECT_EQ(window.controller.title(), u"notes.json"_s);

    // Unsaved changes ask first; declining starts nothing.
    window.controller.setEditorText(u"changed"_s);
    EXPECT_EQ(window.controller.title(), u"notes.json \u2014 Edited"_s);
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    // Still the one launch from before the edit.
    EXPECT_EQ(window.launcher.started.size(), 1u);
    EXPECT_EQ(window.prompter.asked.back(),
        u"Open saved file in an ephemeral session? | notes.json has unsaved changes. The ephemeral session "
        u"will "
        u"open the saved file on disk, not the unsaved tab contents."_s);

    window.prompter.answer = true;
    // The tab is still edited, so the launch is reached only because the question is now accepted;
    // the launcher's reason ends the tab's line.
    window.launcher.failure = u"No such file"_s;
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    EXPECT_EQ(window.tab().lastError(), u"Could not open ephemeral session: No such file"_s);
    // With no executable to start, the message is a different one and carries no launcher reason.
    window.launcher.executable = std::nullopt;
    window.controller.tabs().openDocumentInEphemeralSession(tab);
    EXPECT_EQ(window.tab().lastError(), u"Could not locate Quorvane's executable for ephemeral launch."_s);
}
