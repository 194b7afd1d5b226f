/*
 * Runs the move-app command through the whole command line over a fake desktop, then checks the
 * window's frame, the trace and the stored record. The fixture starts with one focused window on
 * one display. Inside a test, the runs build on each other: a run reads the record that the one
 * before saved in state.json and compares it with where the window is now. The order of the calls
 * is therefore part of what is tested.
 */
#include "ZephCore/WindowSnapping/MoveAppCommand.h"

#include "DesktopHarness.h"
#include "Platform/FileSystem.h"
#include "ZephCore/Environment/Store.h"
#include "ZephCore/WindowSnapping/WindowState.h"

#include <gtest/gtest.h>

using namespace ZephCore;
using Platform::FakeWindowSystem;
using Platform::Rect;

namespace {

constexpr Platform::WindowId editor = 7;

class MoveAppTest : public testing::Test {
protected:
    // The window is centred across the display: (1440 - 600) / 2 = 420. Its title differs from the
    // application name, which shows that records are keyed by the name.
    MoveAppTest()
    {
        desktop.displays.bounds = { { 0, 0, 1440, 900 } };
        desktop.windows.add(editor, "Editor", { 420, 250, 600, 400 }).info.title = "notes.txt";
        desktop.windows.active = editor;
    }

    // Returns the exit code. The harness clears the output first, so trace() covers just the
    // latest run.
    int moveApp(std::string_view direction)
    {
        return desktop.command({ "move-app", std::string(direction) });
    }

    // find must succeed here: the result is used without a null check, so the editor window has to
    // stay in the fake's list.
    Rect frame() { return desktop.windows.find(editor)->frame; }
    // Writes the frame straight into the fake, so zeph's record does not learn of it until the
    // next run compares the two.
    void userMoves(const Rect& to) { desktop.windows.find(editor)->frame = to; }
    std::string trace() const { return desktop.error.str(); }

    // The trace lines every run starts with, up to the application's name.
    std::string opening(std::string_view direction) const
    {
        // Fits runs without a tessaline-config.json. The direction is checked before the file is
        // looked for, so a mistyped one never gets this far.
        return "DEBUG: handleMoveApp called with direction: " + std::string(direction)
            + ", fromUserRule: false\nDEBUG: Looking for Tessaline config at: "
            + (desktop.zephFolder() / "tessaline-config.json").string()
            + "\nDEBUG: Could not load Tessaline config file (file not found or unreadable)\n";
    }

    DesktopHarness desktop;
};

} // namespace

TEST_F(MoveAppTest, FirstRightCreatesTheRecordAndSnapsToTheRightEdge)
{
    EXPECT_EQ(moveApp("right"), 0);
    // Aligned right means x = 1440 - 600 = 840. Height, width and y stay as they were.
    EXPECT_EQ(frame(), (Rect { 840, 250, 600, 400 }));
    EXPECT_EQ(desktop.output.str(), "");
    EXPECT_EQ(trace(),
        opening("right")
            + "DEBUG: Frontmost app: Editor\n"
              "DEBUG: State key: window_Editor\n"
              "DEBUG: Current frame: x=420.0, y=250.0, w=600.0, h=400.0\n"
              "DEBUG: Current screen index: 0\n"
              "DEBUG: Creating new state for app\n"
              "DEBUG: Right action, current hState=0, isPrimary=true\n"
              "DEBUG: Built step list with 4 steps:\n"
              "  [0] screen=0, type=alignRight, enabled=true\n"
              "  [1] screen=0, type=original, enabled=true\n"
              "  [2] screen=0, type=fullWidth, enabled=true\n"
              "  [3] screen=0, type=alignLeft, enabled=true\n"
              "DEBUG: Moving from step 1 to step 0 (screen=0, type=alignRight)\n"
              "DEBUG: After right action, hState=2\n"
              "DEBUG: Saving state - hState=2, vState=0\n");
    // The record is a JSON string under the window's key. The whole text is compared, so the order
    // of fields and the writing of 420 without decimals count too.
    EXPECT_EQ(readStore(desktop.zephFolder() / "state.json").values.at("window_Editor"),
        Store::Value(std::string(
            R"({"appName":"Editor","initialFrame":{"x":420,"y":250,"width":600,"height":400,"screenIndex":0},)"
            R"("currentFrame":{"x":840,"y":250,"width":600,"height":400,"screenIndex":0},)"
            R"("horizontalState":2,"verticalState":0,"savedLocations":[]})")));
}

