/*
 * Holds a window's background reads back so that a tab can be examined while its file is still
 * loading. A test starts an open or a reload, asserts that the tab reports loading, acts on it,
 * and then lets the read through with finishAll to see what remains. What the session would store
 * in between is read from the fake session store, and further controllers built on the same stores
 * play the next launch. The order matters: state set up for a restore has to be in the store
 * before the controller that restores it is constructed.
 */
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "TabBuilding.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Editor/SourceEditorPort.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Window/SourceCommands.h"
#include "QuorvaneTestSupport.h"
#include "Window/WindowTestFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

namespace {

// A window of a plain launch, taking part in the session, whose reads wait for the test.
struct LoadingWindow {
    LoadingWindow()
    {
        controller.probe().setBackgroundRunner(runner);
        // Gives the paste attempt real text to insert, so an unchanged editor shows that the paste
        // was refused and not that the clipboard was empty.
        controller.editing().setClipboardTextReader([] { return std::optional(u"PASTED"_s); });
    }

    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }
    std::filesystem::path path(const std::string& name) const { return home.path() / name; }
    QUrl url(const std::string& name) const
    {
        return QUrl::fromLocalFile(QString::fromStdString(path(name).string()));
    }
    QUrl file(const std::string& name, std::string_view content) const
    {
        QuorvaneTesting::writeFile(path(name), content);
        return url(name);
    }
    // The entry the session keeps of the active tab once the window saves it.
    QuorvaneSessionDocument storedEntry()
    {
        // The save has to come first: the loop below searches what the store holds, not the
        // window's live state.
        controller.saveSessionState();
        for (const QuorvaneSessionDocument& entry : sessions.reading.file.value().documents) {
            if (entry.id == tab().id())
                return entry;
        }
        // Reports the failure without ending the test; the caller's checks then run against a
        // default entry.
        ADD_FAILURE() << "the active tab was not stored";
        return {};
    }

    QuorvaneTesting::IsolatedHome home;
    QuorvaneTesting::HeldRunner runner;
    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    FakePrompter prompter;
    FakeLauncher launcher;
    // Members are initialised in declaration order, so the bus, the stores, the prompter and the
    // launcher named here have to stand above the controller, and source below it.
    DocumentWindowController controller { {}, bus, settings, sessions, prompter, launcher };
    SourceCommands source { controller };
};

} // namespace

