/*
 * Finds the first reason why input could not be sent, checking in turn for a display name, a
 * connection and XTEST; an empty optional means no obstacle was found. The connection lasts only
 * as long as the check.
 */
#include "Platform/X11/X11InputTrust.h"

#include "Platform/UniqueHandle.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <utility>

namespace Platform {

namespace {

using DisplayHandle = UniqueHandle<Display, XCloseDisplay>;

} // namespace

X11InputTrust::X11InputTrust(std::string displayName)
    : displayName_(std::move(displayName))
{
}

std::optional<std::string> X11InputTrust::obstacle() const
{
    // Resolving the name here lets the messages below quote it.
    const char* named = displayName_.empty() ? std::getenv("DISPLAY") : displayName_.c_str();
    if (!named || !*named)
        return "There is no X display: DISPLAY is not set.";
    const DisplayHandle display(XOpenDisplay(named));
    if (!display)
        return "The X display " + std::string(named) + " cannot be opened.";
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
        return "The X display " + std::string(named) + " has no XTEST extension.";
    return std::nullopt;
}

} // namespace Platform
