/*
 * Tests the OneNote content extractor on fixture files and on sections built byte by byte.
 * SectionBuilder makes well-formed sections from object spaces, while OneStoreWriter places single
 * chunks and references, so it can also express shared, circular or out-of-range ones. The bytes
 * go through extract, and the checks look at the page nodes, their fields and the list of images
 * that no page shows. Other tests cut or damage input and accept either a tree or a ParseError, or
 * hold the size of the tree to the work budget.
 */
#include "KorvidKit/ContentExtractor.h"
#include "KorvidKit/OneNote/OneNoteContentExtractor.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/Serializer.h"
#include "Platform/FileSystem.h"

#include "OneNoteTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using namespace OneNoteTesting;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

Node extract(const Bytes& bytes, std::optional<std::string_view> title = std::nullopt)
{
    return OneNoteContentExtractor::shared().extract(ByteBuffer(bytes), title);
}

Node extract(const SectionBuilder& builder)
{
    return extract(builder.build());
}

// Looks only at direct children, which leaves out the node that lists embedded images. The
// pointers refer into root, so root must outlive the returned list.
std::vector<const Node*> pages(const Node& root)
{
    std::vector<const Node*> found;
    for (const Node& child : root.children) {
        if (child.type == "Page")
            found.push_back(&child);
    }
    return found;
}

// The 8-byte PNG signature and four copies of the tag, 12 bytes in all. The tag tells the test
// images apart when their data is compared.
Bytes png(std::uint8_t tag)
{
    return { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, tag, tag, tag, tag };
}

constexpr const char* imageGuidA = "AAAAAAAA-0000-0000-0000-000000000001";
constexpr const char* imageGuidB = "AAAAAAAA-0000-0000-0000-000000000002";

// The bound that the work budget puts on a crafted file's tree.
std::size_t nodeBound(std::size_t fileSize)
{
    // Linear in the file size, plus a fixed floor so that small files are not starved. A tree that
    // grows faster than its file breaks this bound.
    return OneNote::WorkBudget::renderStepFactor * fileSize + OneNote::WorkBudget::renderStepFloor;
}

} // namespace

TEST(OneNoteContentExtractor, RecognisesSectionFilesAndIsFoundByName)
{
    OneStoreWriter writer;
    const Bytes header(writer.bytes().begin(), writer.bytes().begin() + 16);
    const OneNoteContentExtractor& extractor = OneNoteContentExtractor::shared();
    // The signature takes 16 bytes, so 15 correct ones must be turned down without reading
    // further.
    EXPECT_FALSE(extractor.matches(std::span(header).first(15)));
    EXPECT_TRUE(extractor.matches(header));
    // A section without object spaces is valid: it gives a bare root that spans the whole file,
    // not an error.
    const Bytes empty = SectionBuilder().build();
    const Node bare = extract(empty);
    EXPECT_TRUE(bare.children.empty());
    EXPECT_EQ(bare.length, static_cast<std::int64_t>(empty.size()));
    EXPECT_EQ(ContentExtractors::named("ONENOTE"), &extractor);
    EXPECT_EQ(ContentExtractors::named("pdf"), nullptr);
    // White space around the title is trimmed, and a title with nothing else in it counts as
    // missing.
    EXPECT_EQ(extract(empty, "  word \n").name, "word");
    EXPECT_EQ(extract(empty, " \n").name, "OneNote section");
    EXPECT_EQ(extract(empty).name, "OneNote section");
}

