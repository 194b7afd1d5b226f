#include "ZephCore/StructuredParsers/LibXml2Library.h"
#include "ZephCore/StructuredParsers/XMLStructuredParser.h"
#include "ZephCore/StructuredParsers/XPathEvaluator.h"

#include "Platform/Unicode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The tree parser beside libxml2 (as ZephCore opens it: no network, no external DTD, entities
// left as references). Where libxml2 reads a document as well-formed, the tree must read it too,
// with the same elements, named as written, in document order, and each element's path must
// select it.
namespace {

void libxml2Elements(const xmlNode* node, std::vector<std::string>& names)
{
    for (; node; node = node->next) {
        // An entity's elements are not written in the text: the tree sees "&name;" there, and
        // libxml2 keeps the reference unexpanded.
        if (node->type != XML_ELEMENT_NODE)
            continue;
        std::string name;
        if (node->ns && node->ns->prefix)
            name = std::string(reinterpret_cast<const char*>(node->ns->prefix)) + ":";
        name += reinterpret_cast<const char*>(node->name);
        names.push_back(std::move(name));
        libxml2Elements(node->children, names);
    }
}

void treeElements(
    const ZephCore::XMLStructuredNode& node, std::vector<const ZephCore::XMLStructuredNode*>& elements)
{
    for (const ZephCore::XMLStructuredNode& child : node.children()) {
        if (child.kind() != ZephCore::XMLStructuredNodeKind::element)
            continue;
        elements.push_back(&child);
        treeElements(child, elements);
    }
}

// libxml2 (2.9) reads an internal subset after a document type declaration that has ended, as in
// "<!DOCTYPE a >[<!ELEMENT a ANY>]><a/>"; XML has none there, and the tree reads "[" as text.
bool subsetAfterDocumentType(std::string_view text)
{
    std::size_t at = text.find("<!DOCTYPE");
    if (at == std::string_view::npos)
        return false;
    for (at += 9; at < text.size() && text[at] != '>' && text[at] != '['; ++at) {
        if (text[at] == '"' || text[at] == '\'') {
            at = text.find(text[at], at + 1);
            if (at == std::string_view::npos)
                return false;
        }
    }
    if (at >= text.size() || text[at] != '>')
        return false;
    at = text.find_first_not_of(" \t\r\n", at + 1);
    return at != std::string_view::npos && text[at] == '[';
}

[[noreturn]] void disagree(std::string_view what, std::string_view detail)
{
    std::fprintf(stderr, "tree and libxml2 disagree: %.*s: %.*s\n", static_cast<int>(what.size()),
        what.data(), static_cast<int>(detail.size()), detail.data());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Bytes that are not UTF-8 are the only text the two read differently by design: the tree
    // reads them as U+FFFD, libxml2 by the document's encoding or a byte order mark.
    if (!Platform::isValidUtf8(text) || subsetAfterDocumentType(text))
        return 0;
    const ZephCore::detail::LibXml2* library = ZephCore::detail::libXml2();
    if (!library)
        std::abort();
    const ZephCore::detail::ParsedXml parsed = ZephCore::detail::parseXml(*library, text);
    if (!parsed.document)
        return 0;
    const ZephCore::XMLParseResult result = ZephCore::XMLStructuredParser::parse(text);
    if (const auto* error = std::get_if<ZephCore::XMLParseError>(&result))
        disagree("the tree refuses a well-formed document", error->message);
    std::vector<std::string> expected;
    libxml2Elements(parsed.document->children, expected);
    const ZephCore::XMLStructuredNode& root = std::get<ZephCore::XMLTree>(result).root();
    std::vector<const ZephCore::XMLStructuredNode*> read;
    treeElements(root, read);
    if (read.size() != expected.size())
        disagree(
            "element count", std::to_string(read.size()) + " against " + std::to_string(expected.size()));
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (read[i]->name() != expected[i])
            disagree("element " + std::to_string(i), read[i]->name() + " against " + expected[i]);
    }
    // Every element's path selects it, and it alone: up to 64 of them, spread over the document,
    // so that a large one does not slow the run to a crawl.
    for (std::size_t i = 0; i < read.size(); i += read.size() / 64 + 1) {
        const ZephCore::XPathResult selected = ZephCore::XPathEvaluator::evaluate(read[i]->path(), root);
        const auto* nodes = std::get_if<std::vector<const ZephCore::XMLStructuredNode*>>(&selected);
        if (!nodes || nodes->size() != 1 || nodes->front() != read[i])
            disagree("the path of element " + std::to_string(i) + " does not select it", read[i]->path());
    }
    return 0;
}
