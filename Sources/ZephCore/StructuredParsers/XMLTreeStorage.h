#pragma once

#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ZephCore::detail {

// The text a tree's nodes point into and the one block that holds them. The block starts with a
// node-sized header that points back here, so a node finds its tree from its own place.
struct XMLTreeStorage {
    std::string text;
    std::unique_ptr<std::byte[]> block;
    const XMLStructuredNode* nodes = nullptr;
    std::size_t count = 0;
};

// Where a name that starts at `from` ends: at a blank, "/", "=" or ">", or the end of the text.
inline std::size_t xmlNameEnd(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        const char c = text[from];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '=' || c == '>')
            break;
        ++from;
    }
    return from;
}

inline std::size_t xmlSkipBlanks(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        const char c = text[from];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        ++from;
    }
    return from;
}

} // namespace ZephCore::detail
