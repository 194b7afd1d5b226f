#include "KorvidKit/FormatSpec.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/Parser.h"
#include "KorvidKit/Serializer.h"

#include <algorithm>
#include <cstdlib>

using namespace KorvidKit;

namespace {

Node withoutData(Node node)
{
    for (FieldValue& field : node.fields)
        field.data.reset();
    for (Node& child : node.children)
        child = withoutData(std::move(child));
    return node;
}

} // namespace

// The input is a spec document, a zero byte, then the bytes the spec runs over. The spec may
// name itself as a sub-spec.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    const std::size_t split = static_cast<std::size_t>(std::ranges::find(input, 0) - input.begin());
    FormatSpec spec;
    try {
        spec = FormatSpec::decode(input.first(split));
    } catch (const ParseError&) {
        return 0;
    }
    const Parser::SpecMap specs { { spec.format, spec } };
    try {
        const Node tree = Parser::parse(spec, ByteBuffer(input.subspan(std::min(split + 1, size))), specs);
        for (const OutputFormat format : allOutputFormats)
            Serializer::render(tree, format);
        // Parse trees hold UTF-8 text only, so their JSON form always reads back.
        if (decodeNodeJson(Serializer::json(tree)) != withoutData(tree))
            std::abort();
    } catch (const ParseError&) {
    }
    return 0;
}
