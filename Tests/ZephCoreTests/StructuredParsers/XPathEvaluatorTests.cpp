/*
 * Runs path expressions against parsed XML trees and checks which nodes come back, by path or by
 * pointer, or which error and where. Two tests close a circle: they take the path a node reports,
 * evaluate it, and expect that very node, so path writing and path reading must change together.
 * The last two tests pass a small visit limit to evaluate, to pin down what counts as work and
 * which step gets the blame. The trees are held in local variables throughout, because results are
 * pointers into them.
 */
#include "ZephCore/StructuredParsers/XMLTreeReader.h"
#include "ZephCore/StructuredParsers/XPathEvaluator.h"

#include "ParsedTrees.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ZephCore;
using namespace ZephCoreTests;

namespace {

// Runs under the default visit limit. An error comes back as a single "message @ location" string,
// so a table row can expect either paths or an error in the same field.
std::vector<std::string> selected(std::string_view expression, const XMLStructuredNode& root)
{
    return selectedPaths(XPathEvaluator::evaluate(expression, root));
}

} // namespace

TEST(XPathEvaluator, SyntaxErrorsCountCharacters)
{
    struct Case {
        std::string expression;
        std::string message;
        std::int64_t location;
    };
    const Case cases[] = {
        { "", "XPath must begin with '/'", 0 },
        { "  a", "XPath must begin with '/'", 2 },
        { "/", "Expected element name", 1 },
        { "//a", "Expected element name", 1 },
        { "/ a", "Expected element name", 1 },
        { "/a/*b", "Expected '/'", 4 },
        { "/a/**", "Expected '/'", 4 },
        { "/\u00D7", "Expected element name", 1 },
        { "/\u00B7a", "Expected element name", 1 },
        { "/\u0300a", "Expected element name", 0 },
        { "/a/text()", "Expected '/'", 7 },
        { "/a/text()[1]", "Expected '/'", 7 },
        { "/a [1]", "Expected '/'", 3 },
        { "/a[-1]", "Expected integer", 3 },
        { "/e\u0301[x]", "Expected integer", 3 },
        { "/a[99999999999999999999]", "Invalid integer", 3 },
        { "/a[1", "Expected ']'", 4 },
        { "/a[@]", "Expected element name", 4 },
        { "/a[@id 'x']", "Expected '='", 7 },
        { "/a[@id=x]", "Expected quoted attribute value", 7 },
        { "/a[@id='x", "Unterminated quoted string", 9 },
        { "/a[@id='x' x]", "Expected ']'", 11 },
    };
    const XMLTree tree = parsedXML("<a/>");
    const XMLStructuredNode& root = tree.root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const XPathResult result = XPathEvaluator::evaluate(c.expression, root);
        ASSERT_TRUE(std::holds_alternative<XPathError>(result));
        EXPECT_EQ(std::get<XPathError>(result), (XPathError { c.message, c.location }));
    }
}

