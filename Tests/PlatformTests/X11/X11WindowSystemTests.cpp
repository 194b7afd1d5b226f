/*
 * Checks displays, pointer and window control on a private X desktop with two monitors, and skips
 * where the programs it needs are missing. The tested classes count coordinates from the top left
 * corner of the primary monitor, while TestWindow is placed in root coordinates. The two differ by
 * the primary's x offset of 1440.
 */
#include "Platform/X11/X11WindowSystem.h"

#include "Platform/X11/X11Displays.h"
#include "Platform/X11/X11Pointer.h"
#include "PrivateDesktop.h"
#include "TestWindow.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace Platform;
using TestSupport::PrivateDesktop;
using TestSupport::TestWindow;

namespace {

// The primary monitor stands right of a smaller one, so root and desktop coordinates differ.
const std::vector<PrivateDesktop::Monitor> twoMonitors = {
    { "MAIN", 1440, 0, 1920, 1080 },
    { "LEFT", 0, 0, 1440, 900 },
};

} // namespace

TEST(X11Desktop, DisplaysAndPointerUseThePrimaryMonitorsOrigin)
{
    const PrivateDesktop desktop(twoMonitors);
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb, xrandr and openbox";
    const X11Displays displays(desktop.displayName());
    // The left monitor starts at root x 0, which gives 0 - 1440 = -1440.
    EXPECT_EQ(
        displays.activeDisplays(), (std::vector<Rect> { { 0, 0, 1920, 1080 }, { -1440, 0, 1440, 900 } }));

    X11Pointer pointer(desktop.displayName());
    // This is root x 10, a point on the left monitor, so negative coordinates must work both ways.
    pointer.warp({ -1430, 10 });
    EXPECT_EQ(pointer.location(), (Point { -1430, 10 }));
    EXPECT_TRUE(pointer.canSynthesizeEvents());
}

TEST(X11Desktop, WindowsAreListedMovedMinimizedAndRestored)
{
    const PrivateDesktop desktop(twoMonitors);
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb, xrandr and openbox";
    // Root x 2100 less the offset of 1440 gives the 660 expected for the frame.
    const TestWindow probe(desktop.displayName(), "ZephProbe", 1440 + 660, 340, 600, 400);
    ASSERT_TRUE(probe.managed());

    X11WindowSystem windows(desktop.displayName());
    EXPECT_EQ(windows.activeWindow(), probe.id());
    const std::vector<WindowInfo> list = windows.windows();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0],
        (WindowInfo { probe.id(), "Test window of ZephProbe", "ZephProbe", "ZephProbe", ::getpid() }));

    const std::optional<Rect> placed = windows.frame(probe.id());
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->x, 660);
    EXPECT_EQ(placed->y, 340);
    EXPECT_GT(placed->height, 400); // the title bar is part of the frame

    // One frame lies on each monitor. Reading back the same rectangle shows that setFrame and
    // frame both include the title bar.
    for (const Rect& frame : { Rect { 100, 200, 800, 500 }, Rect { -1400, 30, 1000, 700 } }) {
        EXPECT_TRUE(windows.setFrame(probe.id(), frame));
        EXPECT_EQ(windows.frame(probe.id()), frame);
    }

    windows.setMinimized(probe.id(), true);
    EXPECT_TRUE(windows.isMinimized(probe.id()));
    windows.setMinimized(probe.id(), false);
    EXPECT_FALSE(windows.isMinimized(probe.id()));

    // An id that belongs to no window gives no frame and a failed move.
    EXPECT_FALSE(windows.frame(0x7FFFFFF));
    EXPECT_FALSE(windows.setFrame(0x7FFFFFF, { 0, 0, 10, 10 }));
}
