/*
 * Encodes bytes as Base64 text, three bytes to four symbols.
 */
#include "KorvidKit/detail/Base64.h"

#include <algorithm>

namespace KorvidKit::detail {

std::string base64(std::span<const std::uint8_t> bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t { bytes[i] } << 16;
        if (count > 1)
            group |= std::uint32_t { bytes[i + 1] } << 8;
        if (count > 2)
            group |= bytes[i + 2];
        // `count` bytes fill count + 1 symbols and "=" pads the rest: the single byte 0x4D gives
        // the indices 19 and 16, hence "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            text += k <= count ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return text;
}

} // namespace KorvidKit::detail