TEST(XPathEvaluator, SelectsChildrenStepByStep)
{
    // The two catalogs, the repeated id b2 and the prefixed name are there to tell apart rules
    // that a simpler document would let pass alike.
    const XMLTree tree = parsedXML(R"(<catalog>
        <book id="b1"><title>One</title></book>
        <book id="b2"><title>Two</title><title>Deux</title></book>
        <book id="b2" lang="en"/>
        <svg:rect/>
        <café/>
    </catalog>
    <catalog/>)");
    const XMLStructuredNode& root = tree.root();
    struct Case {
        std::string expression;
        std::vector<std::string> paths;
    };
    // Predicates apply from left to right, each to what the one before it left. "[@id='b2'][2]"
    // keeps books 2 and 3 and then takes the second, book 3, while "[1][@id='b2']" takes book 1,
    // whose id is b1, and ends empty. An index counts within each parent, so "book/title[1]" gives
    // one title per book. Index 0 or one past the end selects nothing and is no error. A prefix is
    // part of the name, so "rect" does not find "svg:rect".
    const Case cases[] = {
        { "/catalog", { "/catalog[1]", "/catalog[2]" } },
        { " /catalog ", { "/catalog[1]", "/catalog[2]" } },
        { "/catalog/book[2]/title", { "/catalog[1]/book[2]/title[1]", "/catalog[1]/book[2]/title[2]" } },
        { "/catalog/book/title[1]", { "/catalog[1]/book[1]/title[1]", "/catalog[1]/book[2]/title[1]" } },
        { "/catalog/book[@id='b2']", { "/catalog[1]/book[2]", "/catalog[1]/book[3]" } },
        { "/catalog/book[@id=\"b2\"]", { "/catalog[1]/book[2]", "/catalog[1]/book[3]" } },
        { "/catalog/book[ @id = 'b2' ]", { "/catalog[1]/book[2]", "/catalog[1]/book[3]" } },
        { "/catalog/book[@id='b2'][2]", { "/catalog[1]/book[3]" } },
        { "/catalog/book[2][@id='b2']", { "/catalog[1]/book[2]" } },
        { "/catalog/book[1][@id='b2']", {} },
        { "/catalog/book[0]", {} },
        { "/catalog/book[5]", {} },
        { "/catalog/svg:rect", { "/catalog[1]/svg:rect[1]" } },
        { "/catalog/rect", {} },
        { "/catalog/cafe\u0301", { "/catalog[1]/café[1]" } },
        { "/catalog/book/title/x", {} },
        { "/catalog/*[4]", { "/catalog[1]/svg:rect[1]" } },
        { "/catalog[1]/*",
            { "/catalog[1]/book[1]", "/catalog[1]/book[2]", "/catalog[1]/book[3]", "/catalog[1]/svg:rect[1]",
                "/catalog[1]/café[1]" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(selected(c.expression, root), c.paths);
    }
}

TEST(XPathEvaluator, EveryElementPathSelectsExactlyItsElement)
{
    // Steps count the siblings the evaluator matches: "é" written precomposed and decomposed are one
    // name; top-level elements get an index when their name repeats there.
    const XMLTree tree
        = parsedXML(R"(<?xml version="1.0"?>
        <r><a><b/><b><c>t</c><c/></b></a><a/><ns:x><ns:x/>text<ns:x/></ns:x><a.b-c_d/><名前/></r>
        <r/><s>)"
                    "<e\u0301/><e\u0301/><\u00E9/><e\u0301/></s><t/><r/>"
                    // Names a path cannot spell step by place among the elements.
                    "<u><a[2]/><a/>x<a/><b'c/><d(e/><f&g/><h@i/><j*k/><l]m><n/></l]m></u><o[1]/>");
    const XMLStructuredNode& root = tree.root();
    std::vector<std::string> paths;
    for (const XMLStructuredNode* node : preOrder(root)) {
        // Text nodes are left out because the evaluator refuses "text()" steps, and the document
        // root because its path is empty.
        if (node->kind() != XMLStructuredNodeKind::element || node == &root)
            continue;
        paths.push_back(node->path());
        SCOPED_TRACE(node->path());
        const XPathResult result = XPathEvaluator::evaluate(node->path(), root);
        // Compares node pointers, so finding another element that looks the same would not pass.
        EXPECT_EQ(result, (XPathResult { std::vector<const XMLStructuredNode*> { node } }))
            << selectedPaths(result).front();
    }
    // The four spellings of é in s share one count, 1 to 4. In u, the element named "a[2]" has to
    // be written "*[1]", since "/u/a[2]" already means the second a. The "*" index counts elements
    // and passes over text: "b'c" is the fifth child but "*[4]". A top-level name that occurs
    // once, such as s or t, has no index.
    const std::vector<std::string> expected { "/r[1]", "/r[1]/a[1]", "/r[1]/a[1]/b[1]", "/r[1]/a[1]/b[2]",
        "/r[1]/a[1]/b[2]/c[1]", "/r[1]/a[1]/b[2]/c[2]", "/r[1]/a[2]", "/r[1]/ns:x[1]",
        "/r[1]/ns:x[1]/ns:x[1]", "/r[1]/ns:x[1]/ns:x[2]", "/r[1]/a.b-c_d[1]", "/r[1]/名前[1]", "/r[2]", "/s",
        "/s/e\u0301[1]", "/s/e\u0301[2]", "/s/\u00E9[3]", "/s/e\u0301[4]", "/t", "/r[3]", "/u", "/u/*[1]",
        "/u/a[1]", "/u/a[2]", "/u/*[4]", "/u/*[5]", "/u/*[6]", "/u/*[7]", "/u/*[8]", "/u/*[9]",
        "/u/*[9]/n[1]", "/*[7]" };
    EXPECT_EQ(paths, expected);
}

TEST(XPathEvaluator, NamesOfEveryKindOfNameCharacterReadBack)
{
    // Start characters from each range of XML's, then the characters a name may hold after its
    // first: U+00B7, marks U+0300 to U+036F, U+203F and U+2040, digits, "-" and ".". U+0483 is a
    // mark that joins the "/" before it; U+0600 joins the "[" or "/" after it.
    const std::string names[] = { "\u00C0", "\u00D8", "\u00F8\u02FF", "\u0370", "\u037F\u1FFF",
        "a\u200C\u200Db", "\u2070\u218F", "\u2C00\u2FEF", "\u3001\uD7FF", "\uF900\uFDCF", "\uFDF0\uFFFD",
        "\U00010000\U000EFFFF", "😀", "_:x", "a\u00B7b", "e\u0300\u036F", "c\u203Fd\u2040", "h0-9.", "\u0483",
        "a\u0600", "\u0915\u093F" };
    // Each name is used twice, outside with an id and inside without one, so that the attribute
    // predicate below has both a hit and a miss.
    std::string text = "<r>";
    for (const std::string& name : names)
        text += "<" + name + " id='x'><" + name + "/></" + name + ">";
    // The second top-level element has a path without an index, so its joining mark ends the path
    // and then meets the "[" of the appended predicate. Two top-level elements are also why the
    // text is wrapped in "doc" for libxml2.
    text += "</r><a\u0600/>";
    // They are XML's names: libxml2 reads the document.
    ASSERT_TRUE(XMLTreeReader::readRootElement("<doc>" + text + "</doc>"));
    const XMLTree tree = parsedXML(text);
    const XMLStructuredNode& root = tree.root();
    std::size_t elements = 0;
    for (const XMLStructuredNode* node : preOrder(root)) {
        if (node == &root)
            continue;
        ++elements;
        SCOPED_TRACE(node->path());
        EXPECT_EQ(XPathEvaluator::evaluate(node->path(), root),
            (XPathResult { std::vector<const XMLStructuredNode*> { node } }));
        // The predicate must keep the element when it has the id and give an empty list when it
        // has no attributes.
        EXPECT_EQ(selectedPaths(XPathEvaluator::evaluate(node->path() + "[@id='x']", root)),
            node->attributes().empty() ? std::vector<std::string>() : std::vector { node->path() });
    }
    // Counts r, the last top-level element and two per name, 44 for the 21 names, so a tree that
    // lost elements cannot pass unnoticed.
    EXPECT_EQ(elements, 2 + 2 * std::size(names));
}

TEST(XPathEvaluator, AttributePredicatesCountTheAttributesTheyRead)
{
    std::string text = "<r";
    for (int i = 0; i < 1'000; ++i)
        text += " a" + std::to_string(i) + "='v" + std::to_string(i) + "'";
    const std::string longValue(std::size_t { 1 } << 20, 'x');
    text += "/><s long='" + longValue + "'/><s long='" + longValue + "'/>";
    const XMLTree tree = parsedXML(text);
    const std::string tooMuch = "Path needs too much work (more than 1500 node visits) @ 0";
    struct Case {
        std::string expression;
        std::vector<std::string> selected;
    };
    // Under a limit of 1,500, reaching a999 reads 1,000 attributes. Adding a0 reads one more and
    // fits, while a second a999 makes 2,000 and fails. The s rows show that a value's length costs
    // work too: comparing one of a mebibyte fits, and two do not. "[1]" first narrows the step to
    // one element, which keeps it under the limit.
    const Case cases[] = {
        { "/r[@a0='v0']", { "/r" } },
        { "/r[@a999='v999']", { "/r" } },
        { "/r[@a0='v']", {} },
        { "/r[@a999='v999'][@a0='v0']", { "/r" } },
        { "/r[@a999='v999'][@a999='v999']", { tooMuch } },
        { "/s[1][@long='x']", {} },
        { "/s[@long='x']", { tooMuch } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(selectedPaths(XPathEvaluator::evaluate(c.expression, tree.root(), 1'500)), c.selected);
    }
}

TEST(XPathEvaluator, WorkPastTheLimitIsAnErrorAtItsStep)
{
    std::string text = "<catalog>";
    for (int i = 0; i < 1'000; ++i)
        text += "<book lang='en'><title>t</title></book>";
    text += "</catalog>";
    const XMLTree tree = parsedXML(text);
    const XMLStructuredNode& root = tree.root();
    // Every book passes each of these predicates, so none drops out early and the work grows as
    // books times predicates.
    const auto predicates = [](int count) {
        std::string chain;
        for (int i = 0; i < count; ++i)
            chain += "[@lang='en']";
        return chain;
    };
    struct Case {
        std::string expression;
        std::uint64_t limit;
        std::size_t matches;
        std::string error;
    };
    // Fifty predicates on 1,000 books read 50,000 attributes, which is under 100,000; 20,000
    // predicates would read 20 million, past even the default limit. The error is at 8, the slash
    // before "book", also when another step follows. In the last row 30,000 blanks stay within a
    // limit of 10,000, so skipping blanks is not counted as visits; its 0 matches come from titles
    // having no x child.
    const Case cases[] = {
        { "/catalog/book" + predicates(50), 100'000, 1'000, "" },
        { "/catalog/book" + predicates(20'000), 100'000, 0,
            "Path needs too much work (more than 100000 node visits) @ 8" },
        { "/catalog/book" + predicates(20'000) + "/title", XPathEvaluator::maxVisits, 0,
            "Path needs too much work (more than 10000000 node visits) @ 8" },
        { "/catalog/book/title" + std::string(30'000, ' ') + "/x", 10'000, 0, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression.substr(0, 40));
        const XPathResult result = XPathEvaluator::evaluate(c.expression, root, c.limit);
        // An empty error text marks a row that must succeed; in the other rows the match count is
        // not looked at.
        if (c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::vector<const XMLStructuredNode*>>(result));
            EXPECT_EQ(std::get<std::vector<const XMLStructuredNode*>>(result).size(), c.matches);
        } else {
            EXPECT_EQ(selectedPaths(result), std::vector<std::string> { c.error });
        }
    }
}
