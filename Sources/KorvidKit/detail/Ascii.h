#pragma once

#include "Platform/Ascii.h"

#include <string_view>

namespace KorvidKit::detail {

using Platform::asciiLower;
using Platform::asciiLowercased;
using Platform::hexDigitValue;

// Keyword comparison ignoring case. No keyword of the spec language holds a letter whose
// non-ASCII forms lower-case to ASCII, so ASCII folding matches full case folding here.
constexpr bool equalsIgnoringCase(std::string_view text, std::string_view lowerKeyword)
{
    if (text.size() != lowerKeyword.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (asciiLower(text[i]) != lowerKeyword[i])
            return false;
    }
    return true;
}

constexpr bool hasHexPrefix(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace KorvidKit::detail
