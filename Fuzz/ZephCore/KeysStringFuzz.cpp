/*
 * Parses arbitrary bytes as a string of keys, with KeysParseError as the accepted refusal, then
 * expands escape sequences in the same bytes.
 */
#include "ZephCore/Keys/KeysParser.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)ZephCore::parseKeysString(text);
    } catch (const ZephCore::KeysParseError&) {
    }
    (void)ZephCore::expandEscapeSequences(text);
    return 0;
}
