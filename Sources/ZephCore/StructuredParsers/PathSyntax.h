#pragma once

#include <string_view>

// What the path evaluators read as a name, shared with the parser that writes paths for them.
namespace ZephCore::detail {

// A letter (Alphabetic), a number (any numeric type), "_" or "-".
bool isJSONPathNameScalar(char32_t scalar);
// As a JSONPath name, and also "." and ":".
bool isXPathNameScalar(char32_t scalar);

// Does "." + key read back as exactly this key in a JSONPath expression? True when every
// character of the key starts with a name scalar and no character joins the dots around it.
bool readsAsJSONPathName(std::string_view key);

} // namespace ZephCore::detail
