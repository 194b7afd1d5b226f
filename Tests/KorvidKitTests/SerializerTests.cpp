/*
 * Checks how a parsed Node tree is rendered as a text tree, Markdown, HTML and JSON, and how image
 * bytes are recognised by their signature. Small hand-built trees go through the Serializer
 * functions, and the results are compared with literal text, an expected file or one another. The
 * trees combine empty and unset optional fields, last and non-last children, and nesting deeper
 * than HTML has headings, since the output changes at those points.
 */
#include "KorvidKit/Serializer.h"

#include "KorvidKit/ImageMime.h"
#include "Platform/FileSystem.h"

#include <gtest/gtest.h>

using namespace KorvidKit;

using Bytes = std::vector<std::uint8_t>;

namespace {

// A root with described and raw fields, a non-last child with a grandchild, and a last child.
Node sampleTree()
{
    // Field "a" has an empty raw value and "c" an empty description. The two are treated
    // differently: an empty raw value still prints its brackets, while an empty description prints
    // nothing.
    return Node {
        .name = "root",
        .offset = 0,
        .length = 10,
        .description = "top",
        .fields
        = { { .name = "a", .value = "1", .raw = "" }, { .name = "b", .value = "x", .description = "about b" },
            { .name = "c", .value = "y", .description = "" } },
        .children = { Node { .name = "first",
                          .offset = 0,
                          .length = 4,
                          .description = "",
                          .fields = { { .name = "f", .value = "v" } },
                          .children = { Node { .name = "deep",
                              .offset = 1,
                              .length = 1,
                              .fields = { { .name = "g", .value = "w" } } } } },
            Node { .name = "last",
                .offset = 4,
                .length = 6,
                .description = "tail",
                .fields = { { .name = "h", .value = "z", .raw = "7a" } },
                .children = { Node { .name = "leaf", .offset = 5, .length = 1 } } } },
    };
}

// A chain of nodes `depth` levels below the root.
Node chain(int depth)
{
    // Built from the deepest node outwards: chain(2) makes "level 2", wraps it in "level 1" and
    // then in "level 0". chain(0) skips the loop and returns a single node.
    Node node { .name = "level " + std::to_string(depth) };
    for (int level = depth - 1; level >= 0; --level)
        node = Node { .name = "level " + std::to_string(level), .children = { std::move(node) } };
    return node;
}

// The eight bytes that open every PNG file are enough for the data to count as an image, so no
// test needs a real picture.
const Bytes pngSignature { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

} // namespace

TEST(Serializer, TreeDrawsConnectorsAndFieldLines)
{
    // A non-last child passes a vertical bar down to its subtree, and a last child passes blanks,
    // so "deep" is drawn behind a bar and "leaf" is not. The root has no connector.
    EXPECT_EQ(Serializer::tree(sampleTree()),
        "root  @0 +10\n"
        "  (top)\n"
        "• a: 1 []\n"
        "• b: x  — about b\n"
        "• c: y\n"
        "├─ first  @0 +4\n"
        "│  • f: v\n"
        "│  └─ deep  @1 +1\n"
        "│     • g: w\n"
        "└─ last  @4 +6\n"
        "     (tail)\n"
        "   • h: z [7a]\n"
        "   └─ leaf  @5 +1\n");
    // A negative length is printed as it stands, giving "+-1".
    EXPECT_EQ(Serializer::tree(Node {
                  .name = "solo", .offset = 3, .length = -1, .fields = { { .name = "k", .value = "v" } } }),
        "solo  @3 +-1\n• k: v\n");
}

TEST(Serializer, MarkdownHeadsEachNodeAndTablesItsFields)
{
    // Only nodes below the root show offset and length in their heading. A raw value follows the
    // field's value in backticks, so the empty one of "a" leaves two backticks, and "leaf", which
    // has no fields, gets no table.
    EXPECT_EQ(Serializer::markdown(sampleTree()),
        "# root\n\n"
        "> top\n\n"
        "| Field | Value | Description |\n|---|---|---|\n"
        "| a | 1 `` |  |\n"
        "| b | x | about b |\n"
        "| c | y |  |\n\n"
        "## first  ·  `@0` `+4`\n\n"
        "| Field | Value | Description |\n|---|---|---|\n"
        "| f | v |  |\n\n"
        "### deep  ·  `@1` `+1`\n\n"
        "| Field | Value | Description |\n|---|---|---|\n"
        "| g | w |  |\n\n"
        "## last  ·  `@4` `+6`\n\n"
        "> tail\n\n"
        "| Field | Value | Description |\n|---|---|---|\n"
        "| h | z `7a` |  |\n\n"
        "### leaf  ·  `@5` `+1`\n\n");

    // A bare pipe or line break would end a table cell or row early, so pipes are escaped and line
    // breaks become spaces. The one ending "x|y" is followed by the cell's own padding, hence two
    // spaces.
    const Node cells { .name = "r",
        .description = "",
        .fields = { { .name = "a|b", .value = "1\n2", .description = "x|y\n" } } };
    EXPECT_EQ(Serializer::markdown(cells),
        "# r\n\n| Field | Value | Description |\n|---|---|---|\n| a\\|b | 1 2 | x\\|y  |\n\n");

    // A node at level n gets n + 1 hashes up to the six that Markdown allows: level 5 is the first
    // to reach six, and level 9 stays there.
    const std::string deep = Serializer::markdown(chain(9));
    EXPECT_NE(deep.find("\n###### level 9  ·"), std::string::npos);
    EXPECT_EQ(deep.find("#######"), std::string::npos);
}

TEST(Serializer, HtmlPageEmbedsImagesAndEscapesText)
{
    // The tree puts the characters HTML must escape into names, values and descriptions, and pairs
    // an image field with "blob", whose ten zero bytes match no image signature.
    const Node root {
        .name = "a<b & \"c\"",
        .type = "x",
        .description = "",
        .fields = { { .name = "img",
                        .value = "ignored",
                        .description = "ignored",
                        .raw = "ff",
                        .data = pngSignature },
            { .name = "blob", .value = "10 bytes", .data = Bytes(10, 0) },
            { .name = "k'", .value = "v<", .description = "d&" } },
        .children = { Node { .name = "child",
            .description = "about",
            .fields = { { .name = "n", .value = "1" } },
            .children = { Node { .name = "grand", .description = "" } } } },
    };
    EXPECT_EQ(
        Serializer::html(root), Platform::readFileText(KORVIDKIT_TEST_DATA "/generic-page.html.expected"));

    // HTML has no heading below h6, so deeper levels stay at h6, as in Markdown.
    const std::string deep = Serializer::html(chain(9));
    EXPECT_NE(deep.find("<h6>level 9</h6>"), std::string::npos);
    EXPECT_EQ(deep.find("<h7>"), std::string::npos);
    // Without a description the page has no description paragraph.
    EXPECT_EQ(deep.find("class=\"desc\""), std::string::npos);
}

TEST(Serializer, HtmlNoteCountsEmbeddedImages)
{
    // Cuts the note out of the page, from its opening tag to the end of the line, so the note must
    // stay on one line. Without the tag, substr would throw and the test would fail.
    const auto note = [](std::size_t images) {
        Node root { .name = "r" };
        for (std::size_t i = 0; i < images; ++i)
            root.fields.push_back({ .name = "image", .value = "", .data = pngSignature });
        const std::string page = Serializer::html(root);
        const std::size_t start = page.find("<p class=\"note\">");
        return page.substr(start, page.find('\n', start) - start);
    };
    // Zero, one and two images cover the three wordings: none found, singular and plural.
    EXPECT_EQ(note(0),
        "<p class=\"note\">No embedded images were found (image extraction is not supported for this "
        "format, or this file has none).</p>");
    EXPECT_EQ(note(1), "<p class=\"note\">Extracted 1 embedded image.</p>");
    EXPECT_EQ(note(2), "<p class=\"note\">Extracted 2 embedded images.</p>");
}

TEST(Serializer, OneNoteContentTreesGetTheirOwnPage)
{
    // The type alone selects this page, and it is compared exactly: the differently cased type
    // below falls back to the generic page with its "extracted content" title.
    const Node content {
        .name = "Section", .type = "onenote-content", .children = { Node { .name = "Page <1>" } }
    };
    EXPECT_EQ(Serializer::html(content), Serializer::htmlOneNote(content));
    EXPECT_EQ(Serializer::html(content).find("extracted content"), std::string::npos);

    Node other = content;
    other.type = "OneNote-Content";
    EXPECT_NE(Serializer::html(other).find("Section — extracted content"), std::string::npos);
}

TEST(Serializer, RenderDispatchesOnTheOutputFormat)
{
    const Node root = sampleTree();
    EXPECT_EQ(Serializer::render(root, OutputFormat::tree), Serializer::tree(root));
    EXPECT_EQ(Serializer::render(root, OutputFormat::json), encodeJson(root));
    EXPECT_EQ(Serializer::render(root, OutputFormat::markdown), Serializer::markdown(root));
    EXPECT_EQ(Serializer::render(root, OutputFormat::html), Serializer::html(root));

    // The names are collected in the order of allOutputFormats, so reordering that list fails the
    // comparison below, even though each name still converts back to its format.
    std::vector<std::string_view> names;
    for (const OutputFormat format : allOutputFormats) {
        names.push_back(rawValue(format));
        EXPECT_EQ(outputFormatFromRawValue(rawValue(format)), format);
    }
    EXPECT_EQ(names, (std::vector<std::string_view> { "tree", "json", "markdown", "html" }));
    EXPECT_EQ(outputFormatFromRawValue("Tree"), std::nullopt);
}

TEST(ImageMime, SniffsImageSignatures)
{
    struct Case {
        Bytes bytes;
        std::optional<std::string> mime;
    };
    // Several signatures are paired with a copy one byte short, which must not be recognised. RIFF
    // is a container shared with other formats, so WebP also needs "WEBP" at byte 8: the WAVE
    // entry begins the same way and is refused.
    const Case cases[] = {
        { pngSignature, "image/png" },
        { Bytes(pngSignature.begin(), pngSignature.end() - 1), std::nullopt },
        { { 0xFF, 0xD8, 0xFF }, "image/jpeg" },
        { { 0xFF, 0xD8 }, std::nullopt },
        { { 'G', 'I', 'F', '8', '9', 'a' }, "image/gif" },
        { { 'G', 'I', 'F', '8', '9' }, std::nullopt },
        { { 'B', 'M' }, "image/bmp" },
        { { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P' }, "image/webp" },
        { { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E' }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const Case& c : cases) {
        // The cases have no names, so the bytes themselves identify a failing one.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(sniffImageMime(c.bytes), c.mime);
    }
}
