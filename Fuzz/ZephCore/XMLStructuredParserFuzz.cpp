/*
 * Feeds arbitrary bytes to the XML parser and aborts when a parsed tree's root does not span the
 * whole text, or when a reported error location falls outside it.
 */
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include "Platform/Unicode.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ZephCore::XMLParseResult result = ZephCore::XMLStructuredParser::parse(text);
    // Positions are checked in UTF-16 units, not bytes: the two UTF-8 bytes of "é" count as one.
    const std::int64_t length = Platform::utf16Length(text);
    if (const auto* tree = std::get_if<ZephCore::XMLTree>(&result)) {
        if (tree->root().range().length != length)
            std::abort();
        for (const ZephCore::XMLStructuredNode& child : tree->root().children())
            (void)child.label();
    } else if (const auto& error = std::get<ZephCore::XMLParseError>(result);
               error.location < 0 || error.location > length) {
        std::abort();
    }
    return 0;
}
