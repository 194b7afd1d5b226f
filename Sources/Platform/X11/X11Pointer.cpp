/*
 * Reads and moves the pointer in coordinates relative to the desktop origin, which is subtracted
 * from root window coordinates on reading and added back on moving. The origin is looked up on
 * each call.
 */
#include "Platform/X11/X11Pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cmath>

namespace Platform {

X11Pointer::X11Pointer(std::string displayName)
    : connection_(std::move(displayName))
{
}

Point X11Pointer::location() const
{
    Display* display = connection_.display();
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned int buttons = 0;
    XQueryPointer(display, connection_.root(), &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons);
    const Point origin = detail::desktopOrigin(display);
    return { rootX - origin.x, rootY - origin.y };
}

void X11Pointer::warp(Point point)
{
    Display* display = connection_.display();
    const Point origin = detail::desktopOrigin(display);
    // X coordinates are 16-bit; the server keeps the pointer on the screen.
    const auto coordinate
        = [](double value) { return static_cast<int>(std::clamp(std::round(value), -32768.0, 32767.0)); };
    // A source window of 0 makes the move unconditional, and the root as destination makes the
    // coordinates absolute. With an origin x of 1920, a point x of 100 becomes 2020.
    XWarpPointer(display, 0, connection_.root(), 0, 0, 0, 0, coordinate(point.x + origin.x),
        coordinate(point.y + origin.y));
    // Waits until the server has processed the move.
    XSync(display, False);
}

bool X11Pointer::canSynthesizeEvents() const
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(connection_.display(), &eventBase, &errorBase, &major, &minor);
}

} // namespace Platform
