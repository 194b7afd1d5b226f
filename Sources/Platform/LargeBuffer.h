#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Reserves room for `capacity` bytes in `out`, which the caller is about to fill: storage of many
// megabytes gets its pages at once rather than by a fault per page as it is written.
void reserveLarge(std::string& out, std::size_t capacity);
void reserveLarge(std::vector<std::uint8_t>& out, std::size_t capacity);
// For output whose size is only bounded by `capacity`: the pages come as they are written, in
// huge pages where the system allows, so the unused end costs no memory.
void reserveLargeUpTo(std::string& out, std::size_t capacity);
// The same for `size` bytes of fresh storage at `data` that the caller allocated itself.
void prepareLarge(void* data, std::size_t size);

} // namespace Platform
