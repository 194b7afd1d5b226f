#pragma once

#include "ZephCore/StructuredParsers/JSONNode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore::detail {

// A decoded key or display value that differs from its source text, as where it stands in the
// text and where it lies in the storage's aside text.
struct JSONAside {
    std::uint32_t offset = 0;
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
};

// The text a tree's nodes point into, the one block that holds them, and what a node cannot read
// from the text alone. The block starts with a node-sized header that points back here, so a
// node finds its tree from its own place.
struct JSONTreeStorage {
    std::string text;
    std::unique_ptr<std::byte[]> block;
    const JSONNode* nodes = nullptr;
    std::size_t count = 0;
    // The first child of each container with children, in the order they open, then the number
    // of nodes: the children of one container follow those of the one before.
    std::vector<std::uint32_t> firsts;
    // Keys that escapes or malformed bytes change, and string values whose display differs from
    // their source, by offset: few in most texts.
    std::vector<JSONAside> aside;
    std::string asideText;

    // The decoded form of what stands at `offset`, when it differs from the source.
    const JSONAside* asideAt(std::size_t offset) const
    {
        if (aside.empty())
            return nullptr;
        const auto found = std::lower_bound(aside.begin(), aside.end(), offset,
            [](const JSONAside& entry, std::size_t wanted) { return entry.offset < wanted; });
        return found != aside.end() && found->offset == offset ? &*found : nullptr;
    }
};

// Just past the closing quote of the string whose opening quote is at `from`, in a checked text.
inline std::size_t jsonStringEnd(std::string_view text, std::size_t from)
{
    std::size_t at = from + 1;
    while (true) {
        const char c = text[at];
        if (c == '"')
            return at + 1;
        at += c == '\\' ? 2 : 1;
    }
}

// Past the blanks and comments at `from`, as the parser skips them.
inline std::size_t jsonSkipBlanks(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        const char c = text[from];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++from;
        } else if (text.substr(from).starts_with("//")) {
            from = std::min(text.find_first_of("\n\r", from), text.size());
        } else if (text.substr(from).starts_with("/*")) {
            const std::size_t close = text.find("*/", from + 2);
            from = close == std::string_view::npos ? text.size() : close + 2;
        } else {
            break;
        }
    }
    return from;
}

// Where the value of the member whose key starts at `keyStart` starts, in a checked text.
inline std::size_t jsonMemberValueStart(std::string_view text, std::size_t keyStart)
{
    const std::size_t colon = jsonSkipBlanks(text, jsonStringEnd(text, keyStart));
    return jsonSkipBlanks(text, colon + 1);
}

} // namespace ZephCore::detail
