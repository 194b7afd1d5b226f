#include "KorvidKit/Indexing/OneNoteContentIndex.h"
#include "KorvidKit/Korvid.h"
#include "Platform/FileSystem.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

using namespace KorvidKit;

namespace {

Node page(std::string name, std::vector<FieldValue> fields, std::vector<Node> children = {})
{
    return { std::move(name), "Page", 0, 0, "OneNote page", std::move(fields), std::move(children) };
}

Node para(std::string text, std::string html)
{
    return { "para", "Para", 0, 0, std::nullopt, { { "text", std::move(text) }, { "html", std::move(html) } },
        {} };
}

Node image(std::vector<std::uint8_t> bytes, std::string type = "Image")
{
    return { "image", std::move(type), 0, 0, std::nullopt,
        { { "image", "", std::nullopt, std::nullopt, ByteBuffer(std::move(bytes)) } }, {} };
}

Node root(std::vector<Node> children)
{
    return { "Section", "onenote-content", 0, 0, std::nullopt, {}, std::move(children) };
}

std::string sha256OfText(std::string_view text)
{
    return OneNoteContentIndex::sha256Hex(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// What the sha256sum program says of a file.
std::string sha256sum(const std::string& path)
{
    std::string command = "sha256sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::array<char, 65> digest {};
    if (pipe) {
        if (std::fread(digest.data(), 1, 64, pipe) != 64)
            digest.fill(0);
        pclose(pipe);
    }
    return std::string(digest.data());
}

} // namespace

TEST(OneNoteContentIndex, NumbersPagesAndHashesTheirText)
{
    EXPECT_TRUE(OneNoteContentIndex::pages(root({})).empty());
    EXPECT_TRUE(OneNoteContentIndex::documents(root({}), { "a" }).empty());
    const Node tree = root(
        { page("A", { { "date", "today" }, { "guid", "G" }, { "page_level", "1" }, { "taxonomy_path", "A" } },
              { para("one", "one"), para("", ""),
                  { "item", "ListItem", 0, 0, std::nullopt, { { "html", "x" }, { "text", "two" } },
                      { para("three", "") } } }),
            { "Embedded images (0)", "Images", 0, 0, std::nullopt, {}, {} },
            page("B", { { "page_level", "2" }, { "parent", "A" }, { "taxonomy_path", "A / B" } }),
            page("A", {}, { para("one\ntwo\nthree", "") }) });
    const std::vector<OneNoteIndexedPage> pages = OneNoteContentIndex::pages(tree);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1].ordinal, 1);
    EXPECT_EQ(pages[2].anchor, "page-2");
    EXPECT_EQ(pages[0].plainText, "one\ntwo\nthree");
    EXPECT_EQ(pages[0].dateText, "today");
    EXPECT_EQ(pages[0].pageGuid, "G");
    EXPECT_EQ(pages[1].parentTitle, "A");
    EXPECT_EQ(pages[1].pageLevel, 2);
    EXPECT_EQ(pages[2].taxonomyPath, "A");
    EXPECT_EQ(pages[0].contentHash, pages[2].contentHash);
    EXPECT_EQ(pages[1].contentHash, sha256OfText(std::string("B") + '\0'));
    EXPECT_EQ(sha256OfText("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const std::vector<IndexedTextDocument> documents
        = OneNoteContentIndex::documents(tree, { "Notebook", "Sec" });
    EXPECT_EQ(documents[1].taxonomyPath, "Notebook / Sec / A / B");
    EXPECT_EQ(documents[1].documentKind, "onenotePage");
    EXPECT_EQ(OneNoteContentIndex::documents(tree, {})[1].taxonomyPath, "A / B");
}

TEST(OneNoteContentIndex, CollectsImagesAsAssetsNamedByDigest)
{
    const std::vector<std::uint8_t> jpeg { 0xFF, 0xD8, 0xFF, 0xE0 };
    const ByteBuffer shared(std::vector<std::uint8_t> { 0xFF, 0xD8, 0xFF, 0xE0, 'x', 'y' });
    Node viewed = image({});
    viewed.fields[0].data = shared.slice(0, 4);
    const Node tree = root({ page("P", {},
        { image(jpeg), image({ '?', '?' }), image({ 1 }, "Para"),
            { "image", "Image", 0, 0, std::nullopt, { { "image", "none" } }, {} }, viewed }) });
    const std::vector<OneNoteIndexedAsset> assets = OneNoteContentIndex::pages(tree).at(0).assets;
    ASSERT_EQ(assets.size(), 3u);
    EXPECT_EQ(assets[0].mimeType, "image/jpeg");
    EXPECT_EQ(assets[0].filename, assets[0].sha256 + ".jpg");
    EXPECT_EQ(assets[0].byteSize, 4);
    EXPECT_EQ(assets[1].mimeType, "application/octet-stream");
    EXPECT_TRUE(assets[1].filename.ends_with(".bin"));
    EXPECT_EQ(assets[2], assets[0]);
    EXPECT_EQ(assets[2].data.data(), shared.data()); // a view, not a copy
}

TEST(OneNoteContentIndex, ParsesAnchorsAsWritten)
{
    struct Case {
        std::string html;
        std::vector<OneNoteIndexedLink> links;
    };
    const Case cases[] = {
        { "<a href=\"T\">text &amp; <b>x</b></a>", { { "T", "text &amp; <b>x</b>" } } },
        { "<a href='T'>x</a> <A href=\"U\">y</A>", {} },
        { "<a href=\"T\">no end <a href=\"U\">u</a>", { { "T", "no end <a href=\"U\">u" } } },
        { "<a href=\"T\" <a href=\"U\">u</a>", { { "T", "u" } } },
        { "<a class=\"c\" href=\"T\">t</a>", { { "T", "t" } } },
        { "<a href=\"T\">t", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(OneNoteContentIndex::parseAnchors(c.html), c.links);
    }
    const Node tree
        = root({ page("P", {},
                     { para("", "<a href=\"T\">a</a><a href=\"T\">a</a>"), para("", "<a href=\"T\">b</a>") }),
            page("Q", {}, { para("", "<a href=\"T\">a</a>") }) });
    const std::vector<OneNoteIndexedPage> pages = OneNoteContentIndex::pages(tree);
    EXPECT_EQ(pages[0].links, (std::vector<OneNoteIndexedLink> { { "T", "a" }, { "T", "b" } }));
    EXPECT_EQ(pages[1].links.size(), 1u);
}

TEST(OneNoteContentIndex, RealSectionsNumberTheirPagesAsThePageDoes)
{
    for (const char* name : { "testOneNote.one", "testOneNote2016.one", "testOneNoteEmbeddedWordDoc.one" }) {
        SCOPED_TRACE(name);
        const std::string path = std::string(ZEPH_FIXTURES) + "/onenote/" + name;
        const Node tree = *Korvid::contentTree(Platform::readFileBytes(path), std::nullopt, std::nullopt);
        const std::string html = Korvid::render(path, OutputFormat::html);
        const std::vector<IndexedTextDocument> documents = OneNoteContentIndex::documents(tree, { "NB" });
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_EQ(documents[0].anchor, "page-0");
        EXPECT_NE(html.find("<section id=\"page-0\""), std::string::npos);
        EXPECT_EQ(documents[0].taxonomyPath, "NB / " + documents[0].title);
        const std::vector<std::uint8_t> file = Platform::readFileBytes(path);
        EXPECT_EQ(OneNoteContentIndex::sha256Hex(file), sha256sum(path));
    }
    const std::string path = std::string(ZEPH_FIXTURES) + "/onenote/testOneNote.one";
    const Node tree = *Korvid::contentTree(Platform::readFileBytes(path), std::nullopt, std::nullopt);
    const std::vector<OneNoteIndexedPage> pages = OneNoteContentIndex::pages(tree);
    ASSERT_EQ(pages.at(0).assets.size(), 3u);
    EXPECT_EQ(pages[0].title, "Note-ssn-test-mmmm");
    for (const OneNoteIndexedAsset& asset : pages[0].assets) {
        const std::string temporary = testing::TempDir() + "/asset-" + asset.filename;
        FILE* out = std::fopen(temporary.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(asset.data.data(), 1, asset.data.size(), out);
        std::fclose(out);
        EXPECT_EQ(asset.sha256, sha256sum(temporary));
        std::remove(temporary.c_str());
    }
}
