#pragma once

#include <QFlags>

namespace Quorvane {

// What a change did to a tab, told to the change cycle that ends its edit: the cycle watches the
// shown tab's values itself, but learns of another tab's only this way.
enum class TabChange : unsigned {
    text = 1u << 0,
    bytes = 1u << 1,
    file = 1u << 2,
    mode = 1u << 3,
    dirty = 1u << 4,
    error = 1u << 5,
    presentation = 1u << 6,
};
Q_DECLARE_FLAGS(TabChanges, TabChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TabChanges)

} // namespace Quorvane
