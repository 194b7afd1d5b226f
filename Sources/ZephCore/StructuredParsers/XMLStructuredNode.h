#pragma once

#include "ZephCore/StructuredParsers/SourceRange.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

enum class XMLStructuredNodeKind { element, text };

std::string_view rawValue(XMLStructuredNodeKind kind);
// Exactly "element" or "text".
std::optional<XMLStructuredNodeKind> xmlStructuredNodeKindFromRawValue(std::string_view raw);

// An attribute as written: no entity or character reference is decoded.
struct XMLAttribute {
    std::string name;
    std::string value;

    bool operator==(const XMLAttribute&) const = default;
};

// An element, or a run of non-blank text, of a parsed XML text.
struct XMLStructuredNode {
    XMLStructuredNodeKind kind = XMLStructuredNodeKind::element;
    // The tag name as written, prefix included; empty for text.
    std::string name;
    // In source order, duplicates kept.
    std::vector<XMLAttribute> attributes;
    // Text nodes only: the run trimmed of whitespace and newlines.
    std::optional<std::string> textContent;
    // Elements from "<" to just past their end; text over the whole run. UTF-16 code units.
    SourceRange range;
    std::vector<XMLStructuredNode> children;
    // "/catalog/book[2]/title[1]", ".../text()[3]"; empty for the document node.
    std::string path;

    // The path; "/" for the document node.
    std::string id() const { return path.empty() ? "/" : path; }
    // The tree row: a name with up to two attributes, or quoted text, both cut short.
    std::string label() const;

    bool operator==(const XMLStructuredNode&) const = default;
};

} // namespace ZephCore
