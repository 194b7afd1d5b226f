/*
 * Feeds XML text to XMLStructuredParser and compares what comes back, either a tree or an error
 * with a message and a location. Most tests walk a table of inputs, with SCOPED_TRACE naming the
 * failing row; trees come through parsedXML, while tests that expect an error read the result
 * variant themselves. Locations and ranges are in UTF-16 units, so an emoji takes two. The memory
 * tests work differently: a child process caps its own address space, parses once and reports the
 * outcome through its exit code. The cap must be set after the input text exists and before the
 * parse starts.
 */
#include "ParsedTrees.h"

#include "Platform/Unicode.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ZephCore;
using namespace ZephCoreTests;

namespace {

// Reserves the full size first, so texts of several megabytes are built without regrowing the
// buffer.
std::string repeated(std::string_view text, std::size_t count)
{
    std::string result;
    result.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        result += text;
    return result;
}

// `depth` nested elements with names of `nameLength` characters, the innermost holding
// `children` empty elements.
std::string nested(int depth, std::size_t nameLength, int children)
{
    // Each name is padding plus the three digits of 100 + i, so it has exactly nameLength
    // characters as long as nameLength is at least 3 and depth at most 900. With depth 100 the
    // numbers run from 100 to 199, which makes every name on the way down different.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + std::string(nameLength - 3, 'n') + std::to_string(100 + i) + ">";
    text += repeated("<c/>", static_cast<std::size_t>(children));
    // Closing tags run backwards, because the innermost element must close first or the parser
    // reports a mismatch.
    for (int i = depth - 1; i >= 0; --i)
        text += "</" + std::string(nameLength - 3, 'n') + std::to_string(100 + i) + ">";
    return text;
}

// Ends the process: 0 for a tree, 1 for the out-of-memory error, 2 for any other error.
[[noreturn]] void parseWithin(std::string_view text, std::size_t allowance)
{
    // The cap counts the pages in use now, and the text is already among them, so the allowance is
    // what the parse itself may add.
    capAddressSpace(allowance);
    const XMLParseResult result = XMLStructuredParser::parse(text);
    // _Exit runs no destructors or exit handlers, so nothing but the parse result decides the exit
    // code.
    if (std::holds_alternative<XMLTree>(result))
        std::_Exit(0);
    // Code 3 from capAddressSpace stays apart from these three, so a limit that could not be set
    // is not mistaken for a parse result.
    std::_Exit(std::get<XMLParseError>(result).message == XMLStructuredParser::outOfMemoryMessage ? 1 : 2);
}

} // namespace

