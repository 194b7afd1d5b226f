#pragma once

#include "Platform/DesktopError.h"
#include "Platform/Rect.h"

#include <vector>

namespace Platform {

// The desktop's active displays. Throws DesktopError when the desktop cannot be reached.
class Displays {
public:
    virtual ~Displays() = default;

    // Each active display's bounds, the primary display first (its origin is 0, 0), then the
    // others in the system's order.
    virtual std::vector<Rect> activeDisplays() const = 0;
};

} // namespace Platform
