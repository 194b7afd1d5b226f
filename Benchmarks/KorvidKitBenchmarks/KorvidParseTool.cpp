#include "KorvidKit/Korvid.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/Serializer.h"
#include "Platform/FileSystem.h"

#include <cstdio>
#include <exception>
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
// korvid-parse --content FILE: the content tree's node count; --html FILE: the HTML page's size;
// --tree FILE: the content tree as a text tree.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: korvid-parse FILE [SPEC] | --content FILE | --html FILE | --tree FILE\n");
        return 2;
    }
    try {
        const std::string_view mode = argv[1];
        if (argc == 3 && (mode == "--content" || mode == "--tree")) {
            const std::optional<KorvidKit::Node> tree
                = KorvidKit::Korvid::contentTree(Platform::readFileBytes(argv[2]), std::nullopt, std::nullopt);
            if (!tree) {
                std::fprintf(stderr, "korvid-parse: no content extractor fits\n");
                return 1;
            }
            if (mode == "--tree")
                std::fputs(KorvidKit::Serializer::tree(*tree).c_str(), stdout);
            else
                std::printf("content %zu\n", countNodes(*tree));
            return 0;
        }
        if (argc == 3 && mode == "--html") {
            const std::string page = KorvidKit::Korvid::render(argv[2], KorvidKit::OutputFormat::html);
            std::printf("html %zu\n", page.size());
            return 0;
        }
        const auto spec = argc == 3 ? std::optional<std::string_view>(argv[2]) : std::nullopt;
        const KorvidKit::Korvid::Result result = KorvidKit::Korvid::parseFile(argv[1], spec);
        std::printf("%s %zu\n", result.format.c_str(), countNodes(result.tree));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "korvid-parse: %s\n", error.what());
        return 1;
    }
    return 0;
}
