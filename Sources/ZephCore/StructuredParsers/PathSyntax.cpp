#include "ZephCore/StructuredParsers/PathSyntax.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ZephCore::detail {

namespace {

bool isAsciiNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

bool isJSONPathNameScalar(char32_t scalar)
{
    if (scalar < 0x80)
        return isAsciiNameByte(static_cast<char>(scalar));
    return Platform::isAlphabetic(scalar) || Platform::hasNumericType(scalar);
}

bool isXPathNameScalar(char32_t scalar)
{
    return scalar == '.' || scalar == ':' || isJSONPathNameScalar(scalar);
}

bool readsAsJSONPathName(std::string_view key)
{
    if (key.empty())
        return false;
    if (std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::all_of(key.begin(), key.end(), isAsciiNameByte);
    // Read it the way the evaluator will: between two dots, cluster by cluster.
    const std::string framed = "." + std::string(key) + ".";
    const std::vector<std::size_t> boundaries = Platform::graphemeBoundaries(framed);
    if (boundaries.size() < 3 || boundaries[1] != 1 || boundaries[boundaries.size() - 2] != framed.size() - 1)
        return false;
    for (std::size_t i = 1; i + 2 < boundaries.size(); ++i) {
        std::size_t index = boundaries[i];
        if (!isJSONPathNameScalar(Platform::nextScalar(framed, index)))
            return false;
    }
    return true;
}

} // namespace ZephCore::detail
