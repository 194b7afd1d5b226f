#pragma once

#include "Platform/Rect.h"
#include "ZephCore/WindowSnapping/StateFilters.h"
#include "ZephCore/WindowSnapping/WindowState.h"

#include <cstdint>
#include <iosfwd>
#include <span>

namespace ZephCore {

// One step back through the step list (building it first when empty); returns the new frame
// and sets the horizontal state. `isPrimaryScreen` only shows in the trace.
Platform::Rect handleRightDirection(WindowState& state, const Platform::Rect& currentFrame,
    std::int64_t currentScreenIndex, bool isPrimaryScreen, const StateFilters& filters,
    std::span<const Platform::Rect> displays, std::ostream& trace);
// One step forward through the step list.
Platform::Rect handleLeftDirection(WindowState& state, const Platform::Rect& currentFrame,
    std::int64_t currentScreenIndex, bool isPrimaryScreen, const StateFilters& filters,
    std::span<const Platform::Rect> displays, std::ostream& trace);
// The height cycle: full usable height, inset full screen, home frame. `screenBounds` is the
// usable area of the window's display.
Platform::Rect handleUpDirection(WindowState& state, const Platform::Rect& currentFrame,
    const Platform::Rect& screenBounds, std::ostream& trace);

} // namespace ZephCore
