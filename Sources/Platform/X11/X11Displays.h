#pragma once

#include "Platform/Displays.h"
#include "Platform/X11/X11Support.h"

#include <string>

namespace Platform {

// Displays from the RandR monitors of the X screen.
class X11Displays final : public Displays {
public:
    // An empty name means the display named by $DISPLAY; it is opened on first use.
    explicit X11Displays(std::string displayName = {});

    std::vector<Rect> activeDisplays() const override;

private:
    detail::X11Connection connection_;
};

} // namespace Platform
