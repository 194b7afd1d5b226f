/*
 * Parses XML text with libxml2 and copies the root element, depth first, into XMLTreeNode values
 * holding strings of their own. An attribute value that cannot be read as plain text makes the
 * conversion return nullopt, which each enclosing call passes up, so the caller gets the whole
 * tree or nothing.
 */
#include "ZephCore/StructuredParsers/XMLTreeReader.h"

#include "ZephCore/StructuredParsers/LibXml2Library.h"

namespace ZephCore::XMLTreeReader {

namespace {

// A null pointer has to be caught here, as std::string cannot be built from one; it reads as
// empty.
std::string text(const xmlChar* characters)
{
    return characters ? std::string(reinterpret_cast<const char*>(characters)) : std::string();
}

// An attribute's value is the text of its children; none when an entity reference is among them.
std::optional<std::string> attributeValue(const xmlAttr& attribute)
{
    std::string value;
    // An attribute without children, as in a="", gives an empty string, which counts as a value,
    // unlike nullopt.
    for (const xmlNode* part = attribute.children; part; part = part->next) {
        if (part->type != XML_TEXT_NODE)
            return std::nullopt;
        value += text(part->content);
    }
    return value;
}

std::optional<XMLTreeNode> converted(const xmlNode& node)
{
    XMLTreeNode out;
    switch (node.type) {
    case XML_ELEMENT_NODE: {
        out.kind = XMLTreeNode::Kind::element;
        out.name = text(node.name);
        out.namespaceURI = node.ns ? text(node.ns->href) : std::string();
        // libxml2 keeps xmlns declarations apart from this list, so they do not appear among the
        // attributes.
        for (const xmlAttr* attribute = node.properties; attribute; attribute = attribute->next) {
            std::optional<std::string> value = attributeValue(*attribute);
            if (!value)
                return std::nullopt;
            out.attributes.push_back({ attribute->ns ? text(attribute->ns->href) : std::string(),
                text(attribute->name), std::move(*value) });
        }
        for (const xmlNode* child = node.children; child; child = child->next) {
            std::optional<XMLTreeNode> convertedChild = converted(*child);
            if (!convertedChild)
                return std::nullopt;
            out.children.push_back(std::move(*convertedChild));
        }
        break;
    }
    // Neighbours are not joined: a text node "a" followed by a CDATA node "b" becomes two text
    // children.
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
        out.kind = XMLTreeNode::Kind::text;
        out.text = text(node.content);
        break;
    case XML_COMMENT_NODE:
        out.kind = XMLTreeNode::Kind::comment;
        out.text = text(node.content);
        break;
    // Other node types keep their place among the siblings but carry no name or text; an entity
    // reference here does not fail the conversion, as it would inside an attribute.
    default:
        out.kind = XMLTreeNode::Kind::other;
        break;
    }
    return out;
}

} // namespace

std::optional<XMLTreeNode> readRootElement(std::string_view utf8)
{
    const detail::LibXml2* library = detail::libXml2();
    if (!library)
        return std::nullopt;
    const detail::ParsedXml parsed = detail::parseXml(*library, utf8);
    if (!parsed.document)
        return std::nullopt;
    // Comments, processing instructions and the document type can stand before the root element,
    // so the first child may not be it.
    for (const xmlNode* node = parsed.document->children; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE)
            return converted(*node);
    }
    return std::nullopt;
}

} // namespace ZephCore::XMLTreeReader