TEST(LoadingTab, TakesNoEditWhileItsFileIsReadAndIsStoredAsACleanReferenceToIt)
{
    LoadingWindow window;
    const std::string opened(InvocationParser::windowFirstSize, 'a');
    // The same length as the first content but another letter, so the text after the reload tells
    // which version of the file was read.
    const std::string reloaded(InvocationParser::windowFirstSize, 'b');
    const QUrl big = window.file("big.txt", opened);
    QSignalSpy beeps(&window.controller, &DocumentWindowController::beepRequested);

    // Every road an edit could take; `beeps` for those that say no aloud whatever the tab shows.
    struct Attempt {
        const char* name;
        std::function<void()> act;
        // True demands exactly one more beep. False demands nothing: the loop skips the beep
        // check, so such an attempt may beep or stay silent.
        bool beeps;
    };
    const Attempt attempts[] = {
        { "typed keys", [&] { window.controller.setEditorText(u"TYPED"_s); }, false },
        { "paste", [&] { window.controller.editing().pasteFromClipboardShortcut(); }, true },
        { "transform",
            [&] {
                window.controller.transforms().setSelectedTransformId(u"lines.sortUnique"_s);
                window.controller.transforms().applyTransform();
            },
            true },
        { "indent", [&] { window.controller.editing().callEditor(&SourceEditorPort::indentSelection); },
            true },
        { "undo", [&] { window.controller.editing().callEditor(&SourceEditorPort::requestUndo); }, true },
        { "replace all",
            [&] {
                window.controller.find().openSourceFindPanel();
                // In the reload pass the shown text ends in "edit", so this query has a match that
                // a replacement let through would turn into "z". The panel is closed again so that
                // the next attempt does not run with it open.
                window.controller.find().setSourceFindQuery(u"edit"_s);
                window.controller.find().setSourceFindReplacement(u"z"_s);
                window.controller.find().replaceAllSourceMatches();
                window.controller.find().closeSourceFindPanel();
            },
            false },
        { "markup", [&] { window.source.applyFormatting(SourceCommands::FormatAction::bold); }, true },
        { "snippet",
            [&] {
                window.source.insertSnippet({ QUuid(), u"s"_s, u"SNIPPET"_s, {} });
            },
            true },
        { "hex view", [&] { window.controller.hex().enterHexView(); }, true },
        { "convert to UTF-8", [&] { window.controller.files().convertToUTF8(); }, false },
        { "revert", [&] { window.controller.files().revertAll(); }, false },
        // Not edits, but refused as they are, aloud: none is dropped without a word.
        { "save", [&] { window.controller.files().save(); }, true },
        { "save as", [&] { window.controller.files().saveFileAs(); }, true },
        { "reload", [&] { window.controller.files().reloadCurrentFileFromDisk(); }, true },
        { "reload as binary", [&] { window.controller.files().reloadCurrentFileAsBinary(); }, true },
        { "copy", [&] { window.controller.copy(); }, true },
        { "paste back", [&] { window.controller.pasteBack(); }, true },
    };

    // An open read on a worker shows nothing yet; a reload shows what it read before, here with
    // an edit the user agreed to discard.
    for (const bool reload : { false, true }) {
        // The open pass has to run first, since the reload pass works on the tab that it leaves
        // loaded.
        SCOPED_TRACE(reload ? "reload" : "open");
        if (reload) {
            // The appended text makes the tab differ from its file before the file itself is
            // rewritten. The answer is queued before the reload because the question comes up
            // during that call.
            window.controller.setEditorText(window.tab().editor() + u"edit"_s);
            QuorvaneTesting::writeFile(window.path("big.txt"), reloaded);
            window.prompter.answers = { true };
            window.controller.files().reloadCurrentFileFromDisk();
        } else {
            window.bus.post(QuorvaneMenuAction::openFile, big, { { u"mode"_s, u"auto"_s } });
        }
        ASSERT_TRUE(window.tab().sourceFileLoading());
        // These are taken once loading has begun, so the reload's own question about the edit is
        // already counted in asked and only further prompts would raise the number.
        const QString shown = window.tab().editor();
        const QString title = window.controller.title();
        const std::size_t asked = window.prompter.prompts.size();
        for (const Attempt& attempt : attempts) {
            SCOPED_TRACE(attempt.name);
            const qsizetype beepsBefore = beeps.size();
            attempt.act();
            // The checks run after each attempt, not once at the end, so a change is reported
            // under the name of the attempt that made it.
            EXPECT_EQ(window.tab().editor(), shown);
            EXPECT_FALSE(window.tab().hexViewEnabled());
            EXPECT_TRUE(window.tab().sourceFileLoading());
            EXPECT_EQ(window.controller.title(), title);
            if (attempt.beeps) {
                EXPECT_EQ(beeps.size(), beepsBefore + 1);
            }
        }
        // No question, no panel, and no save panel opens later on its own.
        EXPECT_EQ(window.prompter.prompts.size(), asked);
        // Written meanwhile (autosave, the end of the session), the tab is its file and nothing else.
        const QuorvaneSessionDocument entry = window.storedEntry();
        // In the reload pass the tab still shows text with an edit in it, yet the entry must be
        // clean and carry no payload. A stored payload would bring the discarded edit back at the
        // next launch.
        EXPECT_EQ(entry.currentFilePath, big.toLocalFile());
        EXPECT_FALSE(entry.isDirty);
        EXPECT_FALSE(entry.editorPayload);
        EXPECT_FALSE(entry.binaryPayload);
        EXPECT_FALSE(entry.diskVersion);
        EXPECT_TRUE(entry.originalDocument.inFile);
        EXPECT_FALSE(entry.hexViewEnabled);

        window.runner.finishAll();
        EXPECT_FALSE(window.tab().sourceFileLoading());
        // After the reload the text is the second content alone: neither the appended "edit" nor
        // any of the attempts has been applied late.
        EXPECT_EQ(window.tab().editor().toStdString(), reload ? reloaded : opened);
        EXPECT_FALSE(window.tab().isDirty());
        EXPECT_EQ(window.controller.title(), u"big.txt"_s);
        EXPECT_EQ(window.prompter.prompts.size(), asked);
        // Once the file is in, Save As opens its panel.
        window.controller.files().saveFileAs();
        // An assertion, because the next line calls back() on the list.
        ASSERT_EQ(window.prompter.prompts.size(), asked + 1);
        EXPECT_EQ(window.prompter.prompts.back().kind, QuorvaneFakes::Prompt::Kind::saveLocation);
    }

    // The next window shows the file as it is, and its save leaves the file as it is.
    window.controller.files().reloadCurrentFileFromDisk();
    // The reload just started is still held, so this text must be refused, and the session saved
    // next must not contain it.
    window.controller.setEditorText(u"TYPED"_s);
    window.controller.saveSessionState();
    DocumentWindowController again(
        {}, window.bus, window.settings, window.sessions, window.prompter, window.launcher);
    // The tab is looked up by its URL and selected explicitly, so the test does not depend on how
    // many tabs the new window restores or which of them is active.
    const auto restored = std::find_if(again.view().documents().begin(), again.view().documents().end(),
        [&](const QuorvaneDocumentState& tab) { return tab.currentFileURL() == big; });
    ASSERT_NE(restored, again.view().documents().end());
    again.tabs().selectDocument(restored->id());
    EXPECT_EQ(again.view().activeDocument().editor().toStdString(), reloaded);
    EXPECT_FALSE(again.view().activeDocument().isDirty());
    // Had "TYPED" been stored with the session, this save would write it over the file's content.
    again.files().save();
    EXPECT_EQ(fileText(window.path("big.txt")), reloaded);
}

