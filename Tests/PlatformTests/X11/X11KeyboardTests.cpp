#include "Platform/X11/X11Keyboard.h"

#include "KeyRecordingWindow.h"
#include "PrivateDesktop.h"

#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace Platform;

namespace {

void tap(Keyboard& keyboard, VirtualKeyCode key, KeyModifiers modifiers = {})
{
    ASSERT_TRUE(keyboard.pressKey(key, modifiers));
    keyboard.releaseKey(key, modifiers);
}

} // namespace

TEST(X11Keyboard, TypesKeysymsWithModifiersAndBorrowsKeysTheLayoutLacks)
{
    const TestSupport::PrivateDesktop desktop;
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb and openbox";
    TestSupport::KeyRecordingWindow window(desktop.displayName());
    {
        X11Keyboard keyboard(desktop.displayName());
        tap(keyboard, 0, { .shift = true });
        tap(keyboard, 36);
        tap(keyboard, 8, { .control = true, .alt = true });
        // Neither is on the test server's layout; each is bound to a free key code for the moment.
        tap(keyboard, 90);
        tap(keyboard, 82);
        tap(keyboard, 29);
        EXPECT_EQ(window.keyPresses(),
            (std::vector<std::string> { "A+shift", "Return", "c+ctrl+alt", "F20", "KP_0", "0" }));
    }
    // The modifier keys were let go, and the borrowed key codes are free again.
    X11Keyboard keyboard(desktop.displayName());
    tap(keyboard, 11);
    EXPECT_EQ(window.keyPresses().back(), "b");
    Display* display = XOpenDisplay(desktop.displayName().c_str());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(XKeysymToKeycode(display, XK_F20), 0);
    XCloseDisplay(display);
}

TEST(X11Keyboard, NoDisplayIsAnError)
{
    X11Keyboard keyboard(":4711");
    EXPECT_THROW(keyboard.pressKey(0, {}), KeyboardError);
}
