/*
 * Chooses the window's opening frame by trying reference points in order of preference and
 * centring on the first screen that has room. Points are looked up in a screen's whole frame,
 * while sizes and centring use its visible frame. A saved frame comes next, and the last resort is
 * a clamped centre, so a result is missing only when there are no screens.
 */
#include "Quorvane/Core/Window/WindowPlacement.h"

#include <algorithm>

namespace Quorvane::WindowPlacement {

namespace {

// The right and bottom edges are excluded, so x = 1920 between two 1920-wide screens side by side
// belongs to the second one only.
bool contains(const WindowFrame& area, Point point)
{
    return point.x >= area.x && point.x < area.x + area.width && point.y >= area.y
        && point.y < area.y + area.height;
}

const PlacementScreen* screenAt(const std::vector<PlacementScreen>& screens, Point point)
{
    const auto found = std::find_if(screens.begin(), screens.end(),
        [&](const PlacementScreen& screen) { return contains(screen.frame, point); });
    return found == screens.end() ? nullptr : &*found;
}

// Compares sizes only; an exact match fits.
bool fits(const WindowFrame& window, const PlacementScreen& screen)
{
    return window.width <= screen.visibleFrame.width && window.height <= screen.visibleFrame.height;
}

WindowFrame centred(const WindowFrame& window, const WindowFrame& area)
{
    return { area.x + area.width * 0.5 - window.width * 0.5, area.y + area.height * 0.5 - window.height * 0.5,
        window.width, window.height };
}

// One screen must hold the whole frame; a window spanning two screens does not count.
bool fullyVisible(const WindowFrame& frame, const std::vector<PlacementScreen>& screens)
{
    return std::any_of(screens.begin(), screens.end(), [&](const PlacementScreen& screen) {
        const WindowFrame& v = screen.visibleFrame;
        return frame.x >= v.x && frame.y >= v.y && frame.x + frame.width <= v.x + v.width
            && frame.y + frame.height <= v.y + v.height;
    });
}

} // namespace

std::optional<WindowFrame> positionWindow(const WindowFrame& window,
    const std::optional<OriginFrame>& originFrame, const std::optional<Point>& focusedWindow,
    const std::optional<WindowFrame>& savedFrame, const std::vector<PlacementScreen>& screens,
    const std::optional<Point>& mouse)
{
    if (screens.empty())
        return std::nullopt;
    // Both count from the primary screen's top-left corner.
    const WindowFrame& primary = screens.front().frame;
    // Order is priority: a reference that lies off every screen, or on one too small, passes the
    // turn to the next.
    std::vector<Point> references;
    if (originFrame)
        references.push_back(
            { originFrame->x + originFrame->width * 0.5, originFrame->y + originFrame->height * 0.5 });
    if (focusedWindow)
        references.push_back(*focusedWindow);
    for (const Point& reference : references) {
        const Point centre { primary.x + reference.x, primary.y + reference.y };
        if (const PlacementScreen* screen = screenAt(screens, centre); screen && fits(window, *screen))
            return centred(window, screen->visibleFrame);
    }
    // Already in global coordinates, so no primary offset is added. The screen is kept even when
    // the window is too big for it, for the fallback below.
    const PlacementScreen* underMouse = mouse ? screenAt(screens, *mouse) : nullptr;
    if (underMouse && fits(window, *underMouse))
        return centred(window, underMouse->visibleFrame);
    if (savedFrame && fullyVisible(*savedFrame, screens))
        return *savedFrame;
    const WindowFrame& v = (underMouse ? *underMouse : screens.front()).visibleFrame;
    // The outer max wins for an oversized window: width 2000 on a visible area from 0 to 1920
    // gives min(-80, -40) = -80, then 0, so the left edge stays in view and the excess runs off
    // the right. The same holds for top and bottom.
    return WindowFrame {
        std::max(v.x, std::min(v.x + v.width - window.width, v.x + v.width * 0.5 - window.width * 0.5)),
        std::max(v.y, std::min(v.y + v.height - window.height, v.y + v.height * 0.5 - window.height * 0.5)),
        window.width, window.height
    };
}

} // namespace Quorvane::WindowPlacement
