/*
 * Reports monitor rectangles shifted so that the first one listed starts at 0,0.
 */
#include "Platform/X11/X11Displays.h"

namespace Platform {

X11Displays::X11Displays(std::string displayName)
    : connection_(std::move(displayName))
{
}

std::vector<Rect> X11Displays::activeDisplays() const
{
    std::vector<Rect> bounds = detail::monitorBounds(connection_.display());
    // A copy, because the loop zeroes the first rectangle's own position.
    const Point origin { bounds.front().x, bounds.front().y };
    for (Rect& display : bounds) {
        display.x -= origin.x;
        display.y -= origin.y;
    }
    return bounds;
}

} // namespace Platform
