/*
 * Connects only when DISPLAY is set, and closes the connection only if the open gave one.
 */
#include "DisplayKeepAlive.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace TestSupport {

DisplayKeepAlive::DisplayKeepAlive()
    : connection_(std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr)
{
}

DisplayKeepAlive::~DisplayKeepAlive()
{
    if (connection_)
        XCloseDisplay(connection_);
}

} // namespace TestSupport
