#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace KorvidKit::detail {

// Byte offsets of the user-perceived character boundaries of UTF-8 text, from 0 to its size.
// Plain ASCII, the usual case, is split without consulting the grapheme rules.
std::vector<std::size_t> characterBoundaries(std::string_view text);

bool isAscii(std::string_view text);

// The pieces of UTF-8 text between scalars that `isSeparator` picks, empty pieces dropped.
template <typename Predicate>
std::vector<std::string_view> splitAtScalars(std::string_view text, Predicate isSeparator);

} // namespace KorvidKit::detail

#include "Platform/Unicode.h"

namespace KorvidKit::detail {

template <typename Predicate>
std::vector<std::string_view> splitAtScalars(std::string_view text, Predicate isSeparator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const std::size_t here = index;
        if (isSeparator(Platform::nextScalar(text, index))) {
            if (here > start)
                pieces.push_back(text.substr(start, here - start));
            start = index;
        }
    }
    if (text.size() > start)
        pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace KorvidKit::detail
