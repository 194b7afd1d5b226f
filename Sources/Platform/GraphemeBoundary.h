#pragma once

#include <cstdint>
#include <string_view>

namespace Platform {

// A grapheme cluster ("user-perceived character") boundary of a UTF-16 text near `position`:
// `position` itself when it is one, else the first after it, else the last before it, looking at
// most `reach` units either way; -1 when the cluster around `position` is longer than that. Boundaries that
// need context from further back than `reach` (a long run of regional indicators) may be off by a pair.
std::int64_t graphemeBoundaryNear(std::u16string_view utf16, std::int64_t position, std::int64_t reach);

} // namespace Platform