TEST(LoadingTab, AModePickedWhileTheFileLoadsIsKept)
{
    LoadingWindow window;
    // JSON text under a .txt name, nine characters longer than windowFirstSize: seven before the
    // filler and two after. Neither the name nor the content suggests the modes picked below.
    const std::string json = "{\"a\": \"" + std::string(InvocationParser::windowFirstSize, 'x') + "\"}";
    const QUrl notes = window.file("notes.txt", json);
    // A forwarded open names the launch's mode, auto unless given.
    window.bus.post(QuorvaneMenuAction::openFile, notes, { { u"mode"_s, u"auto"_s } });
    ASSERT_TRUE(window.tab().sourceFileLoading());
    // Unlike an edit, a mode change is accepted while the file loads, and the finished read must
    // not overwrite it.
    window.controller.setMode(AppMode::yaml);
    window.runner.finishAll();
    EXPECT_FALSE(window.tab().sourceFileLoading());
    EXPECT_EQ(window.tab().mode(), AppMode::yaml);

    window.controller.files().reloadCurrentFileFromDisk();
    ASSERT_TRUE(window.tab().sourceFileLoading());
    // A mode other than the yaml already set, so the check fails if the reload puts the earlier
    // mode back.
    window.controller.setMode(AppMode::markdown);
    window.runner.finishAll();
    EXPECT_EQ(window.tab().mode(), AppMode::markdown);
    EXPECT_EQ(window.tab().editor().toStdString(), json);
}

TEST(LoadingTab, AMessageAboutTheSessionOutlastsTheLoadOfTheTabItIsShownIn)
{
    LoadingWindow window;
    const std::filesystem::path big = window.path("big.txt");
    // One byte above restoredInBackgroundSize, so the restored tab is still loading when the
    // controller has been constructed.
    QuorvaneTesting::writeFile(big, std::string(std::size_t(ContentView::restoredInBackgroundSize) + 1, 'x'));
    QuorvaneDocumentState stored = QuorvaneDocumentState::blank();
    QuorvaneTesting::rebuild(
        stored, [&](Quorvane::TabFields& f) { f.currentFileURL = window.url("big.txt"); });
    // The entry is made from a blank tab that has only a file URL, then marked as having lost its
    // unsaved content, which is what the expected message reports.
    QuorvaneSessionDocument entry = *ContentView::sessionDocument(stored);
    entry.unsavedContentLost = true;
    window.sessions.reading = { QuorvaneSessionFile { entry.id, { entry } }, true, true, 0 };
    const QString said = u"The unsaved changes to big.txt could not be read back from the saved session: its "
                         u"tab shows the file as saved. The session was kept as Session.json.bak."_s;

    QuorvaneTesting::HeldRunner runner;
    DocumentWindowController controller(
        {}, window.bus, window.settings, window.sessions, window.prompter, window.launcher);
    controller.probe().setBackgroundRunner(runner);
    // The reference is kept across the load, the save and the edit, so each later check reads the
    // tab's current state.
    const QuorvaneDocumentState& tab = controller.view().activeDocument();
    ASSERT_TRUE(tab.sourceFileLoading());
    // The message has to be there before the file's text is, and the same string is compared again
    // after the load to show that finishing it did not clear the error.
    EXPECT_EQ(tab.lastError(), said);
    controller.appear();
    controller.probe().finishAppearance();
    runner.finishAll();
    EXPECT_FALSE(tab.sourceFileLoading());
    EXPECT_EQ(tab.editor().size(), ContentView::restoredInBackgroundSize + 1);
    EXPECT_EQ(tab.lastError(), said);
    // Nor does a success of something else take it away; the user's own edit does.
    controller.files().save();
    EXPECT_FALSE(tab.isDirty());
    EXPECT_EQ(tab.lastError(), said);
    controller.setEditorText(tab.editor() + u"!"_s);
    EXPECT_FALSE(tab.lastError());
}
