#pragma once

#include "Platform/DesktopError.h"
#include "Platform/Rect.h"

namespace Platform {

// The mouse pointer. Throws DesktopError when the desktop cannot be reached.
class Pointer {
public:
    virtual ~Pointer() = default;

    virtual Point location() const = 0;
    // Puts the pointer at `point` at once; no motion in between and no click.
    virtual void warp(Point point) = 0;
    // Whether pointer events can be synthesized (the desktop offers XTEST); none is posted.
    virtual bool canSynthesizeEvents() const = 0;
};

} // namespace Platform
