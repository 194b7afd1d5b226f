/*
 * Checks the path from OneNote objects to a content tree and on to HTML. Most inputs are sections
 * built in memory or hand-made nodes, and the last tests use real files. The extractor turns each
 * page into a node whose children are paragraphs, headings, lists, tables and files; the page
 * hierarchy then adds parent, path and anchor fields, which the HTML page needs for its table of
 * contents. Smaller tests call the extractor's static helpers directly for body size, colours,
 * links and text runs.
 */
#include "KorvidKit/ImageMime.h"
#include "KorvidKit/Korvid.h"
#include "KorvidKit/OneNote/OneNoteContentExtractor.h"
#include "KorvidKit/OneNote/OneNotePageHierarchy.h"
#include "KorvidKit/Serializer.h"
#include "Platform/FileSystem.h"

#include "OneNoteTesting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace KorvidKit;
using namespace OneNoteTesting;
using Extractor = OneNoteContentExtractor;

namespace {

// The level is passed as text, since that is how the field is stored, and so malformed levels can
// be tried as well.
Node page(std::string name, std::string level)
{
    return { std::move(name), "Page", 0, 0, "OneNote page", { { "page_level", std::move(level) } }, {} };
}

Node rootOf(std::vector<Node> children)
{
    return { "Section", "onenote-content", 0, 0, std::nullopt, {}, std::move(children) };
}

// Two body paragraphs of 11 points, so that the body size is 22 half-points.
SectionBuilder::Object paragraph6()
{
    return { 6, Ids::richTextNode, PropertySet().text(Ids::richText, u"b").objectId(Ids::paragraphStyle, 8) };
}
SectionBuilder::Object paragraph7()
{
    return { 7, Ids::richTextNode, PropertySet().text(Ids::richText, u"c").objectId(Ids::paragraphStyle, 8) };
}

// Runs a space through the full extraction and returns the first item of the first page. An empty
// node stands for no page or no content, so that the caller's comparison fails instead of an index
// running out of range.
Node firstContent(const SectionBuilder::Space& space)
{
    SectionBuilder builder;
    builder.addSpace(space);
    const Node root = Extractor::shared().extract(ByteBuffer(builder.build()), std::nullopt);
    if (root.children.empty() || root.children[0].children.empty())
        return {};
    return root.children[0].children[0];
}

} // namespace

TEST(OneNotePageHierarchy, AssignsParentsPathsAndLevels)
{
    // Children 0 to 5 are A, B, C, an images node, D and E. The images node lies between the pages
    // to show that it neither breaks the hierarchy nor counts as a page.
    Node root = rootOf({ page("A", "1"), page("B", "2"), page("C", "3"),
        { "Embedded images (0)", "Images", 0, 0, std::nullopt, {}, {} }, page("D", "02"), page("E", "1") });
    // E is a top-level page, so a parent left over from earlier has to disappear.
    root.children[5].fields.push_back({ "parent", "stale" });
    OneNotePageHierarchy::apply(root);
    // Applying the hierarchy again must change nothing: old fields are replaced, not added a
    // second time.
    const Node before = root;
    OneNotePageHierarchy::apply(root);
    EXPECT_EQ(root, before);
    EXPECT_EQ(field(root.children[1], "parent"), "A");
    EXPECT_EQ(field(root.children[2], "parent_path"), "A / B");
    EXPECT_EQ(field(root.children[2], "taxonomy_path"), "A / B / C");
    // D has level 2 and follows C at level 3, so its parent is the nearest earlier page of a lower
    // level, which is A.
    EXPECT_EQ(field(root.children[4], "parent_anchor"), "page-0");
    // The level is stored back in normal form, 02 becoming 2.
    EXPECT_EQ(field(root.children[4], "page_level"), "2");
    EXPECT_EQ(field(root.children[5], "parent"), "<none>");
    EXPECT_EQ(field(root.children[5], "taxonomy_path"), "E");
    EXPECT_EQ(OneNotePageHierarchy::tocTree(root).size(), 2u);
    // Anchors count pages only: D is child 4 of the root but the fourth page, hence page-3. In the
    // tree it is the second child of A, after B.
    EXPECT_EQ(OneNotePageHierarchy::tocTree(root)[0].children.at(1).anchor, "page-3");

    // Levels that are not a plain number from 1 to 3 fall back to 1. The value 4 is not cut down
    // to 3, and a leading space is enough to make a level invalid.
    for (const char* level : { "-1", "0", "4", " 2", "two", "" }) {
        SCOPED_TRACE(level);
        Node single = rootOf({ page("P", level) });
        OneNotePageHierarchy::apply(single);
        EXPECT_EQ(field(single.children[0], "page_level"), "1");
    }
    // A starts at level 2 with nothing above it and becomes a root. C skips a level and hangs
    // below B; A, though at level 2, belongs to the branch that B has closed.
    Node skipping = rootOf({ page("A", "2"), page("B", "1"), page("C", "3") });
    OneNotePageHierarchy::apply(skipping);
    EXPECT_EQ(field(skipping.children[0], "taxonomy_path"), "A");
    EXPECT_EQ(field(skipping.children[2], "parent"), "B");
}

