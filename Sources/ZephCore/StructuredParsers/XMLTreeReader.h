#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

struct XMLTreeAttribute {
    std::string namespaceURI; // empty for none (an unbound prefix stays in `name`)
    std::string name; // local name
    std::string value; // character and predefined references decoded

    bool operator==(const XMLTreeAttribute&) const = default;
};

// One node of a well-formed document as plain values.
struct XMLTreeNode {
    enum class Kind {
        element,
        text, // character data, CDATA sections included
        comment,
        other, // processing instruction, entity reference
    };

    Kind kind = Kind::other;
    std::string namespaceURI; // of an element; empty for none
    std::string name; // an element's local name (an unbound prefix stays in it)
    std::string text; // a text's or comment's content
    std::vector<XMLTreeAttribute> attributes;
    std::vector<XMLTreeNode> children;

    bool operator==(const XMLTreeNode&) const = default;
};

namespace XMLTreeReader {

// The root element of a well-formed UTF-8 document read by libxml2 (opened at the first call): no
// network, no DTD loaded, entities left as references (an attribute holding one fails the read).
// None when the text is not well-formed or the library cannot be had. Nesting is bounded by libxml2's own
// limit. Any thread.
std::optional<XMLTreeNode> readRootElement(std::string_view utf8);

} // namespace XMLTreeReader

} // namespace ZephCore
