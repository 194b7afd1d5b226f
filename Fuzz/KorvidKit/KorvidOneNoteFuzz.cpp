#include "KorvidKit/OneNote/OneNoteContentExtractor.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/Serializer.h"

using namespace KorvidKit;

// Any bytes as a OneNote section: the extractor refuses them with a ParseError or gives a tree,
// the HTML page never fails, and the work budget keeps time and memory within a multiple of the
// input's size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const Node tree
            = OneNoteContentExtractor::shared().extract(ByteBuffer(std::span(data, size)), "fuzz");
        Serializer::html(tree);
    } catch (const ParseError&) {
    }
    return 0;
}
