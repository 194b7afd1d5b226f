/*
 * Builds the JSON and XML sample documents by repeating a fixed record template, with the record's
 * index put in for each placeholder, until the requested size is reached. No randomness is
 * involved, so equal sizes give equal texts.
 */
#include "StructuredSamples.h"

#include <string_view>

namespace ZephCoreBenchmarks {

namespace {

// The record with every "#" replaced by its number.
std::string numbered(std::string_view record, std::size_t number)
{
    const std::string digits = std::to_string(number);
    std::string text;
    for (const char c : record) {
        if (c == '#')
            text += digits;
        else
            text += c;
    }
    return text;
}

// In a raw string the backslashes reach the JSON text, leaving escapes for the parser to decode.
// Record 7 gets the price 7.25e-1 and x as -7.
constexpr std::string_view jsonRecord = R"(  {
    "id": #,
    "name": "Item #",
    "price": #.25e-1,
    "active": true,
    "owner": null,
    "tags": ["alpha", "beta", "gamma-#"],
    "description": "Café résumé \"quoted\" line\nbreak \u00e9té 😀 and a tail of words past the cut",
    "position": {"x": -#, "y": [1, 2, 3], "label": "p#"}
  })";

constexpr std::string_view xmlRecord = R"(  <book id="b#" lang="en" available='yes'>
    <!-- record # -->
    <title>Title #</title>
    <author>Ana María López</author>
    <price currency="EUR">#.50</price>
    <description>Café &amp; résumé 😀 and a tail of ordinary words past the cut</description>
    <tags><tag>alpha</tag><tag>beta</tag><empty/></tags>
  </book>
)";

} // namespace

std::string sampleJSON(std::size_t bytes)
{
    std::string text = "[\n";
    // The separator goes before every record but the first, so no comma precedes the closing
    // bracket. A size of 2 or less gives an empty array.
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += (i > 0 ? ",\n" : "") + numbered(jsonRecord, i);
    text += "\n]\n";
    return text;
}

std::string sampleXML(std::size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    // The template ends in a newline, so records need no separator.
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += numbered(xmlRecord, i);
    text += "</catalog>\n";
    return text;
}

} // namespace ZephCoreBenchmarks
