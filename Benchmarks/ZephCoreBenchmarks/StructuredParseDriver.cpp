#include "StructuredSamples.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"

#include "Platform/FileSystem.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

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

} // namespace

// The project's side of parsers-vs-peers.sh, run as a process like the peer tools:
//   StructuredParseDriver generate json|xml <bytes> <file>
//   StructuredParseDriver parse json|xml <file>     exit 0 when the file parses
int main(int argc, char** argv)
{
    try {
        const std::string command = argc > 2 ? argv[1] : "";
        const std::string format = argc > 2 ? argv[2] : "";
        if (command == "generate" && argc == 5 && (format == "json" || format == "xml")) {
            const auto bytes = static_cast<std::size_t>(std::stoull(argv[3]));
            Platform::writeFileAtomically(argv[4], format == "json" ? ZephCoreBenchmarks::sampleJSON(bytes)
                                                                    : ZephCoreBenchmarks::sampleXML(bytes));
            return 0;
        }
        if (command == "parse" && argc == 4 && (format == "json" || format == "xml")) {
            const std::string text = readWhole(argv[3]);
            if (format == "json") {
                const auto result = ZephCore::JSONStructuredParser::parse(text);
                return std::holds_alternative<ZephCore::JSONTree>(result) ? 0 : 1;
            }
            const auto result = ZephCore::XMLStructuredParser::parse(text);
            return std::holds_alternative<ZephCore::XMLStructuredNode>(result) ? 0 : 1;
        }
    } catch (const std::exception& failure) {
        std::cerr << "Error: " << failure.what() << "\n";
        return 1;
    }
    std::cerr << "usage: StructuredParseDriver generate json|xml <bytes> <file>\n"
                 "       StructuredParseDriver parse json|xml <file>\n";
    return 2;
}
