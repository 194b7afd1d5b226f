#pragma once

#include "ZephCore/StructuredParsers/JSONNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace ZephCore {

struct JSONParseError {
    std::string message;
    // Offset in UTF-16 code units, never past the end of the text.
    std::int64_t location = 0;

    bool operator==(const JSONParseError&) const = default;
};

using JSONParseResult = std::variant<JSONTree, JSONParseError>;

namespace JSONStructuredParser {

// The error when the tree does not fit in memory; its location is 0.
constexpr std::string_view outOfMemoryMessage = "Not enough memory to read this JSON";

// The tree of a JSON text, or the first error. Lenient: skips // and /* */ comments, accepts one
// trailing comma and reads anything that starts like a number as a number. Refuses nesting
// deeper than 512 levels, and texts of 4 GiB or more. The tree keeps a copy of the text and 24
// bytes a node, which point into the text instead of holding keys and values (only those that
// escapes, malformed bytes or the display's cut change are kept aside); the parse needs 4 bytes
// more for each object or array with children. An allocation that fails gives an error. Never
// throws; safe to call from any thread.
JSONParseResult parse(std::string_view text);

} // namespace JSONStructuredParser

} // namespace ZephCore
