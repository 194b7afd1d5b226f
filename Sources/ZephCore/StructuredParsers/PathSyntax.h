#pragma once

#include <string_view>

// What the path evaluators read as a name, shared with the parser that writes paths for them.
namespace ZephCore::detail {

// A letter (Alphabetic), a number (any numeric type), "_" or "-".
bool isJSONPathNameScalar(char32_t scalar);
// XML's name characters (NameStartChar and NameChar of XML 1.0), so that every element name of a
// document reads back; and, as in a JSONPath name, letters and numbers of any script.
bool isXPathNameStartScalar(char32_t scalar);
bool isXPathNameScalar(char32_t scalar);
// Does the name, as the tree shows it, read back whole as one XPath step's name?
bool readsAsXPathName(std::string_view name);

// Does "." + key read back as exactly this key in a JSONPath expression? True when every
// character of the key starts with a name scalar and no character joins the dots around it.
bool readsAsJSONPathName(std::string_view key);

} // namespace ZephCore::detail
