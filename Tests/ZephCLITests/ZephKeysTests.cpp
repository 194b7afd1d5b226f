/*
 * Runs zeph's keys, copy and paste commands on a private desktop and checks the key presses a
 * window receives and the text the clipboard holds. One test uses no desktop and checks how a
 * display that cannot be used is reported. Another runs zeph on a second thread, to reach its
 * clipboard while it is still busy.
 */
#include "KeyRecordingWindow.h"
#include "PrivateDesktop.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using TestSupport::ProcessRun;

namespace {

ProcessRun zeph(std::vector<std::string> words, const std::string& display, std::string_view input = {})
{
    words.insert(words.begin(), ZEPH_PROGRAM);
    return TestSupport::runProgram(words, input, { { "DISPLAY", display } });
}

} // namespace

TEST(ZephKeysWithoutDesktop, NoDisplayIsRefusedWithItsCause)
{
    struct Case {
        std::string display;
        std::string cause;
    };
    const Case cases[] = {
        { ":4711", "The X display :4711 cannot be opened.\n" },
        { "", "There is no X display: DISPLAY is not set.\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        // The expected error is about the display and not about {bogus}, so the display has to be
        // checked before the key text is judged.
        const ProcessRun run = zeph({ "keys", "{bogus}" }, c.display);
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.error.find("Accessibility permission required!\n\n" + c.cause), std::string::npos);
        EXPECT_TRUE(run.error.ends_with("\nERROR: Accessibility permission required to send keystrokes\n"))
            << run.error;
    }
}

TEST(ZephKeys, TypesIntoTheFocusedWindow)
{
    const TestSupport::PrivateDesktop desktop;
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb and openbox";
    TestSupport::KeyRecordingWindow window(desktop.displayName());
    const ProcessRun run = zeph({ "keys", "Hi {enter}{cmd+a}{ctrl+shift+z}" }, desktop.displayName());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.error, "");
    // The capital H arrives with shift although the text names no modifier, and cmd arrives as
    // control.
    EXPECT_EQ(window.keyPresses(),
        (std::vector<std::string> { "H+shift", "i", "space", "Return", "a+ctrl", "Z+shift+ctrl" }));
}

TEST(ZephKeys, BufferRoundTripsThroughTheClipboard)
{
    const TestSupport::PrivateDesktop desktop;
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb and openbox";
    const std::string& display = desktop.displayName();
    // The copying process has ended before the next one starts, so its text has to outlive it.
    ASSERT_EQ(zeph({ "copy" }, display, "Hello").status, 0);
    const ProcessRun keys = zeph({ "keys", "{grab}{rot13}{put}" }, display);
    EXPECT_EQ(keys.status, 0);
    EXPECT_EQ(keys.error, "");
    // Rot13 moves each letter 13 places: H to U, e to r, l to y and o to b.
    EXPECT_EQ(zeph({ "paste" }, display).output, "Uryyb");
}

TEST(ZephKeys, PutTextIsServedWhileTheRunWaits)
{
    const TestSupport::PrivateDesktop desktop;
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb and openbox";
    const std::string& display = desktop.displayName();
    TestSupport::KeyRecordingWindow window(display);
    ProcessRun keys;
    // The lambda writes keys on the other thread, so keys may be read only after the join below.
    std::thread run([&] { keys = zeph({ "keys", "{insert after kept}{put}{cmd+v}{pause 3000}" }, display); });
    // Read by another client while zeph still sleeps in its pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // One second in falls inside the three-second pause, so the text has to come from a zeph that
    // is still running.
    const ProcessRun paste = zeph({ "paste" }, display);
    run.join();
    EXPECT_EQ(paste.output, "kept");
    EXPECT_EQ(keys.status, 0);
    EXPECT_EQ(window.keyPresses(), (std::vector<std::string> { "v+ctrl" }));
}
