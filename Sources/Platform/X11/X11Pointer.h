#pragma once

#include "Platform/Pointer.h"
#include "Platform/X11/X11Support.h"

#include <string>

namespace Platform {

// The core pointer of an X screen, moved with XWarpPointer.
class X11Pointer final : public Pointer {
public:
    // An empty name means the display named by $DISPLAY; it is opened on first use.
    explicit X11Pointer(std::string displayName = {});

    Point location() const override;
    void warp(Point point) override;
    bool canSynthesizeEvents() const override;

private:
    detail::X11Connection connection_;
};

} // namespace Platform
