#pragma once

#include <QtGlobal>

#include <cstddef>
#include <vector>

namespace Quorvane {

// Sorted offsets into a text of which those from `shiftFrom` on are each `shift` short of their
// value. An edit moves that boundary to itself and adds its growth to `shift`: it costs the
// distance from the last edit, not a visit to every offset after it.
struct ShiftedOffsets {
    std::vector<qsizetype> stored;
    std::size_t shiftFrom = 0;
    qsizetype shift = 0;

    qsizetype at(std::size_t index) const { return stored[index] + (index >= shiftFrom ? shift : 0); }
    std::size_t size() const { return stored.size(); }
    void assign(std::vector<qsizetype> offsets)
    {
        stored = std::move(offsets);
        shiftFrom = 0;
        shift = 0;
    }
    // The first index from `from` on whose offset is at least `value`.
    std::size_t lowerBound(qsizetype value, std::size_t from = 0) const
    {
        std::size_t low = from;
        std::size_t high = stored.size();
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (at(middle) < value)
                low = middle + 1;
            else
                high = middle;
        }
        return low;
    }
    // An edit replaced the offsets [first, last) with `added` (exact values, in order) and moved
    // every one after them by `growth`.
    void replace(std::size_t first, std::size_t last, const std::vector<qsizetype>& added, qsizetype growth)
    {
        for (std::size_t moved = shiftFrom; moved < last; ++moved)
            stored[moved] += shift;
        for (std::size_t moved = last; moved < shiftFrom; ++moved)
            stored[moved] -= shift;
        shiftFrom = last;
        shift += growth;
        if (last > first || !added.empty()) {
            const auto at = stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(first),
                stored.begin() + static_cast<std::ptrdiff_t>(last));
            stored.insert(at, added.begin(), added.end());
            shiftFrom = first + added.size();
        }
    }
};

} // namespace Quorvane
