#include "KorvidKit/Korvid.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/Serializer.h"
#include "Platform/FileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The time the repeated work took, on standard error, for the benchmark scripts.
void reportSeconds(std::chrono::steady_clock::time_point start)
{
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "seconds %.6f\n", elapsed.count());
}

} // namespace

// korvid-parse FILE [SPEC]: parses the file and prints the format and the number of nodes.
// korvid-parse --content FILE: the content tree's node count; --html FILE: the HTML page's size;
// --tree FILE: the content tree as a text tree. TIMES repeats the work in one process, so that a
// small file's figure is not the program's start.
// korvid-parse --render FORMAT FILE [SPEC]: the file rendered (tree, json, markdown or html), as
// Benchmarks/korvid-render-diff.sh compares between two builds.
int main(int argc, char** argv)
{
    if (argc >= 4 && argc <= 5 && std::string_view(argv[1]) == "--render") {
        const std::optional<KorvidKit::OutputFormat> format = KorvidKit::outputFormatFromRawValue(argv[2]);
        if (!format) {
            std::fprintf(stderr, "korvid-parse: no output format %s\n", argv[2]);
            return 2;
        }
        try {
            const auto spec = argc == 5 ? std::optional<std::string_view>(argv[4]) : std::nullopt;
            const std::string text = KorvidKit::Korvid::render(argv[3], *format, spec);
            std::fwrite(text.data(), 1, text.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "korvid-parse: %s\n", error.what());
            return 1;
        }
    }
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr,
            "usage: korvid-parse FILE [SPEC] | --content FILE [TIMES] | --html FILE [TIMES] | --tree FILE\n");
        return 2;
    }
    try {
        const std::string_view mode = argv[1];
        const long times = argc == 4 ? std::max(1L, std::strtol(argv[3], nullptr, 10)) : 1;
        if (mode == "--content" || mode == "--tree") {
            const KorvidKit::ByteBuffer bytes = Platform::readFileBytes(argv[2]);
            std::optional<KorvidKit::Node> tree;
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < times; ++i)
                tree = KorvidKit::Korvid::contentTree(bytes, std::nullopt, std::nullopt);
            reportSeconds(start);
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
        if (mode == "--html") {
            std::size_t size = 0;
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < times; ++i)
                size = KorvidKit::Korvid::render(argv[2], KorvidKit::OutputFormat::html).size();
            reportSeconds(start);
            std::printf("html %zu\n", size);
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
