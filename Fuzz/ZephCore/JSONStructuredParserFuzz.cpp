#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include "Platform/Unicode.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ZephCore::JSONParseResult result = ZephCore::JSONStructuredParser::parse(text);
    const std::int64_t length = Platform::utf16Length(text);
    if (const auto* tree = std::get_if<ZephCore::JSONTree>(&result)) {
        const ZephCore::SourceRange range = tree->root().range();
        if (range.location < 0 || range.location + range.length > length)
            std::abort();
    } else if (const auto& error = std::get<ZephCore::JSONParseError>(result);
               error.location < 0 || error.location > length) {
        std::abort();
    }
    return 0;
}
