/*
 * Parses arbitrary bytes as JSON and checks every position that comes back, from the nodes of a
 * tree or from the error, against the length of the text.
 */
#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include "Platform/Unicode.h"

#include <cstdlib>
#include <vector>

namespace {

bool within(const ZephCore::SourceRange& range, std::int64_t length)
{
    return range.location >= 0 && range.length >= 0 && range.location + range.length <= length;
}

} // namespace

// Every node reads its key, value and ranges back from the tree's text: each must stay inside it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ZephCore::JSONParseResult result = ZephCore::JSONStructuredParser::parse(text);
    // Ranges and error locations are compared with a length in UTF-16 units, not bytes: "é" is two
    // bytes but one unit.
    const std::int64_t length = Platform::utf16Length(text);
    if (const auto* tree = std::get_if<ZephCore::JSONTree>(&result)) {
        std::vector<const ZephCore::JSONNode*> pending { &tree->root() };
        // The explicit stack keeps deeply nested documents from using up the call stack here.
        while (!pending.empty()) {
            const ZephCore::JSONNode& node = *pending.back();
            pending.pop_back();
            const std::optional<ZephCore::SourceRange> keyRange = node.keyRange();
            // A key must end no later than its node's range starts: for a node at 5, a key at 1
            // with length 3 ends at 4 and passes.
            if (!within(node.range(), length) || (keyRange && !within(*keyRange, node.range().location)))
                std::abort();
            (void)node.label();
            for (const ZephCore::JSONNode& child : node.children())
                pending.push_back(&child);
        }
    } else if (const auto& error = std::get<ZephCore::JSONParseError>(result);
               error.location < 0 || error.location > length) {
        // A location equal to the length is allowed: the error is then at the end of the text.
        std::abort();
    }
    return 0;
}