TEST_F(MoveAppTest, RunsCarryTheCyclesFromOneToTheNext)
{
    struct Run {
        const char* direction;
        Rect frame;
        std::int64_t horizontalState;
        std::int64_t verticalState;
    };
    // Right steps back through the list and left steps forward, wrapping at the ends: from step 0,
    // right goes to step 3, alignLeft. Returning to original centres the window below the top 25
    // points, so y = 25 + (875 - 400) / 2 = 262.5 and not the first 250. Up goes from the full
    // area to one inset by 5 points on each side, then to the initial frame, and leaves
    // horizontalState at 1.
    const Run runs[] = {
        { "right", { 840, 250, 600, 400 }, 2, 0 },
        { "right", { 0, 250, 600, 400 }, 3, 0 },
        { "left", { 840, 250, 600, 400 }, 2, 0 },
        { "left", { 420, 262.5, 600, 400 }, 0, 0 },
        { "left", { 0, 262.5, 1440, 400 }, 1, 0 },
        { "up", { 0, 25, 1440, 875 }, 1, 1 },
        { "up", { 5, 30, 1430, 865 }, 1, 2 },
        { "up", { 420, 250, 600, 400 }, 1, 0 },
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.direction);
        ASSERT_EQ(moveApp(run.direction), 0) << trace();
        EXPECT_EQ(frame(), run.frame);
        const std::optional<WindowState> state = loadWindowState("Editor");
        ASSERT_TRUE(state);
        EXPECT_EQ(state->horizontalState, run.horizontalState);
        EXPECT_EQ(state->verticalState, run.verticalState);
        // The home frame must survive the whole cycle, since none of these moves was made by hand.
        EXPECT_EQ(state->initialFrame, (WindowState::WindowFrame { 420, 250, 600, 400, 0 }));
    }
}

TEST_F(MoveAppTest, AWindowMovedByHandStartsANewHome)
{
    ASSERT_EQ(moveApp("right"), 0);
    // Exactly 10 points away is still where zeph left it.
    userMoves({ 835, 245, 600, 400 });
    // The difference adds up the changes in x, y, width and height: 5 + 5 + 0 + 0 = 10, which is
    // still within the limit.
    ASSERT_EQ(moveApp("left"), 0);
    EXPECT_EQ(trace().find("User manually moved"), std::string::npos);
    EXPECT_NE(trace().find("DEBUG: Frame difference: 10.0\n"), std::string::npos);

    userMoves({ 100, 300, 500, 300 });
    ASSERT_EQ(moveApp("left"), 0);
    // The last run left the window at 420, 262.5 with size 600 by 400, so the sum is 320 + 37.5 +
    // 100 + 100 = 557.5.
    EXPECT_NE(trace().find("DEBUG: Frame difference: 557.5\n"
                           "DEBUG: User manually moved window, resetting initial state\n"),
        std::string::npos);
    EXPECT_EQ(loadWindowState("Editor")->initialFrame, (WindowState::WindowFrame { 100, 300, 500, 300, 0 }));

    // For up, only a smaller window becomes the new home.
    userMoves({ 0, 25, 1000, 800 });
    ASSERT_EQ(moveApp("up"), 0);
    EXPECT_EQ(loadWindowState("Editor")->initialFrame, (WindowState::WindowFrame { 100, 300, 500, 300, 0 }));
    userMoves({ 50, 60, 200, 100 });
    ASSERT_EQ(moveApp("up"), 0);
    EXPECT_NE(trace().find("DEBUG: Current window smaller than stored, updating initial frame\n"),
        std::string::npos);
    EXPECT_EQ(loadWindowState("Editor")->initialFrame, (WindowState::WindowFrame { 50, 60, 200, 100, 0 }));
}

