/*
 * Checks how a window turns changes to its tabs into change cycles, redraws, error lines and
 * editor edits. A command opens a WindowEdit, changes a tab and reports what changed; when the
 * outermost edit ends, one cycle acts on the reports. The tests count cycles through the
 * controller's probe and redraws through the stateChanged signal, always against a count taken
 * beforehand. The last ones attach a fake source editor, which records the ranges it is asked to
 * replace, or leave it out.
 */
#include "Quorvane/Core/WindowModel/WindowCommandContext.h"
#include "TabBuilding.h"

#include "Quorvane/Core/Commands/FindController.h"
#include "Quorvane/Core/Commands/HexCommands.h"
#include "Quorvane/Core/Commands/InspectorCommands.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Quorvane/Core/Commands/TransformCommands.h"
#include "Window/WindowTestFixture.h"

#include <QSignalSpy>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace WindowTesting;

namespace {

// A window with a single tab that holds the word text. activeTab looks the tab up on each call, so
// after a new document is opened it gives that one; keep an id to reach the earlier tab.
struct EditWindow : Window {
    EditWindow()
        : Window(payloadWith(u"text"_s))
    {
    }

    WindowCommandContext& context() { return controller.commandContext(); }
    QuorvaneDocumentState& activeTab() { return context().view().activeDocument(); }
    int cycles() { return controller.probe().changeCycleCount(); }
};

} // namespace

TEST(WindowEdits, AnEditsEndRunsTheChangeCycleExactlyOnce)
{
    EditWindow window;
    const int start = window.cycles();
    {
        WindowEdit edit = window.context().beginEdit();
        // setText changes the tab at once and returns what changed, but the window acts on it only
        // through this report, and not before the open edit has ended.
        window.context().reportTabChanges(window.activeTab(), window.activeTab().setText(u"changed"_s));
        EXPECT_EQ(window.cycles(), start);
    }
    EXPECT_EQ(window.cycles(), start + 1);
    EXPECT_TRUE(window.tab().isDirty());

    // Finished early, the edit's end changes nothing more; an edit that changed nothing still ends in a
    // cycle.
    {
        WindowEdit edit = window.context().beginEdit();
        edit.finish();
        EXPECT_EQ(window.cycles(), start + 2);
        // A second finish has no effect, and neither has the end of the scope after it, so a
        // command may finish early and still let the edit go out of scope.
        edit.finish();
    }
    EXPECT_EQ(window.cycles(), start + 2);
}

// Only the outermost edit may run the cycle. Otherwise a command built from other commands would
// redraw and update the tab in a half-changed state.
TEST(WindowEdits, AnEditBegunInsideAnotherEndsWithTheOuterOne)
{
    EditWindow window;
    window.context().setLastError(u"stale"_s);
    const int start = window.cycles();
    {
        WindowEdit outer = window.context().beginEdit();
        {
            WindowEdit inner = window.context().beginEdit();
            window.context().reportTabChanges(window.activeTab(), window.activeTab().setText(u"inner"_s));
            // Finishing the inner edit hands its reports to the outer one; the count checked below
            // is still the starting one.
            inner.finish();
        }
        // A command that is an edit of its own, run inside the outer edit.
        window.controller.setMode(AppMode::json);
        // Neither the inner edit nor setMode has run a cycle, and the old error line stands
        // because clearing it is the cycle's work.
        EXPECT_EQ(window.cycles(), start);
        EXPECT_EQ(window.tab().lastError(), u"stale"_s);
    }
    // The one cycle handles both changes: the new text clears the error line and marks the tab.
    EXPECT_EQ(window.cycles(), start + 1);
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    EXPECT_TRUE(window.tab().isDirty());
    EXPECT_EQ(window.tab().mode(), AppMode::json);
}

TEST(WindowEdits, TheErrorLineRedrawsAtOnceOrWithTheOpenEditsEnd)
{
    EditWindow window;
    QSignalSpy redraws(&window.controller, &DocumentWindowController::stateChanged);
    window.context().setLastError(u"now"_s);
    // With no edit open there is no cycle to wait for, so setting the message redraws by itself.
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(window.tab().lastError(), u"now"_s);

    const int start = window.cycles();
    {
        WindowEdit edit = window.context().beginEdit();
        window.context().reportTabChanges(window.activeTab(), window.activeTab().setText(u"edited"_s));
        // Set after the text change was reported but before the cycle runs. The cycle clears the
        // error line because of the new text, and this message goes with it.
        window.context().setLastError(u"cleared by the cycle"_s);
        EXPECT_EQ(redraws.count(), 1);
        edit.finish();
        EXPECT_EQ(redraws.count(), 2);
        EXPECT_EQ(window.tab().lastError(), std::nullopt);
        // After the edit's end the message stays.
        window.context().setLastError(u"after"_s);
    }
    // The message set after finish redraws, which makes the third redraw, but runs no cycle, and
    // the end of the scope adds none.
    EXPECT_EQ(window.cycles(), start + 1);
    EXPECT_EQ(redraws.count(), 3);
    EXPECT_EQ(window.tab().lastError(), u"after"_s);
}

