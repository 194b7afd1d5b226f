#include "KorvidKit/Serializer.h"

namespace KorvidKit::Serializer {

// An interim page until the OneNote page renderer lands: the section title and, per page, its
// title and field texts. Values are escaped: a spec parse may also produce this root type.
std::string htmlOneNote(const Node& root)
{
    std::string page = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
        + escapeHtml(root.name) + "</title>\n</head>\n<body>\n<h1>" + escapeHtml(root.name) + "</h1>\n";
    for (const Node& child : root.children) {
        page += "<section>\n<h2>" + escapeHtml(child.name) + "</h2>\n";
        for (const FieldValue& field : child.fields)
            page += "<p>" + escapeHtml(field.value) + "</p>\n";
        page += "</section>\n";
    }
    page += "</body>\n</html>";
    return page;
}

} // namespace KorvidKit::Serializer
