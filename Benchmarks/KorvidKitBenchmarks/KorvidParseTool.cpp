#include "KorvidKit/Korvid.h"
#include "KorvidKit/ParseError.h"

#include <cstdio>
#include <exception>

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
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: korvid-parse FILE [SPEC]\n");
        return 2;
    }
    try {
        const auto spec = argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt;
        const KorvidKit::Korvid::Result result = KorvidKit::Korvid::parseFile(argv[1], spec);
        std::printf("%s %zu\n", result.format.c_str(), countNodes(result.tree));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvid-parse: %s\n", error.what());
        return 1;
    }
    return 0;
}
