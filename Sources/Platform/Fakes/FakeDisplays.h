#pragma once

#include "Platform/Displays.h"

#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A fixed list of displays.
class FakeDisplays final : public Displays {
public:
    std::vector<Rect> activeDisplays() const override;

    // Primary first.
    std::vector<Rect> bounds;
    // When set, every call throws DesktopError with this message.
    std::optional<std::string> failure;
};

} // namespace Platform
