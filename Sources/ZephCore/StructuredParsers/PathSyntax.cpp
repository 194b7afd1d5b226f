/*
 * Decides which names can be written bare in an XPath step or after a JSONPath dot and still be
 * read back whole. The scalar tests feed the two whole-name checks, and the XPath tests also
 * accept whatever the JSONPath test does. XPath names are checked scalar by scalar, JSONPath keys
 * by grapheme cluster; an empty name fails both.
 */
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

bool isXmlNameStartChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isXmlNameChar(char32_t c)
{
    return isXmlNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

} // namespace

bool isJSONPathNameScalar(char32_t scalar)
{
    if (scalar < 0x80)
        return isAsciiNameByte(static_cast<char>(scalar));
    return Platform::isAlphabetic(scalar) || Platform::hasNumericType(scalar);
}

bool isXPathNameStartScalar(char32_t scalar)
{
    // With "." added, a first character may be the same ASCII as a later one; what is still
    // refused only at the start is non-ASCII, such as U+203F.
    return scalar == '.' || isXmlNameStartChar(scalar) || isJSONPathNameScalar(scalar);
}

bool isXPathNameScalar(char32_t scalar)
{
    return isXmlNameChar(scalar) || isJSONPathNameScalar(scalar);
}

bool readsAsXPathName(std::string_view name)
{
    for (std::size_t index = 0; index < name.size();) {
        const bool first = index == 0;
        const char32_t scalar = Platform::nextScalar(name, index);
        if (!(first ? isXPathNameStartScalar(scalar) : isXPathNameScalar(scalar)))
            return false;
    }
    return !name.empty();
}

bool readsAsJSONPathName(std::string_view key)
{
    if (key.empty())
        return false;
    if (std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::all_of(key.begin(), key.end(), isAsciiNameByte);
    // Read it the way the evaluator will: between two dots, cluster by cluster.
    const std::string framed = "." + std::string(key) + ".";
    // For U+00E9 as the key, the boundaries are 0, 1, 3, 4. A key of U+0301 alone gives 0, 3, 4:
    // the mark joined the first dot, so boundaries[1] is not 1 and the key is refused.
    const std::vector<std::size_t> boundaries = Platform::graphemeBoundaries(framed);
    if (boundaries.size() < 3 || boundaries[1] != 1 || boundaries[boundaries.size() - 2] != framed.size() - 1)
        return false;
    // Only the first scalar of each cluster is tested, so "e" followed by U+0301 passes. The bound
    // leaves out the closing dot.
    for (std::size_t i = 1; i + 2 < boundaries.size(); ++i) {
        std::size_t index = boundaries[i];
        if (!isJSONPathNameScalar(Platform::nextScalar(framed, index)))
            return false;
    }
    return true;
}

} // namespace ZephCore::detail
