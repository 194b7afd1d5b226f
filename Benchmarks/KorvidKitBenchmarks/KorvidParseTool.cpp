#include "KorvidKit/Korvid.h"
#include "KorvidKit/ParseError.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::size_t countNodes(const KorvidKit::Node& node)
{
    std::size_t count = 1;
    for (const KorvidKit::Node& child : node.children)
        count += countNodes(child);
    return count;
}

} // namespace

// korvid-parse FILE [SPEC]: parses the file and prints the format and the number of nodes.
// korvid-parse --render FORMAT FILE [SPEC]: prints the file rendered (tree, json, markdown or
// html), as Benchmarks/korvid-render-diff.sh compares between two builds.
int main(int argc, char** argv)
{
    std::optional<KorvidKit::OutputFormat> rendering;
    if (argc >= 3 && std::string_view(argv[1]) == "--render") {
        rendering = KorvidKit::outputFormatFromRawValue(argv[2]);
        if (!rendering) {
            std::fprintf(stderr, "korvid-parse: no output format %s\n", argv[2]);
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: korvid-parse [--render FORMAT] FILE [SPEC]\n");
        return 2;
    }
    try {
        const auto spec = argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt;
        if (rendering) {
            const std::string text = KorvidKit::Korvid::render(argv[1], *rendering, spec);
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        const KorvidKit::Korvid::Result result = KorvidKit::Korvid::parseFile(argv[1], spec);
        std::printf("%s %zu\n", result.format.c_str(), countNodes(result.tree));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvid-parse: %s\n", error.what());
        return 1;
    }
    return 0;
}
