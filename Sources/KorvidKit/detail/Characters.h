#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace KorvidKit::detail {

// Byte offsets of the user-perceived character boundaries of UTF-8 text, from 0 to its size.
// Plain ASCII, the usual case, is split without consulting the grapheme rules.
std::vector<std::size_t> characterBoundaries(std::string_view text);

bool isAscii(std::string_view text);

} // namespace KorvidKit::detail
