#pragma once

#include "ZephCore/StructuredParsers/SourceRange.h"

#include <cstdint>
#include <memory>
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

namespace detail {
// The path of an element that holds children, shared by them all.
struct XMLPathLink {
    std::shared_ptr<const XMLPathLink> parent;
    // "/catalog" or "/book[2]".
    std::string step;
};
} // namespace detail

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
    // Where the node stands: the path of the element holding it (none at the top level), and its
    // step's index, "[k]" of an element or "text()[n]" of text; 0 for a top-level element, whose
    // step has none, and -1 for the document node. Kept instead of the whole path, which would
    // cost depth times the elements.
    std::shared_ptr<const detail::XMLPathLink> parentPath;
    std::int64_t pathIndex = -1;

    // "/catalog/book[2]/title[1]", ".../text()[3]"; empty for the document node. Built from the
    // steps up to the top, so it costs a walk of the node's depth.
    std::string path() const;
    // The path; "/" for the document node.
    std::string id() const;
    // The tree row: a name with up to two attributes, or quoted text, both cut short.
    std::string label() const;

    // Same fields, paths and children, all the way down.
    bool operator==(const XMLStructuredNode& other) const;
};

} // namespace ZephCore
