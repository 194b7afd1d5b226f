/*
 * Follows one X window over a connection of its own and reports whether it stayed mapped and what
 * colours it shows. The constructor asks for the window's structure events; unbroken() later
 * drains them and records a loss for good, while pixelsNear() takes a fresh picture.
 * waitForPixels() polls both, so a lost window ends the wait early.
 */
#include "WindowWatch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <thread>

namespace TestSupport {

namespace {

// A request on a window that is gone must not end the test (Xlib's own handler exits).
class IgnoredErrors {
public:
    explicit IgnoredErrors(Display* display)
        : display_(display)
        , previous_(XSetErrorHandler(ignore))
    {
    }
    ~IgnoredErrors()
    {
        // Errors arrive some time after the request that caused them. The sync brings them in
        // while ignore() is still installed; without it a late one would reach the previous
        // handler.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    static int ignore(Display*, XErrorEvent*) { return 0; }

    Display* display_;
    XErrorHandler previous_;
};

bool near(unsigned long value, unsigned long wanted)
{
    // Adding on both sides avoids unsigned wrap: for wanted 1, wanted - 3 would become a huge
    // number and nothing would match.
    return value + 3 >= wanted && value <= wanted + 3;
}

} // namespace

WindowWatch::WindowWatch(const std::string& window)
    : connection_(XOpenDisplay(nullptr))
    , window_(std::strtoul(window.c_str(), nullptr, 10))
{
    if (!connection_ || window_ == 0) {
        // With this set, unbroken() returns before it uses the null connection.
        broken_ = true;
        return;
    }
    const IgnoredErrors errors(connection_);
    XSelectInput(connection_, window_, StructureNotifyMask);
}

WindowWatch::~WindowWatch()
{
    if (connection_)
        XCloseDisplay(connection_);
}

bool WindowWatch::unbroken()
{
    if (broken_)
        return false;
    {
        const IgnoredErrors errors(connection_);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(connection_, window_, &attributes) || attributes.map_state != IsViewable)
            broken_ = true;
    }
    // A window unmapped and mapped again between two calls looks viewable above; its queued
    // UnmapNotify still gives it away.
    while (XPending(connection_) > 0) {
        XEvent event;
        XNextEvent(connection_, &event);
        if (event.type == UnmapNotify || event.type == DestroyNotify)
            broken_ = true;
    }
    return !broken_;
}

int WindowWatch::pixelsNear(std::uint32_t rgb) const
{
    if (!connection_)
        return 0;
    const IgnoredErrors errors(connection_);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(connection_, window_, &attributes) || attributes.map_state != IsViewable)
        return 0;
    XImage* image = XGetImage(connection_, window_, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return 0;
    int count = 0;
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            count += near((pixel >> 16) & 0xFF, (rgb >> 16) & 0xFF)
                    && near((pixel >> 8) & 0xFF, (rgb >> 8) & 0xFF) && near(pixel & 0xFF, rgb & 0xFF)
                ? 1
                : 0;
        }
    }
    XDestroyImage(image);
    return count;
}

bool WindowWatch::waitForPixels(std::uint32_t rgb, int count, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (unbroken()) {
        if (pixelsNear(rgb) >= count)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace TestSupport
