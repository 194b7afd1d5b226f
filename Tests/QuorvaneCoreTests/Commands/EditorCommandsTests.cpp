/*
 * Drives a window's editing commands and checks the view state, settings and signals they leave
 * behind. Commands arrive mostly as posts on the command bus and sometimes by a direct call to the
 * editing object. Fakes answer the prompt, receive the line jumps and hold the settings. Zoom,
 * wrap and line number choices are written to the settings, and announcements on the bus let a
 * window adopt a choice made elsewhere.
 */
#include "Quorvane/Core/Commands/EditorCommands.h"

#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Commands/TabCommands.h"
#include "Window/WindowTestFixture.h"

#include "QtPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

TEST(EditorCommands, GoToLineAsksWithTheCaretLineAndPassesTheNumberOn)
{
    Window window(payloadWith(u"one\r\ntwo\nthree\n"_s));
    QuorvaneTesting::FakeSourceEditor editor(window.controller);
    std::vector<qsizetype>& lines = editor.lines;
    window.controller.editorSelection().publish({ 9, 0 }, { { 9, 0 } }, 15);
    // The range in the prompt is only a hint: -2 and 999 reach the editor as typed. Text that is
    // no number, empty text and a cancel send nothing.
    const std::pair<std::optional<QString>, std::optional<qsizetype>> cases[] = {
        { u" 3\n"_s, 3 },
        { u"-2"_s, -2 },
        { u"999"_s, 999 },
        { u"+1"_s, 1 },
        { u"two"_s, std::nullopt },
        { u""_s, std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed.value_or(u"(cancelled)"_s).toStdString());
        lines.clear();
        window.prompter.typed = typed;
        window.bus.post(QuorvaneMenuAction::goToLine);
        EXPECT_EQ(window.prompter.asked.back(), u"Jump to Line | Enter a line number from 1 to 4. | 3"_s);
        EXPECT_EQ(lines, expected ? std::vector<qsizetype> { *expected } : std::vector<qsizetype> {});
    }

    // Another tab shown while the question was up: the caret moves in the tab that asked.
    const QUuid asking = window.controller.view().selectedDocumentID();
    lines.clear();
    window.prompter.typed = u"2"_s;
    // The hook runs while the prompt is open, so another tab is selected by the time the answer
    // comes back, and the command has to return to the tab that asked.
    window.prompter.whileAsked
        = [&](const QuorvaneFakes::Prompt&) { window.controller.tabs().newDocument(); };
    window.bus.post(QuorvaneMenuAction::goToLine);
    EXPECT_EQ(window.controller.view().selectedDocumentID(), asking);
    EXPECT_EQ(lines, std::vector<qsizetype> { 2 });

    // The hex view has no lines to jump to: nothing is asked.
    InvocationPayload hex = payloadWith(u"ab"_s);
    hex.mode = u"hex"_s;
    Window bytes(hex);
    ASSERT_TRUE(bytes.tab().hexViewEnabled());
    bytes.controller.editing().promptGoToLine();
    EXPECT_TRUE(bytes.prompter.asked.empty());
}

TEST(EditorCommands, ZoomIsClampedStoredAndAnnounced)
{
    Window window(payloadWith(u"x"_s));
    QSignalSpy posts(&window.bus, &CommandBus::posted);
    // Zoom stays between 0.5 and 3.0. The NaN case follows 7.0, so 3.0 is both the upper limit and
    // the zoom already in force; even then one announcement is expected.
    const std::pair<double, double> cases[]
        = { { 1.21, 1.21 }, { 0.1, 0.5 }, { 7.0, 3.0 }, { std::nan(""), 3.0 } };
    for (const auto& [asked, expected] : cases) {
        SCOPED_TRACE(asked);
        posts.clear();
        window.controller.editing().setZoom(asked);
        EXPECT_EQ(window.controller.view().zoom, expected);
        EXPECT_EQ(window.settings.values.value(u"QuorvaneEditorZoom"_s).toDouble(), expected);
        ASSERT_EQ(posts.size(), 1);
        const auto notification = posts.at(0).at(0).value<CommandNotification>();
        EXPECT_EQ(notification.name, QuorvaneMenuAction::zoomChanged.toString());
        EXPECT_EQ(notification.object, QVariant(expected));
    }
    // Steps multiply: reset gives 1.0, two steps in give 1.1 and 1.21, and one step out divides
    // back to 1.1. The comparison allows for rounding in the last bits.
    window.bus.post(QuorvaneMenuAction::zoomReset);
    window.bus.post(QuorvaneMenuAction::zoomIn);
    window.bus.post(QuorvaneMenuAction::zoomIn);
    EXPECT_DOUBLE_EQ(window.controller.view().zoom, 1.21);
    window.bus.post(QuorvaneMenuAction::zoomOut);
    EXPECT_DOUBLE_EQ(window.controller.view().zoom, 1.1);
}