TEST_F(MoveAppTest, DownMinimizesAndTheNextDownRestores)
{
    // Minimized as well, but without a stored record. It must stay that way when the editor is
    // brought back.
    desktop.windows.add(3, "Terminal", { 0, 25, 800, 600 }).minimized = true;
    ASSERT_EQ(moveApp("down"), 0);
    EXPECT_TRUE(desktop.windows.find(editor)->minimized);
    EXPECT_EQ(loadWindowState("Editor")->verticalState, 1);
    EXPECT_NE(trace().find("DEBUG: Minimizing window\nDEBUG: Saving state - hState=0, vState=1\n"),
        std::string::npos);

    // Nothing has the focus now; the tracked application's minimized window comes back.
    ASSERT_EQ(moveApp("down"), 0);
    EXPECT_FALSE(desktop.windows.find(editor)->minimized);
    EXPECT_TRUE(desktop.windows.find(3)->minimized);
    EXPECT_EQ(loadWindowState("Editor")->verticalState, 0);
    EXPECT_EQ(frame(), (Rect { 420, 250, 600, 400 }));
    EXPECT_EQ(trace(),
        opening("down")
            + "DEBUG: No frontmost window, searching for minimized windows\n"
              "DEBUG: Looking for minimized windows from tracked apps\n"
              "DEBUG: Checking tracked app: Editor\n"
              "DEBUG: Found minimized window for Editor\n"
              "DEBUG: Found minimized window for: Editor\n"
              "DEBUG: Restoring minimized window (early return path)\n"
              "DEBUG: Updated state to vState=0 after restore\n"
              "DEBUG: Saved state after early restore\n");
    // One pause in two runs: restoring waits 100 ms, minimizing does not wait.
    EXPECT_EQ(
        desktop.clock.sleeps, std::vector<std::chrono::microseconds> { std::chrono::milliseconds(100) });
}

TEST_F(MoveAppTest, LeftRestoresAMinimizedWindowBeforeMovingIt)
{
    ASSERT_EQ(moveApp("down"), 0);
    ASSERT_EQ(moveApp("left"), 0);
    EXPECT_FALSE(desktop.windows.find(editor)->minimized);
    // The stored step was original, so left moves on to full width. The y of 250 is kept.
    EXPECT_EQ(frame(), (Rect { 0, 250, 1440, 400 }));
    EXPECT_NE(trace().find("DEBUG: State key: window_Editor\n"
                           "DEBUG: Restoring minimized window before move operation\n"
                           "DEBUG: Current frame:"),
        std::string::npos);
    // Restoring ahead of a move waits 200 ms, twice as long as the plain restore by down.
    EXPECT_EQ(
        desktop.clock.sleeps, std::vector<std::chrono::microseconds> { std::chrono::milliseconds(200) });
}

TEST_F(MoveAppTest, AMistypedDirectionChangesNothing)
{
    ASSERT_EQ(moveApp("down"), 0);
    const std::string stateBefore = Platform::readFileText(desktop.zephFolder() / "state.json");
    // Drops the requests made by the first run, so the check for emptiness below speaks about the
    // mistyped run alone.
    desktop.windows.requests.clear();
    EXPECT_EQ(moveApp("sideways"), 1);
    EXPECT_EQ(trace(),
        "DEBUG: handleMoveApp called with direction: sideways, fromUserRule: false\n"
        "Invalid direction: sideways\n");
    EXPECT_TRUE(desktop.windows.requests.empty());
    EXPECT_TRUE(desktop.windows.find(editor)->minimized);
    EXPECT_EQ(Platform::readFileText(desktop.zephFolder() / "state.json"), stateBefore);
}

TEST_F(MoveAppTest, FailuresEndTheRunWithoutSaving)
{
    // A refusal from the trust check gives exit code 5, unlike the 1 of the failures below.
    desktop.trust.refusal = "No X display.";
    EXPECT_EQ(moveApp("left"), 5);
    // rfind with position 0 can match at the start alone, so this tests a prefix.
    EXPECT_EQ(
        trace().rfind("DEBUG: handleMoveApp called with direction: left, fromUserRule: false\n", 0), 0u);
    EXPECT_NE(trace().find("No X display.\n"), std::string::npos);
    EXPECT_TRUE(trace().ends_with("\nERROR: Accessibility not trusted\n"));
    desktop.trust.refusal.reset();

    // The refused run saved nothing, so there is no tracked application whose minimized window
    // could stand in for the missing focus.
    desktop.windows.active.reset();
    EXPECT_EQ(moveApp("left"), 1);
    EXPECT_EQ(trace(),
        opening("left")
            + "DEBUG: No frontmost window, searching for minimized windows\n"
              "DEBUG: Looking for minimized windows from tracked apps\n"
              "ERROR: No frontmost window found and no tracked minimized windows\n");
    // A manager that does not publish the active window leaves nothing focused either.
    desktop.windows.active = editor;
    desktop.windows.publishesActiveWindow = false;
    EXPECT_EQ(moveApp("left"), 1);
    desktop.windows.publishesActiveWindow = true;

    // The active id stays 99 while the window in the list becomes 100, so looking up the active
    // window finds nothing.
    desktop.windows.active = 99;
    desktop.windows.add(99, "", { 0, 0, 10, 10 });
    desktop.windows.list.back().info.id = 100; // gone between the two queries
    EXPECT_EQ(moveApp("up"), 1);
    // Covers the four failed runs together: had one of them saved, the file would exist.
    EXPECT_FALSE(std::filesystem::exists(desktop.zephFolder() / "state.json"));
}

