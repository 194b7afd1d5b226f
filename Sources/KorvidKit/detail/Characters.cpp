/*
 * Finds character boundaries in UTF-8 text, with a short path for pure ASCII.
 */
#include "KorvidKit/detail/Characters.h"

#include "Platform/Unicode.h"

namespace KorvidKit::detail {

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass without the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

std::vector<std::size_t> characterBoundaries(std::string_view text)
{
    if (!isAscii(text))
        return Platform::graphemeBoundaries(text);
    // Empty text gives just 0; "a\r\nb" gives 0, 1, 3, 4.
    std::vector<std::size_t> boundaries { 0 };
    for (std::size_t i = 1; i <= text.size(); ++i) {
        // CR LF is one character.
        if (i < text.size() && text[i - 1] == '\r' && text[i] == '\n')
            continue;
        boundaries.push_back(i);
    }
    return boundaries;
}

} // namespace KorvidKit::detail
