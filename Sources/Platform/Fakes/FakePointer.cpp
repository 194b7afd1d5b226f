/*
 * Holds one position that warp() replaces and location() returns. While `failure` is set, a warp
 * throws before it records or moves anything.
 */
#include "Platform/Fakes/FakePointer.h"

namespace Platform {

Point FakePointer::location() const
{
    if (failure)
        throw DesktopError(*failure);
    return position;
}

void FakePointer::warp(Point point)
{
    if (failure)
        throw DesktopError(*failure);
    warps.push_back(point);
    position = point;
}

bool FakePointer::canSynthesizeEvents() const
{
    if (failure)
        throw DesktopError(*failure);
    return synthesizes;
}

} // namespace Platform
