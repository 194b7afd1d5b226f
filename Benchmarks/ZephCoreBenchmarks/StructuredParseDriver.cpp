#include "StructuredSamples.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include "Platform/FileSystem.h"
#include "Platform/MappedFile.h"

#include <malloc.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::string readWhole(const char* path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw std::runtime_error(std::string("cannot read ") + path);
    std::string text(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

std::size_t allocatedBytes()
{
    const struct mallinfo2 usage = ::mallinfo2();
    return usage.uordblks + usage.hblkhd;
}

} // namespace

// The project's side of parsers-vs-peers.sh, run as a process like the peer tools:
//   StructuredParseDriver generate json|xml <bytes> <file>
//   StructuredParseDriver parse json|xml <file>     exit 0 when the file parses
//   StructuredParseDriver tree json|xml <file>      prints the bytes the parsed tree holds
int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 2 ? argv[1] : "";
        const std::string format = argc > 2 ? argv[2] : "";
        if (command == "generate" && argc == 5 && (format == "json" || format == "xml")) {
            const auto bytes = static_cast<std::size_t>(std::stoull(argv[3]));
            Platform::writeFileAtomically(argv[4],
                format == "json" ? ZephCoreBenchmarks::sampleJSON(bytes)
                                 : ZephCoreBenchmarks::sampleXML(bytes));
            return 0;
        }
        const bool measure = command == "tree";
        if ((command == "parse" || measure) && argc == 4 && (format == "json" || format == "xml")) {
            // Mapped, as the peers read a file without copying it into fresh memory first.
            const std::shared_ptr<const Platform::MappedFile> mapped = Platform::MappedFile::open(argv[3]);
            const std::string copy = mapped ? std::string() : readWhole(argv[3]);
            const std::string_view text = mapped
                ? std::string_view(
                    reinterpret_cast<const char*>(mapped->bytes().data()), mapped->bytes().size())
                : std::string_view(copy);
            // What the allocator hands out and has not taken back, before the parse and with the
            // tree built: the tree's own storage, without the text or the process.
            const std::size_t before = allocatedBytes();
            bool parsed = false;
            std::size_t held = 0;
            if (format == "json") {
                const auto result = ZephCore::JSONStructuredParser::parse(text);
                held = allocatedBytes() - before;
                parsed = std::holds_alternative<ZephCore::JSONTree>(result);
            } else {
                const auto result = ZephCore::XMLStructuredParser::parse(text);
                held = allocatedBytes() - before;
                parsed = std::holds_alternative<ZephCore::XMLTree>(result);
            }
            if (measure)
                std::cout << held << "\n";
            return parsed ? 0 : 1;
        }
    } catch (const std::exception& failure) {
        std::cerr << "Error: " << failure.what() << "\n";
        return 1;
    }
    std::cerr << "usage: StructuredParseDriver generate json|xml <bytes> <file>\n"
                 "       StructuredParseDriver parse|tree json|xml <file>\n";
    return 2;
}
