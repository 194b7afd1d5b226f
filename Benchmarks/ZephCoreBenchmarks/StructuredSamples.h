#pragma once

#include <cstddef>
#include <string>

// Generated documents of a chosen size, shaped like the records people paste into the editor.
namespace ZephCoreBenchmarks {

// A pretty-printed array of records: strings with escapes and non-ASCII text, numbers, literals,
// nested objects and arrays. At least `bytes` long.
std::string sampleJSON(std::size_t bytes);
// A catalog of elements with attributes, text, entities and comments. At least `bytes` long.
std::string sampleXML(std::size_t bytes);

} // namespace ZephCoreBenchmarks
