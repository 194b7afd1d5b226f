#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Reserves room for `capacity` bytes in `out`. Storage of many megabytes is asked to be backed
// by huge pages, so filling it costs a few hundred page faults instead of tens of thousands.
void reserveLarge(std::string& out, std::size_t capacity);
void reserveLarge(std::vector<std::uint8_t>& out, std::size_t capacity);

} // namespace Platform
