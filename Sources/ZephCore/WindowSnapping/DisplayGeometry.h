#pragma once

#include "Platform/Rect.h"

#include <cstdint>
#include <span>

namespace ZephCore {

// Every display at the top loses this many points to the menu bar's place.
constexpr double topInset = 25;

// The same rectangle with a width and height that are never negative.
Platform::Rect standardized(const Platform::Rect& rect);

// A display's bounds; the empty rectangle for an index outside the list.
Platform::Rect displayBounds(std::span<const Platform::Rect> displays, std::int64_t index);
// A display's bounds less the top inset, standardized.
Platform::Rect usableBounds(std::span<const Platform::Rect> displays, std::int64_t index);
// The first display whose bounds hold the point (left and top edges inside, right and bottom
// edges outside); 0 when none does.
std::int64_t screenIndex(std::span<const Platform::Rect> displays, Platform::Point point);

} // namespace ZephCore
