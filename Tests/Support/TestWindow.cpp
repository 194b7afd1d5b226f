/*
 * Opens a plain X window on a given display and waits until the window manager has framed,
 * activated and placed it as asked. The constructor sets hints, class, title and process id before
 * mapping, so the manager can read them when it first handles the window. It then polls the
 * manager's properties for up to ten seconds, and sets managed_ to true only when a single pass
 * finds every condition met.
 */
#include "TestWindow.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

namespace TestSupport {

namespace {

// Reads up to 1024 items of a format 32 property. A missing property, another type or a failed
// request gives an empty list, so callers check the size before indexing.
std::vector<unsigned long> windowItems(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type,
            &actualType, &format, &count, &remaining, &data)
            == Success
        && data && format == 32) {
        // Xlib stores format 32 items as C longs, whatever their width on the platform.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace

TestWindow::TestWindow(
    const std::string& displayName, const std::string& className, int x, int y, int width, int height)
    : display_(XOpenDisplay(displayName.c_str()))
{
    if (!display_)
        return;
    Display* display = display_;
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
    XSizeHints* hints = XAllocSizeHints();
    // These flags mark position and size as chosen by the user, which window managers tend to
    // respect more than a program's own choice.
    hints->flags = USPosition | USSize;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    XSetWMNormalHints(display, window_, hints);
    XFree(hints);
    // XClassHint takes non-const pointers, so it gets writable copies that live until the call is
    // done.
    std::string instance = className;
    std::string name = className;
    XClassHint classHint { instance.data(), name.data() };
    XSetClassHint(display, window_, &classHint);
    XStoreName(display, window_, ("Test window of " + className).c_str());
    // Held as an unsigned long because Xlib reads format 32 data as longs; passing a pid_t's
    // address would read past it on 64-bit systems.
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window_);
    XSync(display, False);

    // Managed: framed, active, shown at the asked size, and its frame's corner where it was asked
    // for. A busy window manager announces the frame before it has finished placing it.
    const auto placedAsAsked = [&](const std::vector<unsigned long>& extents) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window_, &attributes) || attributes.map_state != IsViewable
            || attributes.width != width || attributes.height != height)
            return false;
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window_, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
        // Frame extents come as left, right, top, bottom. A window asked for at 100,50 with a left
        // border of 1 and a title bar of 20 must have its own corner at 101,70.
        return rootX == x + static_cast<int>(extents[0]) && rootY == y + static_cast<int>(extents[2]);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto nextRequest = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!managed_ && std::chrono::steady_clock::now() < deadline) {
        const std::vector<unsigned long> active
            = windowItems(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        const std::vector<unsigned long> extents
            = windowItems(display, window_, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        // The size check comes first, because placedAsAsked() indexes extents without checking.
        const bool framed = extents.size() == 4 && !active.empty() && active.front() == window_;
        managed_ = framed && placedAsAsked(extents);
        // A manager that placed it elsewhere (it may while it is still starting) is asked again.
        if (framed && !managed_ && std::chrono::steady_clock::now() > nextRequest) {
            XMoveResizeWindow(
                display, window_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
            XSync(display, False);
            nextRequest = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TestWindow::~TestWindow()
{
    // Closing the connection also makes the server destroy the window, so it needs no call of its
    // own.
    if (display_)
        XCloseDisplay(display_);
}

} // namespace TestSupport