TEST_F(MoveAppTest, AnUnnamedApplicationIsStoredAsUnknown)
{
    // Records are keyed by the class name. With that empty, "Unknown" takes its place in both the
    // key and the trace.
    desktop.windows.find(editor)->info.className.clear();
    ASSERT_EQ(moveApp("up"), 0);
    EXPECT_NE(
        trace().find("DEBUG: Frontmost app: Unknown\nDEBUG: State key: window_Unknown\n"), std::string::npos);
    EXPECT_TRUE(loadWindowState("Unknown"));
}

TEST_F(MoveAppTest, ARefusedMoveStoresWhereTheWindowReallyIs)
{
    // A manager that keeps every window where it is.
    desktop.windows.placement = [](const Rect&, const Rect& had) { return had; };
    ASSERT_EQ(moveApp("right"), 0);
    // The move was still asked for, to x = 840. It is the stored frame that must follow the window
    // and not the request.
    EXPECT_EQ(desktop.windows.requests.back(),
        (FakeWindowSystem::Request { "setFrame", editor, Rect { 840, 250, 600, 400 } }));
    EXPECT_EQ(loadWindowState("Editor")->currentFrame, (WindowState::WindowFrame { 420, 250, 600, 400, 0 }));
    // So the next run sees no move by hand.
    ASSERT_EQ(moveApp("left"), 0);
    // Had 840 been stored, the difference would be 420, well over 10, and the next run would take
    // it for a move by hand.
    EXPECT_NE(trace().find("DEBUG: Frame difference: 0.0\n"), std::string::npos);
}

TEST_F(MoveAppTest, ARuleSuppliesSavedLocationsAndFilters)
{
    // A frame is written as [[x, y], [width, height]], so this one is 700 by 500 at 100, 50.
    const std::string location = R"({"frame":[[100,50],[700,500]],"screenIndex":0})";
    // Turning alignRightOnPrimary off takes that step out of the list. Original, fullWidth and
    // alignLeft remain, and three saved locations make the six steps expected below.
    const std::string rules = R"({"globalRules":[{"id":"snap","overrideZeph":"right",)"
                              R"("stateFilters":{"alignRightOnPrimary":false}}],)"
                              R"("appConfigs":[{"bundleID":"Editor","savedLocations":[)"
        + location + "," + location + "," + location + "," + R"({"frame":[[0,0],[9,9]],"screenIndex":0}]}]})";
    // Must be written before the run, which reads the rules as it starts.
    Platform::writeFileAtomically(desktop.zephFolder() / "tessaline-config.json", rules);

    ASSERT_EQ(moveApp("right"), 0);
    const std::string text = trace();
    EXPECT_NE(text.find("DEBUG: Using override for app Editor with 4 saved locations\n"
                        "DEBUG: Applying Tessaline override for direction 'right'\n"
                        "DEBUG: Saved location 1: x=100.0, y=50.0, w=700.0, h=500.0, screenSpecific=true\n"),
        std::string::npos);
    // The fourth location is still read and traced, but it does not reach the record, which keeps
    // three.
    EXPECT_NE(text.find("DEBUG: Saved location 4: x=0.0"), std::string::npos);
    EXPECT_NE(text.find("DEBUG: Updating savedLocations in state\n"
                        "DEBUG: Rebuilding step list due to saved location change\n"
                        "DEBUG: Built step list with 6 steps:\n"
                        "  [0] screen=0, type=original, enabled=true\n"),
        std::string::npos);
    // From original, one step back wraps to the last saved location.
    EXPECT_EQ(frame(), (Rect { 100, 50, 700, 500 }));
    const std::optional<WindowState> state = loadWindowState("Editor");
    // The three kept locations are equal, so the frame cannot tell which was chosen. The 6 shows
    // that it was the last.
    EXPECT_EQ(state->horizontalState, 6);
    EXPECT_EQ(state->savedLocations.size(), 3u);

    // Without the rule the saved locations go, and a state that pointed at one falls back.
    Platform::writeFileAtomically(desktop.zephFolder() / "tessaline-config.json", std::string("{}"));
    // An empty configuration supplies no locations, so the stored horizontal state of 6 no longer
    // has a step to point at.
    ASSERT_EQ(moveApp("left"), 0);
    EXPECT_NE(trace().find("DEBUG: Current state points to removed saved location, resetting to original\n"),
        std::string::npos);
    EXPECT_TRUE(loadWindowState("Editor")->savedLocations.empty());
}
