#pragma once

// Keys the probes press through XTest, as a user would.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ProbeKeys {

// Presses and releases `symbol`, with Control held when asked.
inline void tap(Display* display, KeySym symbol, bool control = false)
{
    const KeyCode controlKey = XKeysymToKeycode(display, XK_Control_L);
    if (control)
        XTestFakeKeyEvent(display, controlKey, True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), True, CurrentTime);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), False, CurrentTime);
    if (control)
        XTestFakeKeyEvent(display, controlKey, False, CurrentTime);
    XFlush(display);
}

} // namespace ProbeKeys
