#pragma once

#include "Platform/Pointer.h"

#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A pointer in memory that records where it was warped.
class FakePointer final : public Pointer {
public:
    Point location() const override;
    void warp(Point point) override;
    bool canSynthesizeEvents() const override;

    Point position;
    bool synthesizes = true;
    std::vector<Point> warps;
    // When set, every call throws DesktopError with this message.
    std::optional<std::string> failure;
};

} // namespace Platform
