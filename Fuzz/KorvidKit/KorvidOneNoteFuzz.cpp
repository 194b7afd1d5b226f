#include "KorvidKit/OneNote/OneNoteContentExtractor.h"
#include "KorvidKit/Serializer.h"

using namespace KorvidKit;

// Any bytes as a OneNote section: the extractor and the HTML page never fail, and the work
// budget keeps time and memory within a multiple of the input's size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Node tree = OneNoteContentExtractor::shared().extract(ByteBuffer(std::span(data, size)), "fuzz");
    Serializer::html(tree);
    return 0;
}
