// Every built-in transform and the extractor on arbitrary bytes: errors are fine, crashes are not.
#include "ZephCore/TransformEngine/AsciiExtractor.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const ZephCore::TransformPointer& transform : ZephCore::TransformRegistry::shared().all()) {
        // This call is outside the try, so it must not throw on any text. Its answer is ignored:
        // the transform has to cope with text it would not apply to.
        transform->canApply(text);
        try {
            transform->transform(text);
        } catch (const std::exception&) {
        }
    }
    ZephCore::AsciiExtractOptions options;
    options.utf16 = true;
    // The list covers a star at both ends, at the tail, at the head and none at all.
    options.suppress = ZephCore::AsciiExtractOptions::parseSuppressList("*a*, b*, *c, d");
    ZephCore::AsciiExtractor::extract(std::span(data, size), options);
    return 0;
}