TEST(EditorCommands, WrapAndLineNumberSwitchesAreStoredAndAdoptedByEveryWindow)
{
    Window window(payloadWith(u"x"_s));
    ASSERT_TRUE(window.controller.view().editorWordWrap);
    window.bus.post(QuorvaneMenuAction::toggleWordWrap);
    EXPECT_FALSE(window.controller.view().editorWordWrap);
    EXPECT_EQ(window.settings.values.value(u"QuorvaneEditorWordWrap"_s), QVariant(false));
    window.bus.post(QuorvaneMenuAction::toggleLineNumbers);
    EXPECT_TRUE(window.controller.view().showLineNumbers);
    EXPECT_EQ(window.settings.values.value(u"QuorvaneShowLineNumbers"_s), QVariant(true));

    // Another window's announcement: a Bool is taken as it is, anything else reads the store.
    window.bus.post(QuorvaneMenuAction::currentLineHighlightChanged, false);
    EXPECT_FALSE(window.controller.view().highlightCurrentLine);
    // The false above was adopted without being stored, so this post, which carries no Bool and
    // reads the store, brings the highlight back.
    window.bus.post(QuorvaneMenuAction::currentLineHighlightChanged, u"yes"_s);
    EXPECT_TRUE(window.controller.view().highlightCurrentLine);
    window.settings.values.insert(u"QuorvaneEditorWordWrap"_s, true);
    window.bus.post(QuorvaneMenuAction::editorWordWrapChanged);
    EXPECT_TRUE(window.controller.view().editorWordWrap);
}

TEST(EditorCommands, ModeShortcutStepsThroughEveryModeAndWraps)
{
    Window window(payloadWith(u"{\"a\": 1}"_s));
    window.controller.setMode(AppMode::plain);
    window.bus.post(QuorvaneMenuAction::shortcutMode);
    EXPECT_EQ(window.tab().mode(), AppMode::json);
    // A new mode brings its own transforms, and the first of them becomes the selected one.
    EXPECT_EQ(
        window.tab().selectedTransformId(), window.controller.transforms().transformChoices().front().id);
    // Swift is the last step of the cycle, so the next one wraps to automatic.
    window.controller.setMode(AppMode::swift);
    window.controller.editing().cycleModeShortcut();
    EXPECT_EQ(window.tab().mode(), AppMode::automatic);
}

TEST(EditorCommands, HideRawAndImmersivePreviewActOnlyInRenderedModes)
{
    Window window(payloadWith(u"# Title"_s));
    QSignalSpy beeps(&window.controller, &DocumentWindowController::beepRequested);
    window.controller.setMode(AppMode::plain);
    window.bus.post(QuorvaneMenuAction::toggleHideRaw);
    // Plain mode has no preview to show alone, so hiding the source has no effect, and this
    // command and the next together yield a single beep.
    EXPECT_FALSE(window.tab().hideRaw());
    window.bus.post(QuorvaneMenuAction::toggleImmersivePreview);
    EXPECT_EQ(beeps.size(), 1);

    window.controller.setMode(AppMode::markdown);
    window.controller.editing().toggleImmersivePreview(); // the source still shows
    EXPECT_EQ(beeps.size(), 2);
    // Order matters: immersive preview is granted only once the source is hidden, so the same call
    // that beeped above now succeeds.
    window.controller.editing().toggleHideRaw();
    window.controller.editing().toggleImmersivePreview();
    EXPECT_TRUE(window.controller.view().isImmersivePreview());

    // Showing the source ends immersive preview.
    window.bus.post(QuorvaneMenuAction::showRaw);
    EXPECT_FALSE(window.tab().hideRaw());
    EXPECT_FALSE(window.tab().hidePreviewChrome());
    EXPECT_EQ(beeps.size(), 2);
}
