#include "KorvidKit/ParseError.h"
#include "KorvidKit/Parser.h"
#include "KorvidKit/Serializer.h"
#include "KorvidKit/SpecLoader.h"

#include <cstdlib>
#include <map>

using namespace KorvidKit;

// Detection over the input, then every built-in spec over it, each result rendered as a text tree.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<SpecLoader::LoadedSpec> specs = SpecLoader::bundled();
    static const std::map<std::string, FormatSpec> specMap = SpecLoader::bundledMap();
    if (specs.size() != 6)
        std::abort();

    const ByteBuffer input { std::span<const std::uint8_t>(data, size) };
    (void)SpecLoader::detect(std::span<const std::uint8_t>(data, size), specs);
    for (const SpecLoader::LoadedSpec& loaded : specs) {
        try {
            (void)Serializer::tree(Parser::parse(loaded.spec, input, specMap));
        } catch (const ParseError&) {
            // Damaged input is reported, never a crash.
        }
    }
    return 0;
}
