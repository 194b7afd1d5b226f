/*
 * Opens a small X window, gives it the input focus and turns the key events it gets into readable
 * names. The constructor waits first for the mapping and then for the focus, so that keys sent
 * once it returns arrive here. keyPresses() drains the event queue into a list kept between calls,
 * so its result is the whole history and not just the new presses.
 */
#include "KeyRecordingWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

// Waits up to five seconds for an event of `type` on `window`.
bool awaitEvent(Display* display, Window window, int type)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    XEvent event;
    while (Clock::now() < deadline) {
        // Removes just the matching event and does not block, hence the sleep between tries. Other
        // events stay queued.
        if (XCheckTypedWindowEvent(display, window, type, &event))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

KeyRecordingWindow::KeyRecordingWindow(const std::string& displayName)
    : display_(XOpenDisplay(displayName.c_str()))
{
    if (!display_)
        throw std::runtime_error("cannot open X display " + displayName);
    window_ = XCreateSimpleWindow(display_, XDefaultRootWindow(display_), 20, 20, 300, 200, 0, 0, 0xFFFFFF);
    // Chosen before mapping, or the MapNotify and FocusIn awaited below would not be reported.
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(display_, window_);
    XFlush(display_);
    if (!awaitEvent(display_, window_, MapNotify))
        throw std::runtime_error("the test window was not mapped");
    // X refuses the focus to a window that is not viewable, so this must follow the wait for the
    // mapping.
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XFlush(display_);
    if (!awaitEvent(display_, window_, FocusIn))
        throw std::runtime_error("the test window got no focus");
}

KeyRecordingWindow::~KeyRecordingWindow()
{
    // Closing the connection also destroys the window.
    XCloseDisplay(display_);
}

std::vector<std::string> KeyRecordingWindow::keyPresses()
{
    // The round trip brings in events the server has already sent for this client.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) {
            // Refreshes Xlib's cached key mapping, which the lookup of later presses depends on.
            XRefreshKeyboardMapping(&event.xmapping);
            continue;
        }
        if (event.type != KeyPress)
            continue;
        char text[16];
        KeySym keysym = NoSymbol;
        // The keysym already reflects Shift, so Shift with the h key is recorded as "H+shift". The
        // text buffer is not used.
        XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
        if (IsModifierKey(keysym))
            continue;
        const char* name = XKeysymToString(keysym);
        std::string press = name ? name : "NoSymbol";
        if (event.xkey.state & ShiftMask)
            press += "+shift";
        if (event.xkey.state & ControlMask)
            press += "+ctrl";
        if (event.xkey.state & Mod1Mask)
            press += "+alt";
        presses_.push_back(press);
    }
    return presses_;
}

} // namespace TestSupport
