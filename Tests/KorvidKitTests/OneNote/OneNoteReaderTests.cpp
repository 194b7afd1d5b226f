/*
 * Checks how a OneNote section is read from raw bytes, from single integers up to objects, their
 * properties and stored images. The input is built in memory: OneStoreWriter appends chunks one by
 * one and returns the location of each, while SectionBuilder puts together a whole section. A
 * Reader then opens the finished buffer and walks file node lists down to the object data. Because
 * a reference holds the location of its target, the tests append the targets first and the nodes
 * that point to them afterwards.
 */
#include "KorvidKit/ImageMime.h"
#include "KorvidKit/OneNote/OneNoteReader.h"

#include "OneStoreWriter.h"

#include <gtest/gtest.h>

using namespace KorvidKit;
using namespace KorvidKit::OneNote;
using namespace OneStoreTesting;

namespace {

Reader readerOf(const Bytes& bytes)
{
    return Reader(ByteBuffer(bytes));
}

// One object declared with the given property set, read back through a whole section walk.
ObjectData objectWith(const PropertySet& properties)
{
    SectionBuilder builder;
    builder.addSpace(
        { "11111111-2222-3333-4444-555555555555", { { 7, Ids::richTextNode, properties } }, {} });
    Reader reader = readerOf(builder.build());
    const Reader::Section section = reader.sectionWalk();
    // This helper returns a value, so it can't use the ASSERT macros, which need a void function.
    // A wrong count is reported here, and the at calls throw if the space or object 7 is absent.
    EXPECT_EQ(section.objectSpaces.size(), 1u);
    Reader::Objects objects = reader.objectSpaceWalk(section.objectSpaces.at(0).ref);
    EXPECT_EQ(objects.order.size(), 1u);
    return objects.objects.at(7);
}

} // namespace

