/*
 * Runs zeph on a private desktop with two monitors and checks window moves, pointer moves and the
 * health check. Positions and frame sizes are read back with xdotool and xprop, so zeph's own
 * reports are not the only proof. The two parsing helpers leave -1 in place when the tools print
 * nothing usable. Tests are skipped where the private desktop cannot be started.
 */
#include "PrivateDesktop.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"
#include "TestWindow.h"

#include <gtest/gtest.h>

#include <cstdio>

using TestSupport::ProcessRun;
using TestSupport::runProgram;

namespace {

// The primary monitor stands right of a smaller one, so desktop coordinates start at root x 1440.
const std::vector<TestSupport::PrivateDesktop::Monitor> monitors = {
    { "MAIN", 1440, 0, 1920, 1080 },
    { "LEFT", 0, 0, 1440, 900 },
};

// The starting values of -1 mark numbers that were not read; a window size cannot be negative, so
// a failed query does not pass for a real one.
struct Geometry {
    int x = -1;
    int y = -1;
    int width = -1;
    int height = -1;
};

Geometry windowGeometry(const TestSupport::Environment& environment, unsigned long window)
{
    const ProcessRun run
        = runProgram({ "xdotool", "getwindowgeometry", std::to_string(window) }, {}, environment);
    Geometry geometry;
    const std::size_t position = run.output.find("Position: ");
    const std::size_t size = run.output.find("Geometry: ");
    // Both labels have to be present before either is parsed. Otherwise find's npos would be added
    // to the text pointer.
    if (position != std::string::npos && size != std::string::npos) {
        std::sscanf(run.output.c_str() + position, "Position: %d,%d", &geometry.x, &geometry.y);
        std::sscanf(run.output.c_str() + size, "Geometry: %dx%d", &geometry.width, &geometry.height);
    }
    return geometry;
}

// left, right, top, bottom
std::vector<int> frameExtents(const TestSupport::Environment& environment, unsigned long window)
{
    const ProcessRun run
        = runProgram({ "xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS" }, {}, environment);
    // The vector has its four elements from the start because sscanf writes straight into them.
    // When xprop reports no value they all stay -1, which the caller checks for.
    std::vector<int> extents(4, -1);
    const std::size_t values = run.output.find("= ");
    if (values != std::string::npos)
        std::sscanf(run.output.c_str() + values, "= %d, %d, %d, %d", &extents[0], &extents[1], &extents[2],
            &extents[3]);
    return extents;
}

} // namespace

TEST(ZephDesktop, MoveAppSnapsTheFocusedWindowToThePrimaryDisplaysRightEdge)
{
    // Created first and so destroyed last: the window below still needs the X display while its
    // own destructor runs.
    const TestSupport::PrivateDesktop desktop(monitors);
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb, xrandr and openbox";
    // A fresh data home keeps settings and other data of the user's own Zeph out of the run.
    const TestSupport::TemporaryFolder dataHome;
    const TestSupport::Environment environment
        = { { "DISPLAY", desktop.displayName() }, { "XDG_DATA_HOME", dataHome.path().string() } };
    // Centred on the primary monitor.
    const TestSupport::TestWindow window(desktop.displayName(), "ZephProbe", 1440 + 660, 340, 600, 400);
    ASSERT_TRUE(window.managed());
    const Geometry before = windowGeometry(environment, window.id());
    const std::vector<int> extents = frameExtents(environment, window.id());
    // The edge sum at the end uses these extents, so the test stops here if they could not be
    // read.
    ASSERT_NE(extents[0], -1);

    const ProcessRun run = runProgram({ ZEPH_PROGRAM, "move-app", "right" }, {}, environment);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.error.find("DEBUG: Frontmost app: ZephProbe\nDEBUG: State key: window_ZephProbe\n"),
        std::string::npos);
    EXPECT_NE(run.error.find("DEBUG: Moving from step 1 to step 0 (screen=0, type=alignRight)\n"),
        std::string::npos);

    // Same size and band; the frame's right edge on the primary monitor's (root x 3360).
    // xdotool adds the client's offset inside its frame once more to the position it reports.
    const Geometry after = windowGeometry(environment, window.id());
    EXPECT_EQ(after.width, 600) << run.error;
    EXPECT_EQ(after.height, 400);
    // Both values carry the same extra frame offset, so they can be compared as reported.
    EXPECT_EQ(after.y, before.y);
    // Taking the left extent off once gives the client's real x; adding the width and the right
    // extent gives the frame's right edge. With borders of 1 the frame is 602 wide and starts at
    // 2758, the client is at 2759 and xdotool reports 2760: 2760 - 1 + 600 + 1 = 3360, which is
    // 1440 + 1920.
    EXPECT_EQ(after.x - extents[0] + 600 + extents[1], 3360);
}

TEST(ZephDesktop, MoveMouseAndHealthcheck)
{
    const TestSupport::PrivateDesktop desktop(monitors);
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb, xrandr and openbox";
    const TestSupport::Environment environment = { { "DISPLAY", desktop.displayName() } };
    const TestSupport::TestWindow window(desktop.displayName(), "ZephProbe", 1440 + 660, 340, 600, 400);
    ASSERT_TRUE(window.managed());

    // Screen 1 is the left monitor: 10 points in from its upper-left corner, root (10, 10).
    const ProcessRun move
        = runProgram({ ZEPH_PROGRAM, "move-mouse", "screen", "1", "home" }, {}, environment);
    EXPECT_EQ(move.status, 0);
    EXPECT_EQ(move.output + move.error, "");
    // Calling rfind with position 0 tests for a prefix. What xdotool prints after the coordinates,
    // such as the window id, differs between runs.
    EXPECT_EQ(
        runProgram({ "xdotool", "getmouselocation" }, {}, environment).output.rfind("x:10 y:10 ", 0), 0u);

    const ProcessRun healthy = runProgram({ ZEPH_PROGRAM, "healthcheck" }, {}, environment);
    EXPECT_EQ(healthy.status, 0);
    EXPECT_EQ(healthy.output, "healthy\n");
    EXPECT_EQ(healthy.error, "");

    // A failed check is also reported as one word on standard output. Callers tell it from a
    // healthy one by the status, and standard error stays empty in both cases.
    const ProcessRun noDisplay = runProgram({ ZEPH_PROGRAM, "healthcheck" }, {}, { { "DISPLAY", "" } });
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_EQ(noDisplay.output, "cannotReadPosition\n");
    EXPECT_EQ(noDisplay.error, "");
}
