/*
 * Reads the same bytes in two unrelated ways. As a format spec, its envelope is applied to the
 * spec's own bytes and its detect rule, if present, is matched on the outcome; as JSON, a node
 * must survive encoding and decoding unchanged.
 */
#include "KorvidKit/ByteTokens.h"
#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/Node.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/SpecLoader.h"

#include <cstdlib>

using namespace KorvidKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const FormatSpec spec = FormatSpec::decode(bytes);
        const std::vector<std::uint8_t> unwrapped = applyEnvelope(bytes, spec.envelope);
        if (spec.detect)
            SpecLoader::matches(*spec.detect, unwrapped);
    } catch (const ParseError&) {
    }
    // A separate try, so bytes refused as a spec still reach the node decoder.
    try {
        const Node node = decodeNodeJson(std::string_view(reinterpret_cast<const char*>(data), size));
        if (decodeNodeJson(encodeJson(node)) != node)
            std::abort();
    } catch (const ParseError&) {
    }
    return 0;
}
