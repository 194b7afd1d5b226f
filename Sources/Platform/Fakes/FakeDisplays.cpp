/*
 * Returns the preset bounds, or throws while `failure` is set.
 */
#include "Platform/Fakes/FakeDisplays.h"

namespace Platform {

std::vector<Rect> FakeDisplays::activeDisplays() const
{
    if (failure)
        throw DesktopError(*failure);
    return bounds;
}

} // namespace Platform