// Fault: these used to give a section of no pages, which the indexer counted as indexed.
TEST(OneNoteContentExtractor, FilesTheReaderCannotStartOnAreRefused)
{
    const Bytes real
        = Platform::readFileBytes(std::filesystem::path(ZEPH_FIXTURES) / "onenote" / "testOneNote.one");
    // The intact fixture has 30288 bytes, the length the messages quote even for a cut file. The
    // cases take prefixes of it, for example 30288 / 3 = 10096.
    const auto cut = [&](std::size_t size) {
        return Bytes(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // Written by OneNote for the web: no root list or length in the header, data elements instead.
    const Bytes web = Platform::readFileBytes(
        std::filesystem::path(ZEPH_FIXTURES) / "onenote" / "testOneNoteFromOffice365.one");
    const auto cutWeb = [&](std::size_t size) {
        return Bytes(web.begin(), web.begin() + static_cast<std::ptrdiff_t>(size));
    };
    Bytes noise(4096);
    // A fixed seed makes the noise the same on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, and the byte comes from bits 16 to 23 because the low bits
    // of such a generator repeat quickly.
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : noise) {
        state = state * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    OneStoreWriter farRoot;
    // The root reference points 1 MiB into a file that is far smaller, so the header is complete
    // but its root list cannot be read.
    farRoot.setRoot({ 1 << 20, 64 });
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // The message depends on how far the reader gets: first the signature, then the root list,
    // then the length. With 16 bytes the root list is already missing, while 200 bytes are enough
    // to know the full length and report the cut. The web section has no such length, and its cuts
    // show up as data elements that end early.
    const Case cases[] = {
        { "empty", {}, "parse error at byte 0: not a OneNote section (missing section file-type GUID)" },
        { "noise", noise, "parse error at byte 0: not a OneNote section (missing section file-type GUID)" },
        { "header only", cut(16), "parse error at byte 172: OneNote section without a root file node list" },
        { "root past the end", farRoot.finish(),
            "parse error at byte 172: OneNote section without a root file node list" },
        { "cut in the header", cut(200),
            "parse error at byte 200: OneNote section cut short (200 of 30288 bytes)" },
        { "cut to a third", cut(real.size() / 3),
            "parse error at byte 10096: OneNote section cut short (10096 of 30288 bytes)" },
        { "one byte short", cut(real.size() - 1),
            "parse error at byte 30287: OneNote section cut short (30287 of 30288 bytes)" },
        { "web section in its header", cutWeb(80),
            "parse error at byte 80: OneNote section cut short (80 bytes, its data elements end early)" },
        { "web section cut in half", cutWeb(web.size() / 2),
            "parse error at byte 14693: OneNote section cut short (14693 bytes, its data elements end "
            "early)" },
        { "web section before its closing mark", cutWeb(21958),
            "parse error at byte 21958: OneNote section cut short (21958 bytes, its data elements end "
            "early)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT([&] { extract(c.bytes); }, ThrowsMessage<ParseError>(StrEq(c.message)));
    }
    // The whole files must still be read, or an extractor that refused everything would pass the
    // cases above.
    EXPECT_FALSE(pages(extract(real)).empty());
    EXPECT_EQ(pages(extract(web)).size(), 2u);
    EXPECT_EQ(pages(extract(cutWeb(21960))).size(), 2u); // the padding after the closing mark holds nothing
    for (std::size_t size = 0; size < web.size(); size += 97) {
        // Only ParseError is expected from a cut file. Another exception would leave the test body
        // and fail it, and the tree itself is not checked.
        try {
            extract(cutWeb(size));
        } catch (const ParseError&) {
        }
    }
}

TEST(OneNoteContentExtractor, BuildsPagesWithTitleDateAndLevel)
{
    SectionBuilder builder;
    SectionBuilder::Space space = pageSpace({ 3 }, { element(3, { 4 }), paragraph(4, u"Body text") });
    // Hangs three title paragraphs on the object that pageSpace puts first: the title, the date
    // and the time. They use a property of their own, apart from the page's body.
    space.objects[0].properties.objectIds(Ids::structureElementChildNodes, { 5, 6, 7 });
    space.objects.push_back(paragraph(5, u"My title"));
    space.objects.push_back(paragraph(6, u"Monday, March 4, 2024"));
    space.objects.push_back(paragraph(7, u"9:05 AM"));
    // The stored level 7 has to come out as 3, so the raw value is not simply passed on.
    space.objects.push_back({ 8, Ids::pageMetaData, PropertySet().fixed(Ids::pageLevel, 7) });
    builder.addSpace(space);
    const Node root = extract(builder);
    ASSERT_EQ(pages(root).size(), 1u);
    const Node& page = *pages(root)[0];
    EXPECT_EQ(page.name, "My title");
    // The date and time paragraphs are joined by four spaces, the same form that dates made from
    // timestamps take.
    EXPECT_EQ(field(page, "date"), "Monday, March 4, 2024    9:05 AM");
    EXPECT_EQ(field(page, "guid"), pageGuid);
    EXPECT_EQ(field(page, "page_level"), "3");
    // Only the body remains as a child: the title paragraphs must not be repeated in the page.
    ASSERT_EQ(page.children.size(), 1u);
    EXPECT_EQ(field(page.children[0], "text"), "Body text");
}

TEST(OneNoteContentExtractor, TakesTheDateFromTimestampsWhenTheTitleHasNone)
{
    struct Case {
        std::uint64_t time32;
        std::uint64_t filetime;
        std::string date;
    };
    // 2024-03-04 09:05 UTC: Time32 counts from 1980, FILETIME in 100 ns from 1601.
    const Case cases[] = {
        { 1709543100 - 315532800, 0, "Monday, March 4, 2024    9:05 AM" },
        { 0, (1709543100ull + 11644473600ull) * 10'000'000ull, "Monday, March 4, 2024    9:05 AM" },
        { 0, 0, "<none>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        SectionBuilder builder;
        SectionBuilder::Space space = pageSpace({ 3 }, { element(3, { 4 }), paragraph(4, u"Body") });
        // The title comes from the cached string, so no title paragraphs exist that could supply a
        // date. A zero timestamp counts as absent: with time32 at 0 the FILETIME is used, and with
        // both at 0 there is no date, rather than one in 1980 or 1601.
        space.objects.push_back({ 9, Ids::pageMetaData,
            PropertySet()
                .text(Ids::cachedTitleString, u"Title")
                .fixed(Ids::creationTimeStamp, c.time32)
                .fixed(Ids::topologyCreationTimeStamp, c.filetime) });
        builder.addSpace(space);
        EXPECT_EQ(field(*pages(extract(builder))[0], "date"), c.date);
    }
}

TEST(OneNoteContentExtractor, PlacesImagesAndListsTheRest)
{
    SectionBuilder builder;
    builder.addFile(imageGuidA, png(1));
    builder.addFile(imageGuidB, png(2));
    // Image 4 names object 20 as its container, and fileData ties object 20 to the first GUID. The
    // second file is never referenced. Paragraph 10 is in the space but not below element 3, so
    // the page has the image as its only child.
    SectionBuilder::Space space = pageSpace({ 3 }, { element(3, { 4 }), paragraph(10, u"x") });
    space.objects.push_back({ 4, Ids::image, PropertySet().objectId(Ids::pictureContainer, 20) });
    space.fileData.push_back({ 20, imageGuidA });
    builder.addSpace(space);
    const Node root = extract(builder);
    ASSERT_EQ(root.children.size(), 2u);
    ASSERT_EQ(root.children[0].children.size(), 1u);
    EXPECT_EQ(root.children[0].children[0].type, "Image");
    EXPECT_EQ(field(root.children[0].children[0], "image"), "12 bytes (image/png)");
    const Node& images = root.children[1];
    // The count covers only images that no page shows, which leaves the second one here. The tag
    // in its data proves which one it is.
    EXPECT_EQ(images.name, "Embedded images (1)");
    EXPECT_EQ(images.fields.at(0).data, ByteBuffer(png(2)));
}

TEST(OneNoteContentExtractor, FallsBackToParagraphsAndNotes)
{
    SectionBuilder withTexts;
    // The space has paragraphs but no page object or outline to reach them from. They are still
    // gathered into one untitled page instead of being lost.
    withTexts.addSpace({ pageGuid, { paragraph(3, u"one"), paragraph(4, u"two") }, {} });
    const Node root = extract(withTexts);
    ASSERT_EQ(pages(root).size(), 1u);
    EXPECT_EQ(pages(root)[0]->name, "Untitled page");
    EXPECT_EQ(pages(root)[0]->children.size(), 2u);

    SectionBuilder nothing;
    // An outline without children or text gives no page, and the root then says so in a note.
    nothing.addSpace({ pageGuid, { { 3, Ids::outline, PropertySet() } }, {} });
    const Node empty = extract(nothing);
    EXPECT_TRUE(empty.children.empty());
    EXPECT_EQ(field(empty, "note"), "No pages were recovered from the object-space tree.");
}

// Fault: a section's own object space, with no page object but the first page's cached title,
// used to become a page of its own and shift every anchor by one.
TEST(OneNoteContentExtractor, TheSectionsOwnObjectSpaceIsNoPage)
{
    SectionBuilder builder;
    // This space holds nothing but metadata, with the same cached title as the real page. Taken
    // for a page it would come first, and the real page would move from page-0 to page-1.
    builder.addSpace({ "99999999-0000-0000-0000-000000000000",
        { { 1, Ids::pageMetaData, PropertySet().text(Ids::cachedTitleString, u"First") } }, {} });
    SectionBuilder::Space page = pageSpace({ 3 }, { element(3, { 4 }), paragraph(4, u"Body") });
    page.objects.push_back({ 9, Ids::pageMetaData, PropertySet().text(Ids::cachedTitleString, u"First") });
    builder.addSpace(page);
    const Node root = extract(builder);
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, "First");
    // Checks the anchor as well as the count, since the numbering is what shifts. The page stores
    // no level and gets level 1.
    EXPECT_NE(Serializer::htmlOneNote(root).find(
                  "<section id=\"page-0\" class=\"page\" data-level=\"1\">\n<h1 class=\"title\">First</h1>"),
        std::string::npos);
}

// Fault: counts of up to 2^32 values that read no bytes of the set are computed at once.
TEST(OneNoteContentExtractor, HugeCountsOfEmptyValuesAreComputedAtOnce)
{
    // Three values of four bytes each, which the second node uses as a complete array of 3.
    Bytes fourBytes;
    putU32(fourBytes, 1);
    putU32(fourBytes, 2);
    putU32(fourBytes, 3);
    SectionBuilder builder;
    // In the first node the huge arrays before the text take no bytes, so the text after them is
    // still found, and the one behind the text cannot undo it. In the second node 0xFFFFFFFF
    // four-byte values would need about 16 GiB, so the set ends there and its text is never
    // reached. One paragraph is left.
    builder.addSpace({ pageGuid,
        { { 3, Ids::richTextNode,
              PropertySet()
                  .array(propertyId(0x10, 1), 0xFFFFFFFF, propertyId(0x1, 2), {})
                  .array(propertyId(0x10, 3), 0xFFFFFFFF, propertyId(0x8, 4), {})
                  .text(Ids::richText, u"still read")
                  .array(propertyId(0x10, 5), 0xFFFFFFFF, propertyId(0x11, 6), {}) },
            { 4, Ids::richTextNode,
                PropertySet()
                    .array(propertyId(0x10, 7), 3, propertyId(0x5, 8), fourBytes)
                    .array(propertyId(0x10, 9), 0xFFFFFFFF, propertyId(0x5, 10), {})
                    .text(Ids::richText, u"past the end") } },
        {} });
    const Node root = extract(builder);
    ASSERT_EQ(pages(root).size(), 1u);
    ASSERT_EQ(pages(root)[0]->children.size(), 1u);
    EXPECT_EQ(field(pages(root)[0]->children[0], "text"), "still read");
}

// Fault: nested values recursed once per two bytes; past the depth cap the set ends there.
TEST(OneNoteContentExtractor, DeepNestingEndsThePropertySet)
{
    for (const int depth : { 10, 200'000 }) {
        SCOPED_TRACE(depth);
        // Each level adds 6 bytes, a count of 1 and the id of the nested property, and the final
        // count of 0 closes the innermost set. A depth of 200,000 thus takes only about 1.2 MB.
        Bytes chain;
        for (int i = 0; i < depth; ++i) {
            putU16(chain, 1);
            putU32(chain, propertyId(0x11, 1));
        }
        putU16(chain, 0);
        SectionBuilder builder;
        builder.addSpace({ pageGuid,
            { { 3, Ids::richTextNode,
                  PropertySet().raw(propertyId(0x11, 1), chain).text(Ids::richText, u"after") },
                paragraph(4, u"other") },
            {} });
        const Node root = extract(builder);
        ASSERT_EQ(pages(root).size(), 1u);
        // At depth 10 the text behind the chain is read, giving two paragraphs. Past the cap that
        // text is lost with the rest of its set, but the other object on the page is unaffected.
        EXPECT_EQ(pages(root)[0]->children.size(), depth == 10 ? 2u : 1u);
    }
}

// Faults: OIDs streams read eagerly, and work without a bound on the file's size: thousands of
// declarations share one property set and many object spaces share one list.
TEST(OneNoteContentExtractor, SharedListsAndPropertySetsStayWithinTheBudget)
{
    OneStoreWriter writer;
    PropertySet shared;
    // 2000 UTF-16 units make 4000 bytes of text, the figure the page bound below divides by.
    shared.text(Ids::richText, std::u16string(2000, u'x'));
    const ChunkRef blob = writer.append(shared.build());
    // The set claims 0xFFFFFF object ids, far more than the file holds, so reading them all up
    // front would be costly for each declaration that shares it.
    const ChunkRef hugeOids = writer.append(PropertySet().withStoredOidCount(0xFFFFFF).build());
    std::vector<Bytes> declarations;
    // Odd ids share the text set and even ids the one with the huge count, 1000 declarations of
    // each.
    for (std::uint32_t oid = 1; oid <= 2000; ++oid)
        declarations.push_back(
            OneStoreWriter::declarationNode(0x0A4, oid % 2 ? blob : hugeOids, oid, Ids::richTextNode));
    const ChunkRef group = writer.appendFragment(declarations, {}, true);
    const ChunkRef revisions = writer.appendFragment({ OneStoreWriter::refNode(0x0B0, group) }, {}, true);
    const ChunkRef manifest = writer.appendFragment({ OneStoreWriter::refNode(0x010, revisions) }, {}, true);
    // All 2000 spaces lead to the same manifest, and through it to the same 2000 declarations.
    // Without a limit the text alone would be parsed 2000 × 1000 times at 4000 bytes, 8 GB from a
    // small file.
    std::vector<Bytes> spaces(2000, OneStoreWriter::objectSpaceNode(manifest, pageGuid));
    writer.setRoot(writer.appendFragment(spaces));
    const Bytes file = writer.finish();
    const Node root = extract(file);
    // Running out of budget must cut the result short, not empty it.
    EXPECT_FALSE(root.children.empty());
    EXPECT_LE(countNodes(root), nodeBound(file.size()));
    // The property bytes parsed bound the pages: each page parses the shared set 1000 times.
    EXPECT_LE(pages(root).size(),
        (OneNote::WorkBudget::propertyByteFactor * file.size() + OneNote::WorkBudget::propertyByteFloor)
            / (1000 * 4000));
}

// Fault: each table cell rendered with a fresh visited set, so a chain of two-cell tables
// rendered 2^n times and a table reached from its own cell recursed.
TEST(OneNoteContentExtractor, TablesStayWithinTheBudget)
{
    constexpr std::uint32_t tables = 60;
    std::vector<SectionBuilder::Object> objects { element(3, { 100 }) };
    // Each table takes three ids: table, row and cell. The first uses 100 to 102 and the last 277
    // to 279, clear of element 3 and paragraph 4. The last cell leads to the paragraph instead of
    // another table.
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::uint32_t table = 100 + 3 * i;
        const std::uint32_t next = i + 1 < tables ? table + 3 : 4;
        objects.push_back(
            { table, Ids::table, PropertySet().objectIds(Ids::elementChildNodes, { table + 1 }) });
        // The row lists the same cell twice, which doubles the work at each level: 60 tables would
        // render the leaf 2^60 times.
        objects.push_back({ table + 1, Ids::tableRow,
            PropertySet().objectIds(Ids::elementChildNodes, { table + 2, table + 2 }) });
        // Besides the next table, each cell points back to table 100, so the chain is also a
        // cycle.
        objects.push_back(
            { table + 2, Ids::tableCell, PropertySet().objectIds(Ids::contentChildNodes, { next, 100 }) });
    }
    objects.push_back(paragraph(4, u"leaf"));
    SectionBuilder builder;
    builder.addSpace(pageSpace({ 3 }, objects));
    const Bytes file = builder.build();
    const Node root = extract(file);
    ASSERT_EQ(pages(root).size(), 1u);
    EXPECT_EQ(pages(root)[0]->children.at(0).type, "Table");
    EXPECT_LE(countNodes(root), nodeBound(file.size()));
}

// Fault: offsets and lengths up to 2^64 - 1 used to overflow the bounds checks.
TEST(OneNoteContentExtractor, OffsetsNearTheTopOfTheRangeAreNoReferences)
{
    // The values sit where arithmetic goes wrong. Adding 16 to the first wraps to 15, the second
    // is negative when taken as signed, and the third plus 16 passes the signed maximum.
    for (const std::uint64_t stp : { 0xFFFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0x7FFFFFFFFFFFFFF0ull }) {
        SCOPED_TRACE(stp);
        OneStoreWriter writer;
        const ChunkRef next = { stp, 0xFFFFFFFF };
        // The first declaration has a sensible offset but a length of 2^64 - 1, and their sum
        // wraps to 63, which would look as if it fitted. The second has the far offset with a
        // small length.
        const ChunkRef group = writer.appendFragment(
            { OneStoreWriter::declarationNode(0x0A4, { 64, 0xFFFFFFFFFFFFFFFF }, 1, Ids::page, 0, 1),
                OneStoreWriter::declarationNode(0x0A4, { stp, 16 }, 2, Ids::page) },
            next);
        // A bad reference comes before the good one, so the reader meets both in the same list.
        const ChunkRef manifest = writer.appendFragment(
            { OneStoreWriter::refNode(0x010, { stp, 8 }), OneStoreWriter::refNode(0x010, group) });
        Bytes fileData { 0xE7, 0x16, 0xE3, 0xBD, 0x65, 0x26, 0x11, 0x45, 0xA4, 0xC4, 0x8D, 0x4D, 0x0B, 0x7A,
            0x9E, 0xAC };
        // The same value is placed in a block that nothing refers to, behind its 16 leading bytes,
        // to cover what the reader finds by scanning.
        putU64(fileData, stp);
        fileData.resize(64, 0);
        writer.append(fileData);
        writer.setRoot(writer.appendFragment(
            { OneStoreWriter::objectSpaceNode(manifest, pageGuid) }, { stp, 0xFFFFFFFF }));
        // The root list itself can be read and only what it leads to is out of range, so this must
        // return without throwing. When the root reference is the bad one, as below, the file is
        // refused.
        extract(writer.finish());
        OneStoreWriter farRoot;
        farRoot.setRoot({ stp, 0xFFFFFFFF });
        EXPECT_THROW(extract(farRoot.finish()), ParseError);
    }
}

// A writer that records no file length: each cut is read as far as it goes, or refused.
TEST(OneNoteContentExtractor, EveryCutOfASectionIsReadOrRefused)
{
    SectionBuilder builder;
    builder.addFile(imageGuidA, png(1));
    builder.addSpace(pageSpace({ 3 }, { element(3, { 4 }), paragraph(4, u"Body") }));
    const Bytes whole = builder.build();
    // Steps of 7 put the cuts at changing positions within fields and not only on aligned
    // boundaries. Just the intact file has its pages counted.
    for (std::size_t size = 0; size < whole.size(); size += 7) {
        try {
            extract(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)));
        } catch (const ParseError&) {
        }
    }
    EXPECT_EQ(pages(extract(whole)).size(), 1u);
}

// The data elements of a web section are read by lengths and counts of their own.
TEST(OneNoteContentExtractor, AWebSectionWithDamagedBytesIsReadOrRefused)
{
    const Bytes web = Platform::readFileBytes(
        std::filesystem::path(ZEPH_FIXTURES) / "onenote" / "testOneNoteFromOffice365.one");
    // Leaves the first 64 bytes alone, so the file is still recognised and the damage reaches the
    // deeper readers. It stops at 21960, since only padding follows. That gives 756 positions with
    // three values each, 2268 files.
    for (std::size_t at = 64; at < 21960; at += 29) {
        for (const int value : { 0x00, 0xFF, 0x80 }) {
            // A fresh copy for each value keeps the damage to a single byte.
            Bytes damaged = web;
            damaged[at] = static_cast<std::uint8_t>(value);
            try {
                extract(damaged);
            } catch (const ParseError&) {
            }
        }
    }
    EXPECT_EQ(pages(extract(web)).size(), 2u);
}

TEST(OneNoteContentExtractor, SharesImagesBetweenPagesAndListsStrayOnes)
{
    OneStoreWriter writer;
    writer.appendFileData(png(9)); // found by the byte scan alone
    SectionBuilder builder;
    builder.addFile(imageGuidA, png(1));
    builder.addFile(imageGuidB, png(2));
    // Both pages use the same object ids and the same image, and only the GUIDs of their spaces
    // differ.
    for (const char* guid :
        { "11111111-0000-0000-0000-000000000001", "11111111-0000-0000-0000-000000000002" }) {
        // Element 3 lists itself after the image, a cycle of one step. Paragraph 10 cannot be
        // reached from it, and its text must not turn up as the title either.
        SectionBuilder::Space space
            = pageSpace({ 3 }, { element(3, { 4, 3 }), paragraph(10, u"same title") }, guid);
        space.objects.push_back({ 4, Ids::image, PropertySet().objectId(Ids::pictureContainer, 20) });
        space.fileData.push_back({ 20, imageGuidA });
        builder.addSpace(space);
    }
    Bytes file = builder.build();
    const Bytes stray = writer.finish();
    // Skips the first 1024 bytes of the other writer's output and adds the rest behind the
    // finished section, where no reference leads to it.
    file.insert(file.end(), stray.begin() + 1024, stray.end());
    const Node root = extract(file);
    ASSERT_EQ(root.children.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(root.children[static_cast<std::size_t>(i)].name, "Untitled page");
        ASSERT_EQ(root.children[static_cast<std::size_t>(i)].children.size(),
            1u); // the self-reference renders once
        EXPECT_EQ(root.children[static_cast<std::size_t>(i)].children[0].type, "Image");
    }
    const Node& images = root.children[2];
    // The image both pages show is left out. The unreferenced file of the section comes first,
    // then the stray one behind it.
    EXPECT_EQ(images.name, "Embedded images (2)");
    EXPECT_EQ(images.fields.at(0).data, ByteBuffer(png(2)));
    EXPECT_EQ(images.fields.at(1).data, ByteBuffer(png(9)));
}