TEST(OneNoteRendering, ClassifiesParagraphs)
{
    struct Case {
        std::u16string text;
        std::optional<std::u16string> styleId;
        std::optional<std::uint64_t> size;
        std::optional<std::u16string> font;
        std::string type;
        std::string level;
    };
    const std::u16string hundred(100, u'x');
    // Sizes are half-points against a body size of 22: 32 gives a level 2 heading, 26 a level 3
    // heading, and 25 is still body text. A style id h1 to h6 counts in either case, while h7
    // falls back to the size, and heading1 is not recognised. Long text or text with a line break
    // stays a paragraph despite its size, and a monospaced font wins over a heading style.
    const Case cases[] = {
        { u"Title", u"H2", std::nullopt, std::nullopt, "Heading", "2" },
        { u"Title", u"h7", 32, std::nullopt, "Heading", "2" },
        { u"Title", u"heading1", std::nullopt, std::nullopt, "Para", "<none>" },
        { u"Title", std::nullopt, 26, std::nullopt, "Heading", "3" },
        { u"Title", std::nullopt, 25, std::nullopt, "Para", "<none>" },
        { hundred, std::nullopt, 32, std::nullopt, "Para", "<none>" },
        { u"two\nlines", std::nullopt, 32, std::nullopt, "Para", "<none>" },
        { u"int x;", u"h1", std::nullopt, u"Courier New", "Code", "<none>" },
        { u"int x;", std::nullopt, std::nullopt, u"Menlo", "Code", "<none>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + c.level);
        PropertySet style;
        if (c.styleId)
            style.text(Ids::paragraphStyleId, *c.styleId);
        if (c.size)
            style.fixed(Ids::fontSize, *c.size);
        if (c.font)
            style.text(Ids::font, *c.font);
        // Only element 3 hangs on the page, so paragraph 4 is the first content. Paragraphs 6 and
        // 7 are not placed there but still count for the body size, where their two votes for 22
        // outweigh the single style under test.
        const Node node = firstContent(pageSpace({ 3 },
            { element(3, { 4 }),
                { 4, Ids::richTextNode,
                    PropertySet().text(Ids::richText, c.text).objectId(Ids::paragraphStyle, 5) },
                { 5, Ids::style, style }, paragraph6(), paragraph7(),
                { 8, Ids::style, PropertySet().fixed(Ids::fontSize, 22) } }));
        EXPECT_EQ(node.type, c.type);
        EXPECT_EQ(field(node, "level"), c.level);
    }
    // Without any paragraphs there is nothing to count, and 22 is the default.
    EXPECT_EQ(Extractor::bodySize({}), 22);
}

TEST(OneNoteRendering, EqualFontSizeCountsTakeTheSmallestAsBodySize)
{
    // The map has no fixed order, so a tie must be settled by the sizes themselves, not by which
    // one is met first.
    std::unordered_map<std::uint32_t, OneNote::ObjectData> objects;
    // Adds a text object and, under its id plus 100, the style it refers to, so that each call is
    // one vote for a size.
    const auto add = [&](std::uint32_t oid, std::uint32_t size) {
        OneNote::ObjectData style { oid + 100, Ids::style, {}, { { Ids::fontSize, size } }, {}, {} };
        OneNote::ObjectData text { oid, Ids::richTextNode, {}, {}, { { Ids::paragraphStyle, { oid + 100 } } },
            {} };
        objects.emplace(oid + 100, style);
        objects.emplace(oid, text);
    };
    add(1, 30);
    add(2, 24);
    add(3, 30);
    add(4, 24);
    add(5, 40);
    // Sizes 30 and 24 have two votes each and 40 has one; the smaller of the tied sizes wins.
    EXPECT_EQ(Extractor::bodySize(objects), 24);
}

TEST(OneNoteRendering, ColoursAndLinks)
{
    EXPECT_EQ(Extractor::colorHex(0xFF000000), std::nullopt);
    EXPECT_EQ(Extractor::colorHex(0xFFFFFFFF), std::nullopt);
    // Red is in the lowest byte, so 0x0000FF becomes #ff0000. The bit above the low 32 is ignored.
    EXPECT_EQ(Extractor::colorHex(0x1000000FF), "#ff0000");

    const std::string marker(Extractor::hyperlinkMarker);
    struct Case {
        std::vector<Extractor::Segment> segments;
        std::string html;
    };
    // A link comes as a marker, the word HYPERLINK and a quoted target; its label is either the
    // rest of that segment or the next segment with visible text. The label loses its colour, as
    // the first case shows, while text before the marker keeps it. A blank label is replaced by
    // the target, but a field with no segment after it yields nothing. Neighbouring runs of the
    // same colour are not merged.
    const Case cases[] = {
        { { { marker + "HYPERLINK \"T\"", std::nullopt }, { "Read more", "#ff0000" } },
            "<a href=\"T\">Read more</a>" },
        { { { marker + "HYPERLINK \"T\"now", std::nullopt }, { " plain", std::nullopt } },
            "<a href=\"T\">now</a> plain" },
        { { { marker + "HYPERLINK \"T\"", std::nullopt } }, "" },
        { { { marker + "HYPERLINK \"T\"", std::nullopt }, { marker + "  ", std::nullopt },
              { "text", std::nullopt } },
            "<a href=\"T\">text</a>" },
        { { { "see " + marker + "HYPERLINK \"a&b\"   ", "#00ff00" }, { "   ", std::nullopt } },
            "<span style=\"color:#00ff00\">see </span><a href=\"a&amp;b\">a&amp;b</a>" },
        { { { "a < b & \"c\"", std::nullopt } }, "a &lt; b &amp; &quot;c&quot;" },
        { { { "red", "#ff0000" }, { "red", "#ff0000" } },
            "<span style=\"color:#ff0000\">red</span><span style=\"color:#ff0000\">red</span>" },
        // Script targets keep their text and lose the link.
        { { { marker + "HYPERLINK \"javascript:alert(1)\"click", std::nullopt } }, "click" },
        { { { marker + "HYPERLINK \" \tJaVa\nScript:alert(1)\"<b>", std::nullopt } }, "&lt;b&gt;" },
        { { { marker + "HYPERLINK \"vbscript:x\"", std::nullopt }, { " ", std::nullopt } }, "vbscript:x" },
        { { { marker + "HYPERLINK \"data:text/html,x\"", std::nullopt }, { "  ", std::nullopt } },
            "data:text/html,x" },
        { { { marker + "HYPERLINK \"DATA:x\"shown", std::nullopt } }, "shown" },
        { { { marker + "HYPERLINK \"javascripts:x\"ok", std::nullopt } },
            "<a href=\"javascripts:x\">ok</a>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(Extractor::resolveHyperlinks(c.segments), c.html);
    }
    // Called directly with a blank label, the helper returns the target as plain text.
    EXPECT_EQ(Extractor::anchor("javascript:alert(1)", "   "), "javascript:alert(1)");
}

TEST(OneNoteRendering, LinksBareAddresses)
{
    struct Case {
        std::string text;
        std::string html;
    };
    // Punctuation at the end stays outside the link, as do a closing bracket, a quote and angle
    // brackets. The scheme is matched in either case but printed as written, and it must not
    // follow a letter, so xhttps is left alone.
    const Case cases[] = {
        { "go to https://a.example/x.", "go to <a href=\"https://a.example/x\">https://a.example/x</a>." },
        { "(see http://b.example).", "(see <a href=\"http://b.example\">http://b.example</a>)." },
        { "HTTPS://C.EXAMPLE ok", "<a href=\"HTTPS://C.EXAMPLE\">HTTPS://C.EXAMPLE</a> ok" },
        { "onenote:#page'quoted", "<a href=\"onenote:#page\">onenote:#page</a>'quoted" },
        { "xhttps://no", "xhttps://no" },
        { "a<http://d.example>b", "a&lt;<a href=\"http://d.example\">http://d.example</a>&gt;b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Extractor::linkifyPlainText(c.text), c.html);
    }
}

TEST(OneNoteRendering, SplitsRunsByUtf16Bounds)
{
    Extractor::RenderContext ctx;
    // Style 50 has a colour and style 51 has none, so a span in the output shows which run got
    // which style.
    ctx.objects.emplace(
        50, OneNote::ObjectData { 50, Ids::style, {}, { { Ids::fontColor, 0x0000FF } }, {}, {} });
    ctx.objects.emplace(51, OneNote::ObjectData { 51, Ids::style, {}, {}, {}, {} });
    // One bound at 5 makes two runs, 0 to 5 and 5 to the end. They take the first two styles, and
    // the surplus third one is ignored.
    EXPECT_EQ(Extractor::inlineHTML("Hello world!", {}, { 50, 51, 51 }, { 5 }, ctx),
        "<span style=\"color:#ff0000\">Hello</span> world!");
    // The bound makes two runs but there is only one style, so the text is left without any run
    // formatting.
    EXPECT_EQ(Extractor::inlineHTML("Hello", {}, { 50 }, { 2 }, ctx), "Hello");
    // A bound inside a surrogate pair gives replacement characters, not broken UTF-8.
    EXPECT_EQ(
        Extractor::inlineHTML("\xF0\x9F\x98\x80z", {}, { 51, 51 }, { 1 }, ctx), "\xEF\xBF\xBD\xEF\xBF\xBDz");
}

TEST(OneNoteRendering, BuildsListsTablesAndFiles)
{
    SectionBuilder builder;
    builder.addFile(
        "AAAAAAAA-0000-0000-0000-000000000001", { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A });
    // Element 3 is a list entry with text, an image and a nested list entry 7. Table 6 has a row
    // with a cell, an empty id 0 and a second cell that contains table 6 again, which would
    // recurse forever if the extractor did not break the cycle.
    SectionBuilder::Space space = pageSpace({ 3, 6, 20 },
        { element(3, { 4, 5 }, { 7 }, true), paragraph(4, u"Item"),
            { 5, Ids::image, PropertySet().objectId(Ids::pictureContainer, 30) }, element(7, { 8 }, {}, true),
            paragraph(8, u"Sub"), { 6, Ids::table, PropertySet().objectIds(Ids::elementChildNodes, { 9 }) },
            { 9, Ids::tableRow, PropertySet().objectIds(Ids::elementChildNodes, { 10, 0, 11 }) },
            { 10, Ids::tableCell, PropertySet().objectIds(Ids::contentChildNodes, { 12 }) },
            paragraph(12, u"a&b"),
            { 11, Ids::tableCell, PropertySet().objectIds(Ids::contentChildNodes, { 6 }) },
            element(20, { 21 }),
            { 21, Ids::embeddedFile, PropertySet().text(Ids::embeddedFileName, u"report.pdf") } });
    // Links the picture container 30 to the stored file by its GUID; the image object itself knows
    // only the container.
    space.fileData.push_back({ 30, "AAAAAAAA-0000-0000-0000-000000000001" });
    builder.addSpace(space);
    const Node root = Extractor::shared().extract(ByteBuffer(builder.build()), std::nullopt);
    ASSERT_EQ(root.children.size(), 1u); // the image in the list entry counts as placed
    const std::vector<Node>& content = root.children[0].children;
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0].name, "item");
    EXPECT_EQ(field(content[0], "html"), "Item");
    EXPECT_EQ(content[0].children.at(0).type, "ListItem");
    // Cell names follow the position in the row: id 0 uses up the second place without a field, so
    // the next cell is c3. It is empty because the table inside it is already being rendered.
    EXPECT_EQ(
        content[1].children.at(0).fields, (std::vector<FieldValue> { { "c1", "a&amp;b" }, { "c3", "" } }));
    EXPECT_EQ(field(content[2], "text"), "[file: report.pdf]");
}

TEST(OneNoteHtmlPage, MatchesTheExpectedPage)
{
    // The title, like the section name below, contains characters that HTML has to escape.
    Node first = page("Top <1> & co", "1");
    first.fields.insert(first.fields.begin(), { "date", "Monday, March 4, 2024    9:05 AM" });
    // The content covers the cases where the output depends on more than one node: list items in a
    // row and nested, rows of different length, an empty paragraph, and heading levels 9 and -3,
    // outside the range of HTML headings.
    first.children = {
        { "heading", "Heading", 0, 0, std::nullopt, { { "text", "H" }, { "html", "Head" }, { "level", "9" } },
            {} },
        { "item", "ListItem", 0, 0, std::nullopt, { { "html", "one" }, { "text", "one" } },
            { { "item", "ListItem", 0, 0, std::nullopt, { { "html", "nested" }, { "text", "nested" } },
                {} } } },
        { "item", "ListItem", 0, 0, std::nullopt, { { "html", "two" }, { "text", "two" } }, {} },
        { "para", "Para", 0, 0, std::nullopt, { { "text", "p" }, { "html", "para &amp; text" } }, {} },
        { "para", "Para", 0, 0, std::nullopt, { { "text", "" }, { "html", "" } }, {} },
        { "code", "Code", 0, 0, std::nullopt, { { "text", "x" }, { "html", "int x;" } }, {} },
        { "heading", "Heading", 0, 0, std::nullopt, { { "text", "H" }, { "html", "Low" }, { "level", "-3" } },
            {} },
        { "table", "Table", 0, 0, std::nullopt, {},
            { { "row", "Row", 0, 0, std::nullopt, { { "c1", "a" }, { "c2", "b" }, { "c3", "c" } }, {} },
                { "row", "Row", 0, 0, std::nullopt, { { "c1", "d" } }, {} } } },
        { "image", "Image", 0, 0, std::nullopt,
            { { "image", "3 bytes (image/png)", std::nullopt, std::nullopt,
                ByteBuffer(std::vector<std::uint8_t> { 'a', 'b', 'c' }) } },
            {} },
    };
    Node second = page("Sub", "2");
    Node third = page("Other", "1");
    // This parent is set before the hierarchy is applied and does not survive it, as the third
    // page is at level 1.
    third.fields.push_back({ "parent", "Orphan" });
    Node images { "Embedded images (1)", "Images", 0, 0, std::nullopt,
        { { "image 1", "8 bytes (image/png)", std::nullopt, std::nullopt,
            ByteBuffer(std::vector<std::uint8_t> { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A }) } },
        {} };
    Node root = rootOf({ first, second, third, images });
    root.name = "Notes <&>";
    OneNotePageHierarchy::apply(root);
    // The parent is added again after the apply call, which would otherwise remove it.
    root.children[2].fields.push_back({ "parent", "Orphan" }); // a parent without an anchor
    const std::string expectedPath = std::string(KORVIDKIT_TEST_DATA) + "/onenote-page.html.expected";
    // Binary mode keeps line ends as they are, since the comparison is byte for byte.
    std::ifstream expectedFile(expectedPath, std::ios::binary);
    std::stringstream expected;
    expected << expectedFile.rdbuf();
    EXPECT_EQ(Serializer::html(root), expected.str());
    EXPECT_EQ(Serializer::htmlOneNote(rootOf({}))
                  .find("<p class=\"note\">0 page(s), 0 image(s).</p>\n<nav class=\"toc\">\n\n</nav>"),
        Serializer::htmlOneNote(rootOf({})).find("<p class=\"note\">"));
}

namespace {

std::string fixture(std::string_view name)
{
    return std::string(ZEPH_FIXTURES) + "/onenote/" + std::string(name);
}

} // namespace

TEST(OneNoteRealFiles, ReadsTheKnownFacts)
{
    const std::optional<Node> root = Korvid::contentTree(
        Platform::readFileBytes(fixture("testOneNote2016.one")), std::nullopt, "testOneNote2016");
    // Stops the test here if no tree came back, because the next lines dereference it.
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 1u);
    EXPECT_EQ(root->children[0].name, "So good");
    ASSERT_EQ(root->children[0].children.size(), 1u);
    EXPECT_EQ(field(root->children[0].children[0], "text"), "This is one note 2016");
    // The second argument now names OneNote instead of being left empty, and the file must still
    // give one page.
    EXPECT_EQ(
        Korvid::contentTree(Platform::readFileBytes(fixture("testOneNote2016.one")), "OneNote", std::nullopt)
            ->children.size(),
        1u);
}

