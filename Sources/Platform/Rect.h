#pragma once

namespace Platform {

// Desktop coordinates: points, origin at the top-left corner of the primary display, y growing
// downward. Every display, window frame and pointer position of the platform layer uses them.
struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const Rect&) const = default;
};

} // namespace Platform
