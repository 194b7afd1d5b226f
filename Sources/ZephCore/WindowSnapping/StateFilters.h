#pragma once

namespace ZephCore {

// Which horizontal step types exist on the primary display (index 0) and on every other one.
struct StateFilters {
    bool fullWidthOnPrimary = true;
    bool fullWidthOnSecondary = true;
    bool alignRightOnPrimary = true;
    bool alignRightOnSecondary = true;
    bool alignLeftOnPrimary = true;
    bool alignLeftOnSecondary = true;

    bool operator==(const StateFilters&) const = default;
};

} // namespace ZephCore
