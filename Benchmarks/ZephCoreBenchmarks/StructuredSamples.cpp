#include "StructuredSamples.h"

namespace ZephCoreBenchmarks {

std::string sampleJSON(std::size_t bytes)
{
    std::string text = "[\n";
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0)
            text += ",\n";
        text += "  {\n"
                "    \"id\": " + n + ",\n"
                "    \"name\": \"Item " + n + "\",\n"
                "    \"price\": " + n + ".25e-1,\n"
                "    \"active\": " + (i % 2 ? "true" : "false") + ",\n"
                "    \"owner\": null,\n"
                "    \"tags\": [\"alpha\", \"beta\", \"gamma-" + n + "\"],\n"
                "    \"description\": \"Caf\u00e9 r\u00e9sum\u00e9 \\\"quoted\\\" line\\nbreak \\u00e9t\u00e9 \U0001F600 "
                "and a longer tail of ordinary words to pass the display cut\",\n"
                "    \"position\": {\"x\": -" + n + ", \"y\": [1, 2, 3], \"label\": \"p" + n + "\"}\n"
                "  }";
    }
    text += "\n]\n";
    return text;
}

std::string sampleXML(std::size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        text += "  <book id=\"b" + n + "\" lang=\"en\" available='" + (i % 2 ? "yes" : "no") + "'>\n"
                "    <!-- record " + n + " -->\n"
                "    <title>Title " + n + "</title>\n"
                "    <author>Ana Mar\u00eda L\u00f3pez</author>\n"
                "    <price currency=\"EUR\">" + n + ".50</price>\n"
                "    <description>Caf\u00e9 &amp; r\u00e9sum\u00e9 \U0001F600 and a longer tail of ordinary words "
                "to pass the label cut</description>\n"
                "    <tags><tag>alpha</tag><tag>beta</tag><empty/></tags>\n"
                "  </book>\n";
    }
    text += "</catalog>\n";
    return text;
}

} // namespace ZephCoreBenchmarks