TEST(OneNoteRealFiles, PagesAndTheirTitles)
{
    struct Case {
        const char* name;
        std::vector<std::string> titles;
        std::vector<std::string> firstTexts;
    };
    // Titles are listed in the order of the tree, which in the second file puts page 2 before page
    // 1.
    const Case cases[] = {
        { "testOneNote2016.one", { "So good" }, { "This is one note 2016" } },
        // Written by OneNote for the web: a package of data elements, no file node lists.
        { "testOneNoteFromOffice365.one", { "Section1Page2", "Section1Page1" },
            { "Section1Page2Content", "Section1Page1Content" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Node> root
            = Korvid::contentTree(Platform::readFileBytes(fixture(c.name)), std::nullopt, std::nullopt);
        ASSERT_TRUE(root);
        std::vector<std::string> titles;
        std::vector<std::string> firstTexts;
        for (const Node& page : root->children) {
            titles.push_back(page.name);
            // A page without content adds an empty string, so that both lists keep one entry per
            // page.
            firstTexts.push_back(page.children.empty() ? "" : field(page.children[0], "text"));
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(firstTexts, c.firstTexts);
    }
}

TEST(OneNoteRealFiles, PagesLinkTheirSectionsAndImagesAreImages)
{
    for (const char* name : { "testOneNote.one", "testOneNote2016.one", "testOneNoteEmbeddedWordDoc.one",
             "testOneNoteFromOffice365.one" }) {
        SCOPED_TRACE(name);
        const std::string html = Korvid::render(fixture(name), OutputFormat::html);
        EXPECT_TRUE(html.starts_with("<!doctype html>\n"));
        std::size_t links = 0;
        // Seven is the length of the searched text, so the anchor runs from there to the next
        // quote.
        for (std::size_t at = html.find("href=\"#"); at != std::string::npos;
             at = html.find("href=\"#", at + 1)) {
            const std::size_t end = html.find('"', at + 7);
            const std::string anchor = html.substr(at + 7, end - at - 7);
            // The closing quote is part of the search, or page-1 would also be satisfied by a
            // section page-10.
            EXPECT_NE(html.find("<section id=\"" + anchor + "\""), std::string::npos) << anchor;
            ++links;
        }
        // Without this the loop could pass by finding no links at all.
        EXPECT_GE(links, 1u);
        for (std::size_t at = html.find("src=\"data:"); at != std::string::npos;
             at = html.find("src=\"data:", at + 1)) {
            const std::size_t comma = html.find(',', at);
            // Ten is the length of the searched text; the type lies between it and the semicolon,
            // as image/png does in data:image/png;base64.
            const std::string mime = html.substr(at + 10, html.find(';', at) - at - 10);
            EXPECT_TRUE(mime.starts_with("image/")) << mime;
            EXPECT_NE(html.substr(comma + 1, 4), "\">\n");
        }
    }
}