TEST(OneNoteReader, SniffsImagesByMagicBytes)
{
    struct Case {
        Bytes bytes;
        std::optional<std::string> mime;
    };
    // The near misses pin the length each signature needs: seven of the eight PNG bytes, GIF8
    // without its version, and a RIFF header whose WEBP tag lacks the last letter all give no
    // type. The four zeros after RIFF are the size field, which is not part of the match.
    const Case cases[] = {
        { { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A }, "image/png" },
        { { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A }, std::nullopt },
        { { 0xFF, 0xD8, 0xFF }, "image/jpeg" },
        { { 'G', 'I', 'F', '8', '7', 'a' }, "image/gif" },
        { { 'G', 'I', 'F', '8' }, std::nullopt },
        { { 'B', 'M' }, "image/bmp" },
        { { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P' }, "image/webp" },
        { { 'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B' }, std::nullopt },
        { { '%', 'P', 'D', 'F' }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(sniffImageMime(c.bytes), c.mime);
    }
}

TEST(OneNoteReader, ReadsPastTheEndAsZeroAndFormatsGuids)
{
    // Only the last eight of the 24 bytes are set, to A0 through A7, so a 16-byte GUID read at
    // offset 16 has its second half beyond the buffer.
    Bytes bytes(24, 0);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[16 + i] = static_cast<std::uint8_t>(0xA0 + i);
    const Reader reader = readerOf(bytes);
    // The first three GUID groups are little-endian, so A0 A1 A2 A3 prints as A3A2A1A0. The eight
    // bytes past the end count as zero and fill the last two groups.
    EXPECT_EQ(reader.guidString(16), "A3A2A1A0-A5A4-A7A6-0000-000000000000");
    // Two of the four bytes exist, A6 and A7; the missing upper two read as zero.
    EXPECT_EQ(reader.u32(22), 0xA7A6u);
    EXPECT_EQ(reader.u64(-4), 0u);
    // The buffer holds nothing but ones, so the zero result can only come from the bounds handling
    // at the offset just past the end.
    EXPECT_EQ(readerOf(Bytes(172, 1)).u64(172), 0u);
    EXPECT_TRUE(readerOf(Bytes(15, 0xE7)).scanEmbeddedImages().empty());
}

TEST(OneNoteReader, DecodesTheFourReferenceFormats)
{
    struct Case {
        int stpFormat;
        int cbFormat;
        ChunkRef stored;
        std::optional<Ref> expected;
    };
    // The two formats choose separately how position and length are stored. Each case must give
    // back the reference it was written from, or nothing if position or length is zero or the
    // range leaves the file. In the last two cases the 64-bit sum wraps: 8 + 0xFFFFFFFFFFFFFFF8 is
    // 0 and 0xFFFFFFFFFFFFFFF0 + 0x20 is 0x10, so comparing the plain sum with the file size would
    // accept them.
    const Case cases[] = {
        { 0, 0, { 40, 24 }, Ref { 40, 24 } },
        { 1, 1, { 40, 24 }, Ref { 40, 24 } },
        { 2, 2, { 40, 24 }, Ref { 40, 24 } }, // stored as 5 and 3, times 8
        { 3, 3, { 40, 24 }, Ref { 40, 24 } },
        { 0, 0, { 40, 88 }, Ref { 40, 88 } }, // ends exactly at the end of the file
        { 0, 0, { 40, 89 }, std::nullopt },
        { 0, 0, { 0, 8 }, std::nullopt },
        { 0, 0, { 8, 0 }, std::nullopt },
        { 0, 1, { 8, 0xFFFFFFFFFFFFFFF8 }, std::nullopt },
        { 0, 0, { 0xFFFFFFFFFFFFFFF0, 0x20 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.stpFormat << "/" << c.cbFormat << " " << c.stored.stp << "+" << c.stored.cb);
        Bytes bytes = OneStoreWriter::refNode(0x090, c.stored, {}, c.stpFormat, c.cbFormat);
        // The node sits at offset 0 and the file is padded to 128 bytes, which sets the limit for
        // the cases: 40 + 88 just fits and 40 + 89 is one byte too long.
        bytes.resize(128, 0);
        const Reader reader = readerOf(bytes);
        EXPECT_EQ(reader.refAfterHeader(0), c.expected);
    }
    EXPECT_EQ(readerOf(OneStoreWriter::refNode(0x090, { 40, 24 }, {}, 2, 2)).refByteLen(0), 3);
}

TEST(OneNoteReader, WalksSelfLoopingFragments8192Times)
{
    OneStoreWriter writer;
    // The last argument makes the fragment name itself as its successor, so the list has no end of
    // its own.
    const ChunkRef loop = writer.appendFragment({ OneStoreWriter::node(0x001, {}) }, {}, true);
    Reader reader = readerOf(writer.finish());
    int visits = 0;
    reader.walkFileNodeList(loop.stp, loop.cb, [&](std::uint32_t, std::int64_t, std::int64_t) { ++visits; });
    // The fragment holds one node, so the number of visits equals the number of fragments walked
    // before the limit stops the loop.
    EXPECT_EQ(visits, 8192);
}

TEST(OneNoteReader, VisitsAtMost200000NodesOfAFragment)
{
    OneStoreWriter writer;
    // The second fragment is written first because the first one needs its location as successor.
    const ChunkRef second = writer.appendFragment({ OneStoreWriter::node(0x002, {}) });
    const std::vector<Bytes> nodes(200'001, OneStoreWriter::node(0x001, {}));
    const ChunkRef first = writer.appendFragment(nodes, second);
    Reader reader = readerOf(writer.finish());
    int ones = 0;
    int twos = 0;
    reader.walkFileNodeList(first.stp, first.cb,
        [&](std::uint32_t id, std::int64_t, std::int64_t) { ++(id == 1 ? ones : twos); });
    EXPECT_EQ(ones, 200'000);
    // The node limit ends the current fragment, not the whole walk: the successor is still visited
    // after node 200,001 has been dropped.
    EXPECT_EQ(twos, 1);
}

TEST(OneNoteReader, KeepsFirstDeclarationOrderAndLastData)
{
    OneStoreWriter writer;
    // Stores a property set with one text and returns the node that declares it under the given
    // object id. The property set has to be appended first, since the node refers to it.
    const auto declare = [&](std::uint32_t oid, std::u16string_view text) {
        return OneStoreWriter::declarationNode(
            0x0A4, writer.append(PropertySet().text(Ids::richText, text).build()), oid, Ids::richTextNode);
    };
    // Object 5 is declared in both groups. The chain is built from the bottom up: declarations,
    // groups, revisions, then the manifest that lists revision A before revision B.
    const ChunkRef groupA = writer.appendFragment({ declare(5, u"first"), declare(6, u"other") });
    const ChunkRef groupB = writer.appendFragment({ declare(5, u"second") });
    const ChunkRef revisionA = writer.appendFragment({ OneStoreWriter::refNode(0x0B0, groupA) });
    const ChunkRef revisionB = writer.appendFragment({ OneStoreWriter::refNode(0x0B0, groupB) });
    const ChunkRef manifest = writer.appendFragment(
        { OneStoreWriter::refNode(0x010, revisionA), OneStoreWriter::refNode(0x010, revisionB) });
    Reader reader = readerOf(writer.finish());
    const Reader::Objects objects = reader.objectSpaceWalk(
        { static_cast<std::int64_t>(manifest.stp), static_cast<std::int64_t>(manifest.cb) });
    // The second declaration of object 5 replaces its data but adds no second entry to the order,
    // so 5 stays ahead of 6.
    EXPECT_EQ(objects.order, (std::vector<std::uint32_t> { 5, 6 }));
    EXPECT_EQ(*objects.objects.at(5).text(Ids::richText), "second");
}

TEST(OneNoteReader, ReadsPropertyValuesOfEveryType)
{
    PropertySet inner;
    inner.fixed(propertyId(0x5, 0x77), 0x12345678).objectId(propertyId(0x8, 0x78), 42);
    Bytes arrayData;
    putU32(arrayData, 0xAABB);
    putU32(arrayData, 0xCCDD);
    // The values follow each other without separators, so the reader must use up exactly the right
    // number of bytes for each type, even for those whose value it does not keep. The last
    // property, 0x7F, proves this: one wrong length earlier would shift it.
    const ObjectData object
        = objectWith(PropertySet()
                         .noData(propertyId(0x1, 0x01))
                         .noData(propertyId(0x2, 0x02))
                         .fixed(propertyId(0x3, 0x03), 0xAB)
                         .fixed(propertyId(0x4, 0x04), 0xABCD)
                         .fixed(propertyId(0x5, 0x05), 0xDEADBEEF)
                         .fixed(propertyId(0x6, 0x06), 0x0102030405060708)
                         .text(Ids::richText, u"Hello")
                         .bytes(Ids::asciiText, { 'c', 'a', 'f', 0xE9 })
                         .runIndex({ 3, 9 })
                         .objectId(propertyId(0x8, 0x08), 11)
                         .objectIds(propertyId(0x9, 0x09), { 12, 13 })
                         .noData(propertyId(0xA, 0x0A))
                         .raw(propertyId(0xB, 0x0B), { 1, 0, 0, 0 })
                         .noData(propertyId(0xC, 0x0C))
                         .raw(propertyId(0xD, 0x0D), { 1, 0, 0, 0 })
                         .array(propertyId(0x10, 0x10), 2, propertyId(0x5, 0x11), arrayData)
                         .nested(propertyId(0x11, 0x12), inner)
                         .fixed(propertyId(0x3, 0x13), 0x7F));
    EXPECT_EQ(object.ints.at(propertyId(0x3, 0x03)), 0xABu);
    EXPECT_EQ(object.ints.at(propertyId(0x4, 0x04)), 0xABCDu);
    EXPECT_EQ(object.ints.at(propertyId(0x5, 0x05)), 0xDEADBEEFu);
    EXPECT_EQ(object.ints.at(propertyId(0x6, 0x06)), 0x0102030405060708u);
    EXPECT_EQ(*object.text(Ids::richText), "Hello");
    EXPECT_EQ(*object.text(Ids::asciiText), "caf\xC3\xA9"); // invalid UTF-8 read as Latin-1
    EXPECT_EQ(object.runIndex, (std::vector<std::int64_t> { 3, 9 }));
    EXPECT_EQ(*object.refs(propertyId(0x8, 0x08)), (std::vector<std::uint32_t> { 11 }));
    EXPECT_EQ(*object.refs(propertyId(0x9, 0x09)), (std::vector<std::uint32_t> { 12, 13 }));
    // Both array elements carry the same property id, so the later value, 0xCCDD, is the one that
    // remains.
    EXPECT_EQ(object.ints.at(propertyId(0x5, 0x11)), 0xCCDDu);
    // Values of a nested property set end up in the same maps as those of the outer object, and
    // its object id 42 is found after 11, 12 and 13 have been handed out.
    EXPECT_EQ(object.ints.at(propertyId(0x5, 0x77)), 0x12345678u);
    EXPECT_EQ(*object.refs(propertyId(0x8, 0x78)), (std::vector<std::uint32_t> { 42 }));
    EXPECT_EQ(object.ints.at(propertyId(0x3, 0x13)), 0x7Fu);
}

TEST(OneNoteReader, HandlesTheStreamsOfThePropertySetHeader)
{
    // Further id streams stand before the properties here and must be skipped, or the text would
    // be read from the wrong place.
    EXPECT_EQ(*objectWith(PropertySet().withOsids(2, true).text(Ids::richText, u"after streams"))
                   .text(Ids::richText),
        "after streams");
    // Three ObjectID properties over a stream of two: the third gets nothing.
    const ObjectData three = objectWith(PropertySet()
                                            .objectId(propertyId(0x8, 1), 21)
                                            .objectId(propertyId(0x8, 2), 22)
                                            .noData(propertyId(0x8, 3)));
    EXPECT_EQ(*three.refs(propertyId(0x8, 1)), std::vector<std::uint32_t> { 21 });
    EXPECT_EQ(*three.refs(propertyId(0x8, 2)), std::vector<std::uint32_t> { 22 });
    // The property is still recorded with an empty list, so refs gives a pointer that can be
    // followed.
    EXPECT_TRUE(three.refs(propertyId(0x8, 3))->empty());
    // An OIDs stream that passes the set's end yields no properties.
    EXPECT_TRUE(
        objectWith(PropertySet().withStoredOidCount(0xFFFFFF).text(Ids::richText, u"lost")).texts.empty());
}

TEST(OneNoteReader, DecodesTextsByTheirShareOfPrintableCharacters)
{
    struct Case {
        std::u16string text;
        std::optional<std::string> expected;
    };
    // Nine printable characters out of ten are too few, while ten out of eleven pass, so the share
    // has to be above 90 percent. Trailing NUL and line ends are cut, but leading spaces stay.
    // Blank text, an unpaired surrogate and text starting with the resolutionId tag give nothing.
    const Case cases[] = {
        { u"abcdefghij" + std::u16string(1, u'\0'), "abcdefghij" },
        { u"  abcdefghijklmnopqrst\r\n", "  abcdefghijklmnopqrst" },
        { u"abcdefghi\u0001", std::nullopt },
        { u"abcdefghij\u0001", "abcdefghij\x01" },
        { u"   ", std::nullopt },
        { u"<resolutionId provider", std::nullopt },
        { std::u16string(1, char16_t(0xD800)) + u"abc", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        // The object is kept in a variable because text returns a pointer, null when there is no
        // text.
        const ObjectData object = objectWith(PropertySet().text(Ids::richText, c.text));
        const std::string* text = object.text(Ids::richText);
        EXPECT_EQ(text ? std::optional<std::string>(*text) : std::nullopt, c.expected);
    }
    // Three bytes can't be a whole number of UTF-16 units.
    EXPECT_EQ(objectWith(PropertySet().bytes(Ids::richText, { 'a', 0, 'b' })).text(Ids::richText), nullptr);
}

TEST(OneNoteReader, ReadsFileDataDeclarationsAndStoredImages)
{
    OneStoreWriter writer;
    // One payload has an image signature and the other has none, so that the filtering by content
    // shows in both the store and the scan.
    const Bytes bmp { 'B', 'M', 0, 0 };
    const Bytes pdf { '%', 'P', 'D', 'F', '-', '1' };
    const ChunkRef image = writer.appendFileData(bmp);
    const ChunkRef document = writer.appendFileData(pdf);
    const ChunkRef store = writer.appendFragment(
        { OneStoreWriter::fileDataStoreNode(image, "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"),
            OneStoreWriter::fileDataStoreNode(document, "AAAAAAAA-BBBB-CCCC-DDDD-FFFFFFFFFFFF") });
    const ChunkRef short72
        = writer.append(OneStoreWriter::fileDataDeclarationNode(0x072, 9, 0x11, u"<ifndf>{abcd-ef}"));
    const ChunkRef long73
        = writer.append(OneStoreWriter::fileDataDeclarationNode(0x073, 10, 0x11, u"<ifndf>{12}"));
    // Both braces are present but in the wrong order, so no id lies between them.
    const ChunkRef noBraces = writer.append(OneStoreWriter::fileDataDeclarationNode(0x072, 11, 0x11, u"}x{"));
    Reader reader = readerOf(writer.finish());
    const auto files = reader.fileDataStoreObjects(
        { static_cast<std::int64_t>(store.stp), static_cast<std::int64_t>(store.cb) });
    // The PDF is left out because its bytes match no image type. The check must stop the test, as
    // the lines below index the first element.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].guid, "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    EXPECT_EQ(files[0].mime, "image/bmp");
    EXPECT_EQ(files[0].data, ByteBuffer(bmp));
    // The payload starts 36 bytes after the beginning of its stored object.
    EXPECT_EQ(files[0].data.data(), reader.bytes().data() + image.stp + 36); // a view, not a copy
    // The result pairs the object id with the text between the braces in upper case, which makes
    // it comparable with the GUID strings of the store.
    EXPECT_EQ(reader.readFileDataDecl(static_cast<std::int64_t>(short72.stp)),
        (std::pair<std::uint32_t, std::string> { 9, "ABCD-EF" }));
    EXPECT_EQ(reader.readFileDataDecl(static_cast<std::int64_t>(long73.stp)),
        (std::pair<std::uint32_t, std::string> { 10, "12" }));
    EXPECT_EQ(reader.readFileDataDecl(static_cast<std::int64_t>(noBraces.stp)), std::nullopt);
    const auto scanned = reader.scanEmbeddedImages();
    ASSERT_EQ(scanned.size(), 1u);
    // The scan reports where the stored object begins, not where its payload does.
    EXPECT_EQ(scanned[0].offset, static_cast<std::int64_t>(image.stp));
}
