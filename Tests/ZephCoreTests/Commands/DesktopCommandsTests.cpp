/*
 * Exercises move-mouse and the health check on a harness of displays, windows and a pointer whose
 * state the tests set directly. moveMouse runs one command and turns the recorded warp into an
 * optional point, so a refusal shows as an empty result. The refusal and health tests change one
 * desktop step by step and rely on what earlier steps left behind, so their steps cannot be
 * reordered freely.
 */
#include "ZephCore/Commands/HealthCheck.h"

#include "../WindowSnapping/DesktopHarness.h"

#include <gtest/gtest.h>

using namespace ZephCore;
using Platform::Point;

namespace {

class MoveMouseTest : public testing::Test {
protected:
    MoveMouseTest()
    {
        // The main display, one to its right and one to its left.
        desktop.displays.bounds = { { 0, 0, 1440, 900 }, { 2560, 0, 1920, 1080 }, { -1920, 0, 1920, 1200 } };
        desktop.windows.add(4, "Editor", { 100, 200, 600, 400 });
        desktop.windows.active = 4;
    }

    // The pointer's new place, or nothing when it did not move; `message` gets standard output.
    std::optional<Point> moveMouse(const std::vector<std::string>& arguments, std::string* message = nullptr)
    {
        // Warps pile up in the pointer, so an older move would otherwise be taken for the result
        // of this command.
        desktop.pointer.warps.clear();
        std::vector<std::string> words = arguments;
        words.insert(words.begin(), "move-mouse");
        status = desktop.command(words);
        // Filled in before the early return, because refusals are the cases whose message matters.
        if (message)
            *message = desktop.output.str();
        if (desktop.pointer.warps.empty())
            return std::nullopt;
        EXPECT_EQ(desktop.pointer.warps.size(), 1u);
        return desktop.pointer.warps.back();
    }

    DesktopHarness desktop;
    // No command has run yet while this is -1; moveMouse overwrites it on each call.
    int status = -1;
};

} // namespace

TEST_F(MoveMouseTest, TargetsAndPositions)
{
    struct Case {
        std::vector<std::string> arguments;
        Point expected;
    };
    // The default is the centre of the active window: 100 + 600/2 = 400 and 200 + 400/2 = 400.
    // "home" is 10 in from the top left corner, here (110, 210). Screen numbers wrap, so 4 modulo
    // 3 is 1, the left display, with its centre at -1920 + 960 = -960. Text that is no number, or
    // is too large for one, falls back to the main display.
    const Case cases[] = {
        { {}, { 400, 400 } },
        { { "home" }, { 110, 210 } },
        { { "app", "screen", "center" }, { 400, 400 } },
        { { "screen", "home" }, { 10, 10 } },
        { { "screen", "1" }, { -960, 600 } }, // main, left, right
        { { "screen", "2", "home" }, { 2570, 10 } },
        { { "screen", "3" }, { 720, 450 } }, // 3 modulo 3 is the main display
        { { "screen", "4" }, { -960, 600 } },
        { { "screen", "+2" }, { 3520, 540 } },
        { { "screen", "x" }, { 720, 450 } },
        { { "screen", "" }, { 720, 450 } },
        { { "screen", "99999999999999999999" }, { 720, 450 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(moveMouse(c.arguments), c.expected);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(MoveMouseTest, RefusalsAreMessagesWithStatusZero)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // "home" alone is a position, but followed by another word it is read as a target. Negative
    // numbers are refused and not wrapped, down to the smallest 64-bit value.
    const Case cases[] = {
        { { "home", "screen" }, "Unknown target: home. Use 'app' or 'screen'.\n" },
        { { "Screen" }, "Unknown target: Screen. Use 'app' or 'screen'.\n" },
        { { "screen", "-1" }, "Invalid screen number: -1.\n" },
        { { "screen", "-9223372036854775808" }, "Invalid screen number: -9223372036854775808.\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::string message;
        EXPECT_EQ(moveMouse(c.arguments, &message), std::nullopt);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(status, 0);
    }

    std::string message;
    desktop.windows.active.reset();
    EXPECT_EQ(moveMouse({ "app" }, &message), std::nullopt);
    EXPECT_EQ(message, "Could not get focused window (AX error 0).\n");
    desktop.windows.publishesActiveWindow = false;
    EXPECT_EQ(moveMouse({ "app" }, &message), std::nullopt);
    EXPECT_EQ(message, "No frontmost application.\n");
    // Put back first, or the next call would stop at the missing frontmost application and never
    // look up window 5.
    desktop.windows.publishesActiveWindow = true;
    desktop.windows.active = 5; // a window that has gone
    EXPECT_EQ(moveMouse({}, &message), std::nullopt);
    EXPECT_EQ(message, "Could not get window position.\n");
    desktop.displays.bounds.clear();
    EXPECT_EQ(moveMouse({ "screen", "0" }, &message), std::nullopt);
    EXPECT_EQ(message, "No displays found.\n");

    // The displays are still cleared here, so getting this refusal and not "No displays found."
    // shows that it is checked first. It also goes to the error stream with status 5, unlike the
    // messages above.
    desktop.trust.refusal = "No X display.";
    EXPECT_EQ(moveMouse({ "screen" }, &message), std::nullopt);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(message, "");
    EXPECT_NE(desktop.error.str().find("No X display.\n"), std::string::npos);
}

TEST(HealthCheck, ReadsAnotherApplicationOrTheActiveWindowThenThePointer)
{
    DesktopHarness desktop;
    const std::int64_t self = 100;
    desktop.windows.add(1, "Zeph", { 0, 0, 10, 10 }).info.processId = self;
    // Reads the desktop anew on each call, so every change below shows in the next check.
    const auto check
        = [&] { return ZephCoreHealth::checkPermissionHealth(desktop.windows, desktop.pointer, self); };

    EXPECT_EQ(check(), PermissionHealth::healthy);
    // Only this process's window: the active-window query decides.
    desktop.windows.publishesActiveWindow = false;
    EXPECT_EQ(check(), PermissionHealth::cannotReadPosition);
    // Another process's window is enough, even though the active window is still not published.
    desktop.windows.add(2, "Editor", { 0, 0, 10, 10 }).info.processId = 200;
    EXPECT_EQ(check(), PermissionHealth::healthy);
    desktop.pointer.synthesizes = false;
    EXPECT_EQ(check(), PermissionHealth::cannotMoveMouse);
    // The pointer still cannot synthesize, so this result shows that the windows are read before
    // the pointer is tried.
    desktop.windows.failure = "no X display (DISPLAY is not set)";
    EXPECT_EQ(check(), PermissionHealth::cannotReadPosition);
    // Not one of the checks moved the pointer.
    EXPECT_TRUE(desktop.pointer.warps.empty());

    // An unhealthy result gives status 1 and its name on standard output, not on the error stream;
    // the extra word is ignored.
    EXPECT_EQ(desktop.command({ "healthcheck", "ignored" }), 1);
    EXPECT_EQ(desktop.output.str(), "cannotReadPosition\n");
    EXPECT_EQ(desktop.error.str(), "");
}
