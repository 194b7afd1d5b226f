#pragma once

#include <string_view>

namespace KorvidKit::detail {

constexpr char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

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

// The value of one hexadecimal digit, or -1.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

constexpr bool hasHexPrefix(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace KorvidKit::detail
