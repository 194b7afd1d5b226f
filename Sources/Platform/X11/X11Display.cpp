/*
 * Tests a display by opening a connection that closes again on return, so nothing is kept between
 * calls.
 */
#include "Platform/X11/X11Display.h"

#include "Platform/UniqueHandle.h"

#include <X11/Xlib.h>

namespace Platform {

bool canOpenX11Display(const std::string& displayName)
{
    using DisplayHandle = UniqueHandle<Display, XCloseDisplay>;
    const DisplayHandle display(XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str()));
    return display != nullptr;
}

} // namespace Platform
