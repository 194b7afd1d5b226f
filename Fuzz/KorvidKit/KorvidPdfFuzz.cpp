#include "KorvidKit/PdfExtractor.h"
#include "Platform/Unicode.h"

#include <cstdlib>
#include <string_view>
#include <vector>

using namespace KorvidKit;

namespace {

void requireUtf8(const Node& node)
{
    for (const FieldValue& field : node.fields) {
        if (!Platform::isValidUtf8(field.name) || !Platform::isValidUtf8(field.value))
            std::abort();
    }
    for (const Node& child : node.children)
        requireUtf8(child);
}

} // namespace

// Any bytes after the PDF header; every field of the tree must come out as UTF-8. Run with a short
// -timeout so that a scan that is not linear shows as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::string_view header = "%PDF-";
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    bytes.insert(bytes.end(), data + (input.starts_with(header) ? header.size() : 0), data + size);
    requireUtf8(PdfExtractor::shared().parse(ByteBuffer(std::move(bytes)), {}));
    return 0;
}