TEST(WindowEdits, AnUnshownTabsErrorLineWaitsForTheTabWithoutARedraw)
{
    EditWindow window;
    // The id is taken before the new document becomes the active tab, since activeTab would then
    // give the wrong one.
    const QUuid first = window.activeTab().id();
    window.context().setSessionMessage(window.activeTab(), u"session"_s);
    window.controller.tabs().newDocument();
    ASSERT_NE(window.activeTab().id(), first);
    QuorvaneDocumentState& unshown = *window.context().documentWithID(first);
    QSignalSpy redraws(&window.controller, &DocumentWindowController::stateChanged);

    // As with the shown tab's line: clearing leaves the session's message, another message replaces it.
    window.context().setLastError(unshown, std::nullopt);
    EXPECT_EQ(unshown.lastError(), u"session"_s);
    window.context().setLastError(unshown, u"Could not read x.txt."_s);
    EXPECT_EQ(unshown.lastError(), u"Could not read x.txt."_s);
    // The flag has to change along with the message, or the next clearing would treat the new
    // message as the session's and keep it.
    EXPECT_FALSE(unshown.lastErrorIsAboutSession());
    EXPECT_EQ(redraws.count(), 0);
}

TEST(WindowEdits, ATabsSettingsAndBytesChangeInAnEditOfTheirOwn)
{
    EditWindow window;
    QSignalSpy redraws(&window.controller, &DocumentWindowController::stateChanged);
    // The rows run in this order on one window and build on each other: the byte commands need the
    // hex view entered before them, and inserting and deleting act at the selection set just
    // above.
    const std::vector<std::pair<const char*, std::function<void()>>> changes {
        { "preview background",
            [&] { window.controller.inspectors().setPreviewBackground(PreviewBackground::dark); } },
        { "preview frame", [&] { window.controller.inspectors().setPreviewFrame(true); } },
        { "preview tab", [&] { window.controller.inspectors().setPreviewTab(PreviewTab::pretty); } },
        { "persistence", [&] { window.controller.tabs().togglePersistence(); } },
        { "hex view", [&] { window.controller.hex().enterHexView(); } },
        { "hex width", [&] { window.controller.hex().setHexWidth(16); } },
        { "byte selection",
            [&] {
                window.controller.hex().setBinarySelection({ 1, 1 });
            } },
        { "byte inserted", [&] { window.controller.hex().insertByteAtSelection(); } },
        { "byte deleted", [&] { window.controller.hex().deleteByteAtSelection(); } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const int start = window.cycles();
        const qsizetype redrawn = redraws.count();
        change();
        // Exactly one cycle and one redraw per command: none would leave the window out of date,
        // and two would mean the command had split its change into separate edits.
        EXPECT_EQ(window.cycles(), start + 1);
        EXPECT_EQ(redraws.count(), redrawn + 1);
    }
    EXPECT_EQ(window.tab().svgPreviewBackground(), PreviewBackground::dark);
    EXPECT_EQ(window.tab().hexWidth(), 16);
    EXPECT_TRUE(window.tab().isDirty());
}

TEST(WindowEdits, TheDirtyRuleAloneMarksATabWhoseTextAReplaceLeftAsItWas)
{
    EditWindow window;
    window.controller.find().openSourceFindPanel();
    window.controller.find().setSourceFindQuery(u"t"_s);
    window.controller.find().setSourceFindReplacement(u"t"_s);
    // Without a match the replacement would have nothing to do, and the checks below would pass
    // without testing anything.
    ASSERT_FALSE(window.controller.view().sourceFindMatches.empty());
    window.controller.find().replaceAllSourceMatches();
    EXPECT_EQ(window.tab().editor(), u"text"_s);
    // The matches were replaced, t by t, yet the text is the same as before, so having run a
    // replacement is not enough to mark the tab.
    EXPECT_FALSE(window.tab().isDirty());
}

TEST(WindowEdits, AReportedChangeOfATabNotShownIsActedOnForThatTab)
{
    // Declared before the window so that it is destroyed after it, as the window keeps using the
    // runner. It holds the work it is given instead of running it, so the size of held tells how
    // many rankings were started.
    QuorvaneTesting::HeldRunner runner;
    EditWindow window;
    window.controller.probe().setBackgroundRunner(runner);
    const QUuid unshown = window.activeTab().id();
    window.controller.tabs().newDocument();
    QuorvaneDocumentState& tab = *window.context().documentWithID(unshown);
    // One unit past the length limit, so the ranking goes to the background runner where it can be
    // counted. rebuild reports nothing, so no work starts until the report below.
    QuorvaneTesting::rebuild(tab, [&](Quorvane::TabFields& f) {
        f.editor = QString(TransformCommands::rankedAtEveryChangeLength + 1, u'x');
    });
    QSignalSpy redraws(&window.controller, &DocumentWindowController::stateChanged);
    const int start = window.cycles();

    // A long text read into it unseen is ranked now, not when the tab is first shown.
    window.context().reportTabChanges(tab, TabChange::text);
    EXPECT_EQ(window.cycles(), start + 1);
    EXPECT_EQ(redraws.count(), 1);
    EXPECT_EQ(runner.held.size(), 1U);

    // Inside an edit the report waits for its end; other changes rank nothing.
    {
        WindowEdit edit = window.context().beginEdit();
        window.context().reportTabChanges(tab, TabChange::error | TabChange::other);
        EXPECT_EQ(window.cycles(), start + 1);
    }
    EXPECT_EQ(window.cycles(), start + 2);
    // The cycle has run, but without a text change in the report no second ranking was handed to
    // the runner.
    EXPECT_EQ(runner.held.size(), 1U);
}

TEST(WindowEdits, ACommandsRewriteIsOneEditorEditOverTheStretchThatDiffers)
{
    // One character made of two UTF-16 units. Ranges count units, so it has a length of 2.
    const QString face = u"\U0001F600"_s;
    struct Case {
        const char* name;
        QString before;
        QString after;
        IndexRange replaced; // what the editor is asked to replace
    };
    // Each range is a start and a length in the old text. In the first row units 3 and 5 differ,
    // so one range of three units from 3 covers both and the line break between them. In the pair
    // row only unit 1 differs, but the range starts at 0 to keep the pair whole.
    const Case cases[] = {
        { "middle", u"a\r\nb\rc\u2028d"_s, u"a\r\nB\rC\u2028d"_s, { 3, 3 } },
        { "all", u"ab"_s, u"xy"_s, { 0, 2 } },
        { "grows at the end", u"ab"_s, u"abc"_s, { 2, 0 } },
        // A change in the low half of a pair takes the whole pair.
        { "surrogate pair", face + u"z"_s, u"\U0001F601z"_s, { 0, 2 } },
        { "after a pair", u"x"_s + face, u"x\U0001F601"_s, { 1, 2 } },
        // ... and one in the high half, whose low half ends both texts.
        { "high half", u"a"_s + face, u"a\U0001FA00"_s, { 1, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window(payloadWith(c.before));
        QuorvaneTesting::FakeSourceEditor editor(window.controller);
        const int start = window.controller.probe().changeCycleCount();
        // The second argument is the selection wanted after the rewrite, which is checked below.
        EXPECT_TRUE(window.controller.commandContext().replaceEditorText(c.after, IndexRange { 0, 1 }));
        EXPECT_EQ(window.tab().editor(), c.after);
        EXPECT_EQ(editor.replaced, (std::vector<IndexRange> { c.replaced }));
        EXPECT_EQ(window.controller.probe().changeCycleCount(), start + 1);
        EXPECT_EQ(window.controller.editorSelection().range(), (IndexRange { 0, 1 }));
        // A single undo has to bring back the old text, which holds only if the rewrite reached
        // the editor as one edit.
        editor.undo();
        EXPECT_EQ(window.tab().editor(), c.before);
    }
}

TEST(WindowEdits, ARewriteOfTheSameTextOrInTheHexViewChangesNothing)
{
    Window window(payloadWith(u"same"_s));
    QuorvaneTesting::FakeSourceEditor editor(window.controller);
    WindowCommandContext& context = window.controller.commandContext();
    // A false result tells the caller that nothing was rewritten; the editor gets no empty edit
    // and the tab stays unmarked.
    EXPECT_FALSE(context.replaceEditorText(u"same"_s, std::nullopt));
    EXPECT_TRUE(editor.replaced.empty());
    EXPECT_FALSE(window.tab().isDirty());

    // The hex view shows bytes: the text behind it is not the user's to rewrite there.
    window.controller.hex().enterHexView();
    EXPECT_FALSE(context.replaceEditorText(u"other"_s, std::nullopt));
    EXPECT_FALSE(context.replaceEditorRange({ 0, 4 }, u"x"_s, std::nullopt));
    EXPECT_TRUE(editor.replaced.empty());
    window.controller.hex().exitHexView();
    EXPECT_EQ(window.tab().editor(), u"same"_s);
}

// No source editor is attached to this window, so the new text has to go straight into the tab.
TEST(WindowEdits, WithoutAnEditorTheTabTakesTheRewriteInOneCycle)
{
    Window window(payloadWith(u"one two"_s));
    const int start = window.controller.probe().changeCycleCount();
    // The text has 7 units, so the length of 99 from unit 4 is cut to the 3 that are left, and two
    // becomes 2.
    EXPECT_TRUE(window.controller.commandContext().replaceEditorRange({ 4, 99 }, u"2"_s, std::nullopt));
    EXPECT_EQ(window.tab().editor(), u"one 2"_s);
    EXPECT_TRUE(window.tab().isDirty());
    EXPECT_EQ(window.controller.probe().changeCycleCount(), start + 1);
}
