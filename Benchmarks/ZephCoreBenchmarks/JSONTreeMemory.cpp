// How much memory and time the JSON parser's tree takes for texts of a few shapes, against the
// text's own size.
//
//   JSONTreeMemory                    every shape at 10 and 100 MiB, one line each
//   JSONTreeMemory <shape> <MiB>      one shape, for /usr/bin/time -v (shapes: zeros,
//                                     empty-arrays, small-objects, long-strings, records)
//
// "retained" is what the allocator holds for the finished tree (mallinfo2), "peak" the growth of
// the resident set while parsing (VmHWM after clearing it); both over the text's size. The target
// is 16x at most for both, and 3 s at most for 100 MiB of any shape.

#include "ProcessMemory.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <variant>

using namespace ZephCore;

namespace {

constexpr std::size_t mebibyte = std::size_t { 1 } << 20;

struct Shape {
    const char* name;
    std::string_view unit;
};

const Shape shapes[] = {
    { "zeros", "0," },
    { "empty-arrays", "[]," },
    { "small-objects", "{\"a\":0}," },
    { "long-strings",
        "\"A string long enough to be cut for display, as a log message or a description would be.\"," },
    { "records",
        "{\"id\":12345,\"name\":\"Ada Lovelace\",\"tags\":[\"x\",\"y\"],\"active\":true,\"score\":-0.5}," },
};

using ProcessMemory::allocatedBytes;
using ProcessMemory::resetPeak;
using ProcessMemory::statusKiB;

// "[" then the unit repeated up to `size` bytes, its last comma dropped, then "]".
std::string textOf(std::string_view unit, std::size_t size)
{
    std::string text;
    text.reserve(size + 1);
    text += '[';
    while (text.size() + unit.size() + 1 <= size)
        text += unit;
    text.back() = ']';
    return text;
}

void measure(const Shape& shape, std::size_t mebibytes)
{
    const std::string text = textOf(shape.unit, mebibytes * mebibyte);
    resetPeak();
    const std::size_t residentBefore = statusKiB("VmRSS:");
    const std::size_t allocatedBefore = allocatedBytes();
    const auto start = std::chrono::steady_clock::now();
    const JSONParseResult result = JSONStructuredParser::parse(text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t retained = allocatedBytes() - allocatedBefore;
    const std::size_t peak = (statusKiB("VmHWM:") - residentBefore) * 1024;
    const auto size = static_cast<double>(text.size());
    std::printf("%-14s %5zu MiB  retained %6.2fx  peak %6.2fx (%7.1f MiB)  %6.3f s  %s\n", shape.name,
        mebibytes, static_cast<double>(retained) / size, static_cast<double>(peak) / size,
        static_cast<double>(peak) / mebibyte, seconds,
        std::holds_alternative<JSONTree>(result) ? "tree" : std::get<JSONParseError>(result).message.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        for (const Shape& shape : shapes) {
            if (std::string_view(argv[1]) == shape.name) {
                measure(shape, static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10)));
                return 0;
            }
        }
    }
    if (argc != 1) {
        std::fprintf(
            stderr, "usage: JSONTreeMemory [zeros|empty-arrays|small-objects|long-strings|records <MiB>]\n");
        return 2;
    }
    std::printf("JSON tree memory against the text (target: 16x at most, 100 MiB in 3 s at most)\n");
    for (const std::size_t mebibytes : { std::size_t { 10 }, std::size_t { 100 } }) {
        for (const Shape& shape : shapes)
            measure(shape, mebibytes);
    }
    return 0;
}
