/*
 * Finds which display a point lies on and how much of it windows may use, flipping negative sizes
 * first so edge comparisons hold.
 */
#include "ZephCore/WindowSnapping/DisplayGeometry.h"

namespace ZephCore {

Platform::Rect standardized(const Platform::Rect& rect)
{
    Platform::Rect result = rect;
    // The far edge becomes the origin: x=100, width=-40 turns into x=60, width=40, covering the
    // same area.
    if (result.width < 0) {
        result.x += result.width;
        result.width = -result.width;
    }
    if (result.height < 0) {
        result.y += result.height;
        result.height = -result.height;
    }
    return result;
}

Platform::Rect displayBounds(std::span<const Platform::Rect> displays, std::int64_t index)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= displays.size())
        return {};
    return displays[static_cast<std::size_t>(index)];
}

Platform::Rect usableBounds(std::span<const Platform::Rect> displays, std::int64_t index)
{
    const Platform::Rect bounds = standardized(displayBounds(displays, index));
    // The inset can exceed a tiny display's height: 20 high at y=0 gives y=25, height=-5, which
    // standardizing turns into y=20, height=5.
    return standardized({ bounds.x, bounds.y + topInset, bounds.width, bounds.height - topInset });
}

std::int64_t screenIndex(std::span<const Platform::Rect> displays, Platform::Point point)
{
    for (std::size_t index = 0; index < displays.size(); ++index) {
        const Platform::Rect bounds = standardized(displays[index]);
        if (point.x >= bounds.x && point.x < bounds.x + bounds.width && point.y >= bounds.y
            && point.y < bounds.y + bounds.height)
            return static_cast<std::int64_t>(index);
    }
    return 0;
}

} // namespace ZephCore