TEST(XMLStructuredParser, ErrorsCarryMessageAndUtf16Location)
{
    struct Case {
        std::string text;
        std::string message;
        std::int64_t location;
    };
    // Input that ends too early is reported at its end: "<a b='1'" has 8 units and gives 8. A
    // mismatched tag is reported where the closing tag starts: in "<😀a></b>" the emoji fills units
    // 1 and 2, which puts "</b>" at 5. An open internal subset is reported at its "[". Lower-case
    // "<!doctype html>" is read as a tag with an attribute "html", hence the complaint about a
    // missing "=" at 14.
    const Case cases[] = {
        { "<a></b>", "Mismatched closing tag </b>, expected </a>", 3 },
        { "<😀a></b>", "Mismatched closing tag </b>, expected </😀a>", 5 },
        { "<a>", "Unexpected end of input \u2014 missing </a>", 3 },
        { "<a", "Unexpected end of input \u2014 missing </a>", 2 },
        { "<a b='1'", "Unexpected end of input \u2014 missing </a>", 8 },
        { "<a><!-- open", "Unexpected end of input \u2014 missing </a>", 12 },
        { "<a><![CDATA[ </a>", "Unexpected end of input \u2014 missing </a>", 17 },
        { "<a><b></a>", "Mismatched closing tag </a>, expected </b>", 6 },
        { "<!doctype html>", "Expected '=' after attribute name", 14 },
        { "<a b>", "Expected '=' after attribute name", 4 },
        { "<a b", "Expected '=' after attribute name", 4 },
        { "<a b=c>", "Expected attribute value quote", 5 },
        { "<a b=", "Expected attribute value quote", 5 },
        { "<a b='c>", "Unterminated attribute value", 8 },
        { "<a =1>", "Expected attribute name or '>'", 3 },
        { "<a / >", "Expected attribute name or '>'", 3 },
        { "<a ", "Expected attribute name or '>'", 3 },
        { "</a>", "Empty element name", 0 },
        { "x < a>", "Empty element name", 2 },
        { "<a></a x>", "Malformed closing tag </a>", 7 },
        { "<a></a", "Malformed closing tag </a>", 6 },
        { "<!DOCTYPE r [<!ELEMENT r ANY><r/>", "Unterminated internal subset of the document type", 12 },
        { "<!DOCTYPE r [<!ENTITY x ']>'><r/>", "Unterminated internal subset of the document type", 12 },
        { "<!DOCTYPE 😀 [<!-- ]> --><r/>", "Unterminated internal subset of the document type", 13 },
        { "<a><!--></a>", "Unexpected end of input \u2014 missing </a>", 12 },
        { "<a><?></a>", "Unexpected end of input \u2014 missing </a>", 10 },
        { "<!DOCTYPE a [<!--> ]><a/>", "Unterminated internal subset of the document type", 12 },
        // Names a message quotes are cut short.
        { "<" + std::string(100, 'n') + "></b>",
            "Mismatched closing tag </b>, expected </" + std::string(60, 'n') + "\u2026>", 102 },
        { "<a></" + std::string(100, 'n') + " x>",
            "Malformed closing tag </" + std::string(60, 'n') + "\u2026>", 106 },
        { "<" + std::string(100, 'n') + ">",
            "Unexpected end of input \u2014 missing </" + std::string(60, 'n') + "\u2026>", 102 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const XMLParseResult result = XMLStructuredParser::parse(c.text);
        // The fatal form is needed: if a tree came back, std::get on the next line would throw
        // instead of naming the case.
        ASSERT_TRUE(std::holds_alternative<XMLParseError>(result));
        EXPECT_EQ(std::get<XMLParseError>(result), (XMLParseError { c.message, c.location }));
    }
}

TEST(XMLStructuredParser, TreeKeepsRangesAndPaths)
{
    // The two prolog lines take 22 and 31 units, so the first element starts at 53. The text ends
    // in a comment that never closes; outside any element this is no error.
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE c [<!ENTITY x \"y\">]>\n"
                             "<c a='1' b=\"&amp;\">  hi  <d/><d>x<![CDATA[<e/>]]>y</d>😀<f></f>z</c>\n"
                             "<c/><!-- tail";
    struct Row {
        std::string path;
        XMLStructuredNodeKind kind;
        std::string name;
        std::optional<std::string> text;
        SourceRange range;
    };
    // Elements are numbered among siblings of the same name, text nodes by their place among all
    // children: the emoji follows a text and two d elements, so it is text()[4]. A text's range
    // keeps the blanks that its content loses: "  hi  " covers 6 units from 72, yet reads "hi".
    // The CDATA section yields no node, but it splits "x" and "y" into two texts.
    const Row expected[] = {
        { "", XMLStructuredNodeKind::element, "(document)", {}, { 0, 135 } },
        { "/c[1]", XMLStructuredNodeKind::element, "c", {}, { 53, 68 } },
        { "/c[1]/text()[1]", XMLStructuredNodeKind::text, "", "hi", { 72, 6 } },
        { "/c[1]/d[1]", XMLStructuredNodeKind::element, "d", {}, { 78, 4 } },
        { "/c[1]/d[2]", XMLStructuredNodeKind::element, "d", {}, { 82, 25 } },
        { "/c[1]/d[2]/text()[1]", XMLStructuredNodeKind::text, "", "x", { 85, 1 } },
        { "/c[1]/d[2]/text()[2]", XMLStructuredNodeKind::text, "", "y", { 102, 1 } },
        { "/c[1]/text()[4]", XMLStructuredNodeKind::text, "", "😀", { 107, 2 } },
        { "/c[1]/f[1]", XMLStructuredNodeKind::element, "f", {}, { 109, 7 } },
        { "/c[1]/text()[6]", XMLStructuredNodeKind::text, "", "z", { 116, 1 } },
        { "/c[2]", XMLStructuredNodeKind::element, "c", {}, { 122, 4 } },
    };
    const XMLTree tree = parsedXML(text);
    const XMLStructuredNode& root = tree.root();
    EXPECT_EQ(root.id(), "/");
    // The length is in UTF-16 units, not bytes: the emoji counts 2 here but takes 4 bytes in the
    // UTF-8 text.
    EXPECT_EQ(root.range().length, Platform::utf16Length(text));
    const std::vector<const XMLStructuredNode*> nodes = preOrder(root);
    // The loop indexes both lists in step, so a difference in size has to stop the test here.
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        const XMLStructuredNode& node = *nodes[i];
        EXPECT_EQ(node.path(), expected[i].path);
        EXPECT_EQ(node.kind(), expected[i].kind);
        EXPECT_EQ(node.name(), expected[i].name);
        EXPECT_EQ(node.textContent(), expected[i].text);
        EXPECT_EQ(node.range(), expected[i].range);
    }
    // Index 1 is the first c, since preOrder puts the document root at 0. Attributes keep source
    // order, and their values stay as written: "&amp;" is not decoded.
    EXPECT_EQ(nodes[1]->attributes(), (std::vector<XMLAttribute> { { "a", "1" }, { "b", "&amp;" } }));
}

TEST(XMLStructuredParser, DocumentTypeIsSkippedWithItsInternalSubset)
{
    // Each text hides a "]", ">", "[" or quote where it must not count, or checks a plain form
    // beside those: inside quoted entity values, comments, processing instructions, or the quoted
    // public and system identifiers.
    const std::string texts[] = {
        "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA #IMPLIED>]><r/>",
        "<!DOCTYPE r [<!ENTITY x \"]>\"><!ENTITY y ']>'>]><r/>",
        "<!DOCTYPE r [<!-- ]> ' \" --><?pi ]> ' ?>\n%pe;]\n><r/>",
        "<!DOCTYPE r PUBLIC \"-//x//y>\" 'sys[>'><r/>",
        "<!DOCTYPE r PUBLIC '-//x//y' \"r.dtd\" [<!ELEMENT r ANY>]><r/>",
        "<?xml version='1.0'?><!DOCTYPE r SYSTEM 'r.dtd'><!-- c --><r/>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const XMLTree tree = parsedXML(text);
        ASSERT_EQ(tree.root().children().size(), 1u);
        const XMLStructuredNode& element = tree.root().children()[0];
        EXPECT_EQ(element.path(), "/r");
        // Every text ends in the four units of "<r/>", so the element must start at the length
        // minus 4. A wrongly ended document type would shift this range or add nodes.
        EXPECT_EQ(element.range(), (SourceRange { Platform::utf16Length(text) - 4, 4 }));
    }
}

TEST(XMLStructuredParser, SkippedSectionsEndAfterTheirOpeners)
{
    // "<!-->" and "<?>" open a comment and a processing instruction; neither ends itself.
    struct Case {
        std::string text;
        std::vector<std::string> paths;
    };
    // The closer is looked for after the whole opener, so in "<!-->" the dashes cannot serve
    // twice. In "<!---->x<!--->y-->" the first comment closes at once, while the second runs on to
    // the "-->" after y, leaving x as the single text. The last row does the same for CDATA: "]]"
    // is content there and the final "]]>" closes it.
    const Case cases[] = {
        { "<a><!--> <b/> --></a>", { "/a" } },
        { "<a><!-->x</a><b/>--></a>", { "/a" } },
        { "<!--> <b/> --><a/>", { "/a" } },
        { "<!DOCTYPE a [<!--> ]><b/> -->]><a/>", { "/a" } },
        { "<a><?> <b/> ?></a>", { "/a" } },
        { "<?> <b/> ?><a/>", { "/a" } },
        { "<!DOCTYPE a [<?> ]><b/> ?>]><a/>", { "/a" } },
        { "<a><!---->x<!--->y--></a>", { "/a", "/a/text()[1]" } },
        { "<a><![CDATA[]]><b/><![CDATA[]]]]></a>", { "/a", "/a/b[1]" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const XMLTree tree = parsedXML(c.text);
        std::vector<std::string> paths;
        for (const XMLStructuredNode* node : preOrder(tree.root())) {
            // The document root has an empty path and would add a blank entry to each list.
            if (node != &tree.root())
                paths.push_back(node->path());
        }
        EXPECT_EQ(paths, c.paths);
    }
}

TEST(XMLStructuredParser, AnOwningParseReadsAsACopyingOne)
{
    const std::string many = "<r>" + repeated("<a k='v'>text</a>", 100) + "</r>";
    for (const std::string& text :
        { std::string("<a>x</a>"), std::string(""), std::string("<a></b>"), many }) {
        SCOPED_TRACE(text.substr(0, 20));
        // Compares the whole result variants, so errors must agree as well as trees; the third
        // text fails to parse on purpose.
        EXPECT_EQ(XMLStructuredParser::parseOwning(text), XMLStructuredParser::parse(text));
    }
}

TEST(XMLStructuredParser, DocumentWithoutElementsIsEmpty)
{
    // Text outside elements makes no node. An unclosed instruction or document type at the top
    // level runs to the end without an error, unlike an unclosed comment inside an element. In the
    // last text the quote before r.dtd never closes, so it swallows "<r/>" too.
    for (const std::string text : { "", "<?xml version='1.0'?>\n<!-- only -->\n", "text outside", "<?open",
             "<!DOCTYPE r SYSTEM 'r.dtd'", "<!DOCTYPE r SYSTEM 'r.dtd><r/>" }) {
        SCOPED_TRACE(text);
        const XMLTree tree = parsedXML(text);
        const XMLStructuredNode& root = tree.root();
        EXPECT_TRUE(root.children().empty());
        EXPECT_EQ(root.range(), (SourceRange { 0, Platform::utf16Length(text) }));
    }
}

TEST(XMLStructuredParser, NestingIsBounded)
{
    std::string opening;
    std::string closing;
    for (int i = 0; i < 512; ++i) {
        opening += "<a>";
        closing += "</a>";
    }
    EXPECT_EQ(parsedXML(opening + closing).root().children().size(), 1u);
    // One level more than the limit. The 513th "<a>" starts at 512 * 3 = 1536, and the error must
    // come from there, before the parser gets to the closing tags, which are one short.
    const XMLParseResult result = XMLStructuredParser::parse(opening + "<a>" + closing);
    ASSERT_TRUE(std::holds_alternative<XMLParseError>(result));
    EXPECT_EQ(std::get<XMLParseError>(result), (XMLParseError { "Nesting deeper than 512 levels", 1536 }));
}

TEST(XMLStructuredParser, LabelsCutTextAndAttributes)
{
    const std::string seventy(70, 't');
    const std::string value24(24, 'v');
    const std::string value25(25, 'w');
    struct Case {
        std::string xml;
        std::string label;
    };
    // An attribute value keeps up to 24 characters; one of 25 is cut to 23 plus the ellipsis. Text
    // keeps up to 60, and 70 are cut to 59 plus the ellipsis. Past two attributes a lone ellipsis
    // stands for the rest. The last row shows that no-break and ideographic spaces are trimmed as
    // well.
    const Case cases[] = {
        { "<a/>", "a" },
        { "<a id='b2'/>", "a  @id=\"b2\"" },
        { "<book id='b2' lang='en' x='1'/>", "book  @id=\"b2\" @lang=\"en\" \u2026" },
        { "<a v='" + value24 + "' w='" + value25 + "'/>",
            "a  @v=\"" + value24 + "\" @w=\"" + value25.substr(0, 23) + "\u2026\"" },
        { "<a>" + seventy + "</a>", "\u201C" + seventy.substr(0, 59) + "\u2026\u201D" },
        { "<a>" + std::string(60, 's') + "</a>", "\u201C" + std::string(60, 's') + "\u201D" },
        { "<a> \u00A0hi\u3000</a>", "\u201Chi\u201D" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        const XMLTree tree = parsedXML(c.xml);
        const XMLStructuredNode& root = tree.root();
        ASSERT_EQ(root.children().size(), 1u);
        const XMLStructuredNode& element = root.children()[0];
        // An element that holds text is checked through its text node's label, one without
        // children through its own.
        EXPECT_EQ(element.children().empty() ? element.label() : element.children()[0].label(), c.label);
    }
}

TEST(XMLStructuredParser, DeepLongPathsKeepMemoryLinear)
{
    // A node keeps its place, not its path: the innermost children of a deep tree with long names
    // share their parent's steps.
    const XMLTree tree = parsedXML(nested(100, 10'000, 3));
    const XMLStructuredNode& root = tree.root();
    const XMLStructuredNode* inner = &root;
    // Goes down by first children and stops at the innermost named element, the one whose children
    // are the "c" elements.
    while (!inner->children().empty() && inner->children().front().name() != "c")
        inner = &inner->children().front();
    ASSERT_EQ(inner->children().size(), 3u);
    const std::string path = inner->children()[2].path();
    // Each of the 100 steps is a slash and 10,000 characters. The top-level name does not repeat,
    // so it has no index, while the 99 below add "[1]", and "/c[3]" adds 5: 1,000,402 in all.
    // Stored per node, the 8,000 innermost children of the first text below would need about 8 GB
    // for their paths.
    EXPECT_EQ(path.size(), 100 * 10'001 + 99 * 3 + 5);
    EXPECT_TRUE(path.ends_with("/c[3]"));
    EXPECT_EQ(inner->children()[0].parent(), inner);
    // Skipping this late keeps the checks above, which need no memory cap, running under the
    // sanitizer.
    if (!plainAllocator)
        GTEST_SKIP() << "the sanitizer's allocator reserves address space of its own";
    runDeathTestsAfresh();
    // The tree of each text fits in 16 times its size (with room for the allocator's rounding):
    // long names and text cost their size once, however deep they stand, and the tiniest
    // elements, of four bytes each, still fit.
    const std::string texts[] = {
        nested(100, 10'000, 8'000),
        nested(500, 200, 1'000),
        "<doc>" + repeated("<p class='x'>" + std::string(400, 'w') + "</p>\n", 10'000) + "</doc>",
        repeated("<a/>", 500'000),
        "<r>" + repeated("<a/>", 500'000) + "</r>",
        "<r>" + repeated("<a>x</a>", 250'000) + "</r>",
        "<r>" + repeated("<e a='1' b='2' c='3'/>\n", 100'000) + "</r>",
        "<catalog>"
            + repeated("<book id='bk1'><author>A</author><title>T</title><price>1</price></book>\n", 30'000)
            + "</catalog>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        // For 500,000 times "<a/>", 2,000,000 bytes, the allowance is 32,000,000 bytes plus 4 MiB,
        // or roughly 72 bytes an element. Running out of memory would exit with 1, so 0 proves
        // that the whole tree fitted.
        EXPECT_EXIT(
            parseWithin(text, 16 * text.size() + (std::size_t { 4 } << 20)), testing::ExitedWithCode(0), "");
    }
}

TEST(XMLStructuredParser, AllocationFailureIsAnError)
{
    if (!plainAllocator)
        GTEST_SKIP() << "the sanitizer's allocator reserves address space of its own";
    runDeathTestsAfresh();
    const std::string text = "<r>" + repeated("<item a='1'>some text</item>", 200'000) + "</r>";
    // The text makes over 400,000 nodes, and 2 MiB leaves about 5 bytes for each, so the parse has
    // to run out. Exit code 1 shows that it returned its out-of-memory error rather than letting
    // the failed allocation end the process.
    EXPECT_EXIT(parseWithin(text, std::size_t { 2 } << 20), testing::ExitedWithCode(1), "");
}
