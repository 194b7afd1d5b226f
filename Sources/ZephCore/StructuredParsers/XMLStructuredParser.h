#pragma once

#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ZephCore {

struct XMLParseError {
    std::string message;
    // Offset in UTF-16 code units, never past the end of the text.
    std::int64_t location = 0;

    bool operator==(const XMLParseError&) const = default;
};

using XMLParseResult = std::variant<XMLTree, XMLParseError>;

namespace XMLStructuredParser {

// The error when the tree does not fit in memory; its location is 0.
constexpr std::string_view outOfMemoryMessage = "Not enough memory to read this XML";

// The tree of a document node (name "(document)", path "") whose children are the top-level
// elements, or the first error. Tolerant: skips declarations, processing instructions, comments, the document
// type and CDATA, decodes no references, but wants matching end tags and quoted attribute values. Refuses
// nesting deeper than 512 levels. The tree keeps a copy of the text and 32 bytes a node, which point into the
// text instead of holding names, attributes or paths; the parse needs 4 bytes more for each element with
// content. An allocation that fails gives an error. Never throws; safe to call from any thread.
XMLParseResult parse(std::string_view text);
// The same, the tree keeping `text` itself instead of a copy.
XMLParseResult parseOwning(std::string text);

} // namespace XMLStructuredParser

} // namespace ZephCore
