#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Settings/WindowSettings.h"

#include <optional>
#include <vector>

namespace Quorvane {

// One display in global coordinates (y down): its whole frame and the part free of panels.
struct PlacementScreen {
    WindowFrame frame;
    WindowFrame visibleFrame;

    bool operator==(const PlacementScreen&) const = default;
};

// Where the main window opens. Screens come primary first; an origin frame counts from the
// primary screen's top-left corner.
namespace WindowPlacement {

struct Point {
    double x = 0;
    double y = 0;
};

// The window's new frame, or none when it stays where it is. Tried in order: centred on the
// screen under the origin frame's centre, on the screen under the centre of the focused window of
// the application the user was in (`focusedWindow`, counted like the origin frame), then on the
// screen under the mouse, each only when the window fits its visible frame; the saved frame when
// a screen shows it whole; else centred and clamped on the screen under the mouse, or the primary.
std::optional<WindowFrame> positionWindow(const WindowFrame& window,
    const std::optional<OriginFrame>& originFrame, const std::optional<Point>& focusedWindow,
    const std::optional<WindowFrame>& savedFrame, const std::vector<PlacementScreen>& screens,
    const std::optional<Point>& mouse);

} // namespace WindowPlacement

} // namespace Quorvane
