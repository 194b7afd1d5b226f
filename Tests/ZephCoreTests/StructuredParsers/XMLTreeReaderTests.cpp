#include "ZephCore/StructuredParsers/XMLTreeReader.h"

#include <gtest/gtest.h>

using namespace ZephCore;

namespace {

using Kind = XMLTreeNode::Kind;

XMLTreeNode text(std::string content)
{
    XMLTreeNode node;
    node.kind = Kind::text;
    node.text = std::move(content);
    return node;
}

} // namespace

TEST(XMLTreeReader, ReadsNamesNamespacesAndDecodedValues)
{
    const std::optional<XMLTreeNode> root = XMLTreeReader::readRootElement(
        "<?xml version=\"1.0\"?><!-- before --><s:svg xmlns:s=\"http://www.w3.org/2000/svg\" "
        "xmlns:l=\"http://www.w3.org/1999/xlink\" l:href=\"#a&amp;&#x62;\" xlink:title=\"t\">"
        "a &lt; b<![CDATA[<c>]]><!--note--><?pi x?><g/></s:svg>");
    ASSERT_TRUE(root.has_value());
    XMLTreeNode expected;
    expected.kind = Kind::element;
    expected.namespaceURI = "http://www.w3.org/2000/svg";
    expected.name = "svg";
    // The undeclared prefix stays in the name, without a namespace.
    expected.attributes = { { "http://www.w3.org/1999/xlink", "href", "#a&b" }, { "", "xlink:title", "t" } };
    XMLTreeNode comment;
    comment.kind = Kind::comment;
    comment.text = "note";
    XMLTreeNode element;
    element.kind = Kind::element;
    element.name = "g";
    expected.children = { text("a < b"), text("<c>"), comment, XMLTreeNode {}, element };
    EXPECT_EQ(*root, expected);
}

TEST(XMLTreeReader, RefusesWhatIsNotPlainWellFormedXML)
{
    for (const char* xml : { "", "<a>", "<a></b>", "<a>&nbsp;</a>", "<a/><b/>", "text",
             // An entity reference inside an attribute value is no plain text.
             "<!DOCTYPE a [<!ENTITY e \"x\">]><a v=\"&e;\"/>" }) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(XMLTreeReader::readRootElement(xml), std::nullopt);
    }
    // An entity reference in content stays a node of its own, for the reader to judge, also one
    // that only an external DTD (never loaded) could define.
    for (const char* xml : { "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
             "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a>&e;</a>" }) {
        SCOPED_TRACE(xml);
        const std::optional<XMLTreeNode> withEntity = XMLTreeReader::readRootElement(xml);
        ASSERT_TRUE(withEntity.has_value());
        ASSERT_EQ(withEntity->children.size(), 1u);
        EXPECT_EQ(withEntity->children[0].kind, Kind::other);
    }
}
