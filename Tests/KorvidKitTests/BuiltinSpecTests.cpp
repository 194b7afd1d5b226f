/*
 * Checks the bundled format specs from raw bytes to finished tree. The helpers assemble small
 * tags, boxes, chunks and packets with computed length fields, so each expected offset and extent
 * can be added up by hand; two tests read fixture files instead. Results are compared at three
 * levels: the full printed tree, an outline of names and extents, and single field values as text.
 * Detection is tested both alone and through Korvid::parse called without a format name.
 */
#include "KorvidKit/Korvid.h"

#include "KorvidKit/ParseError.h"
#include "KorvidKit/SpecLoader.h"
#include "Platform/FileSystem.h"
#include "SpecTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace KorvidKit;
using namespace KorvidKit::Testing;

namespace {

// Gives the complete printed tree including the descriptions from the spec, so a test using it
// also fails when only a description is reworded.
std::string treeOf(std::string_view format, Bytes bytes)
{
    return Serializer::tree(Korvid::parse(ByteBuffer(std::move(bytes)), format).tree);
}

// In the braced parts { 0 } is one zero byte, not an empty sequence; it serves as the terminator
// after strings.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Builds a 10-byte tag header, the frames and zero padding. The size goes into four bytes of seven
// bits each, so 223 is written as 0, 0, 1, 95 (128 + 95). Sizes of 2^28 or more do not fit this
// form.
Bytes id3Tag(std::uint8_t version, const Bytes& frames, std::uint32_t padding = 0)
{
    // The declared size covers frames and padding but not the header, so the whole tag is always
    // 10 bytes longer than it.
    const std::uint32_t size = static_cast<std::uint32_t>(frames.size()) + padding;
    Bytes tag { 'I', 'D', '3', version, 0, 0, static_cast<std::uint8_t>((size >> 21) & 0x7F),
        static_cast<std::uint8_t>((size >> 14) & 0x7F), static_cast<std::uint8_t>((size >> 7) & 0x7F),
        static_cast<std::uint8_t>(size & 0x7F) };
    tag.insert(tag.end(), frames.begin(), frames.end());
    tag.resize(tag.size() + padding, 0);
    return tag;
}

Bytes id3Frame(std::string_view id, const Bytes& body, bool syncSafe)
{
    const auto n = static_cast<std::uint32_t>(body.size());
    Bytes frame = bytesOf(id);
    if (syncSafe)
        frame.insert(frame.end(),
            { static_cast<std::uint8_t>((n >> 21) & 0x7F), static_cast<std::uint8_t>((n >> 14) & 0x7F),
                static_cast<std::uint8_t>((n >> 7) & 0x7F), static_cast<std::uint8_t>(n & 0x7F) });
    else
        frame.insert(frame.end(),
            { static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n) });
    frame.insert(frame.end(), { 0, 0 });
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// Node names with their extents, one per line and indented by depth: the shape of a parse without
// its field values.
void outlineInto(const Node& node, int depth, std::string& out)
{
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + node.name + " @"
        + std::to_string(node.offset) + " +" + std::to_string(node.length) + "\n";
    for (const Node& child : node.children)
        outlineInto(child, depth + 1, out);
}

std::string outline(const Node& node)
{
    std::string out;
    outlineInto(node, 0, out);
    return out;
}

std::string outlineOf(std::string_view format, Bytes bytes)
{
    return outline(Korvid::parse(ByteBuffer(std::move(bytes)), format).tree);
}

// Most significant byte first, the order used for the lengths in MP4 and PNG: 1000 becomes 00 00
// 03 E8.
Bytes be32(std::uint32_t n)
{
    return { static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
        static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n) };
}

// The size field counts itself and the type, hence the 8: a one-byte payload gives a box of 9. The
// special sizes 0 and 1 cannot come from here, so the MP4 test writes those boxes by hand.
Bytes box(std::string_view type, const Bytes& payload)
{
    return concat({ be32(static_cast<std::uint32_t>(payload.size() + 8)), bytesOf(type), payload });
}

// Unlike an MP4 box, the length counts the data alone, and the whole chunk takes 12 bytes more.
// The checksum is a fixed pattern instead of a computed one, which lets a test recognise it in the
// "crc" field.
Bytes pngChunk(std::string_view type, const Bytes& data)
{
    return concat(
        { be32(static_cast<std::uint32_t>(data.size())), bytesOf(type), data, { 0xAA, 0xBB, 0xCC, 0xDD } });
}

const Bytes pngSignature { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };

// Builds one 188-byte packet that carries payload only. The 13-bit pid is split over two bytes,
// with the unit-start flag 0x40 beside its upper bits: pid 0x101 with a unit start gives 0x41,
// 0x01.
Bytes tsPacket(std::uint16_t pid, bool unitStart, const Bytes& payload)
{
    Bytes packet { 0x47, static_cast<std::uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8)),
        static_cast<std::uint8_t>(pid), 0x10 };
    packet.insert(packet.end(), payload.begin(), payload.end());
    // Fills the rest with 0xFF. A payload longer than 184 bytes would be cut off here.
    packet.resize(188, 0xFF);
    return packet;
}

// Runs detection without parsing, so a test can tell a wrong choice of format from a failing
// parse.
std::optional<std::string> detectedName(const Bytes& bytes)
{
    const std::optional<FormatSpec> spec = SpecLoader::detect(bytes);
    return spec ? std::optional(spec->format) : std::nullopt;
}

std::filesystem::path fixture(std::string_view name)
{
    return std::filesystem::path(ZEPH_FIXTURES) / name;
}

} // namespace

TEST(BuiltinSpecs, AllSixDecodeInTrialOrder)
{
    std::vector<std::string> names;
    for (const SpecLoader::LoadedSpec& loaded : SpecLoader::bundled())
        names.push_back(loaded.name);
    // The bundled list must match exactly and in order, while availableFormats may hold further
    // names and only has to include these six.
    EXPECT_THAT(names, testing::ElementsAre("id3v2", "mp4", "onenote", "png", "scte35", "ts"));
    EXPECT_THAT(Korvid::availableFormats(),
        testing::IsSupersetOf({ "id3v2", "mp4", "onenote", "png", "scte35", "ts" }));
}

TEST(BuiltinSpecs, Id3TitleFrameTree)
{
    // The body is 7 bytes: the encoding byte 3, five letters and the terminator. With its 10-byte
    // header the frame takes 17, which is also the tag's size field, and the tag header brings the
    // total to 27.
    const Bytes hello = id3Frame("TIT2", concat({ { 3 }, bytesOf("Hello"), { 0 } }), true);
    EXPECT_EQ(treeOf("id3v2", id3Tag(4, hello)),
        "id3v2  @0 +27\n"
        "  (The whole ID3v2 tag: a 10-byte header followed by frames.)\n"
        "\u2022 magic: ID3 [49 44 33]  \u2014 Tag identifier; the literal bytes 'ID3'.\n"
        "\u2022 version: 4  \u2014 Major version (3 = v2.3, 4 = v2.4).\n"
        "\u2022 revision: 0  \u2014 Minor revision; usually 0.\n"
        "\u2022 flags: 0 (0x0, 8 bits)  \u2014 Tag-level flags (unsynchronisation, extended header, "
        "experimental, footer).\n"
        "\u2022 size: 17  \u2014 Total size of all frames, excluding this header (sync-safe).\n"
        "\u2514\u2500 Id3Frame [TIT2]  @10 +17\n"
        "     (One ID3v2 frame: a 10-byte header plus a type-specific body.)\n"
        "   \u2022 id: TIT2  \u2014 Four-character frame id, e.g. TIT2 (title), APIC (picture).\n"
        "   \u2022 size: 7  \u2014 Frame body size in bytes (sync-safe).\n"
        "   \u2022 flags: 0 (0x0, 16 bits)  \u2014 Frame status/format flags.\n"
        "   \u2022 text_encoding: utf8 (3)  \u2014 Encoding of the text; also sets the terminator width.\n"
        "   \u2022 information: Hello  \u2014 The text value (title, album, artist, \u2026).\n");
}

TEST(BuiltinSpecs, Id3FramesStopAtPaddingAndKeepUnknownBodies)
{
    const Bytes hello = id3Frame("TIT2", concat({ { 3 }, bytesOf("Hello"), { 0 } }), true);
    const Node tag = Korvid::parse(
        ByteBuffer(id3Tag(4, concat({ hello, id3Frame("ZZZZ", { 1, 2 }, true) }), 20)), "id3v2")
                         .tree;
    // The tag's extent includes the padding: 10 + 17 + 12 + 20 = 59. The 20 zero bytes give no
    // child, and the frame with the unknown id stays in the tree with its body as raw bytes.
    EXPECT_EQ(outline(tag), "id3v2 @0 +59\n  Id3Frame [TIT2] @10 +17\n  Id3Frame [ZZZZ] @27 +12\n");
    EXPECT_EQ(fieldOf(tag.children.at(1), "raw"), "2 bytes");
}

// Version 2.3 frame sizes are plain integers: a 200-byte frame must not be read as sync-safe.
TEST(BuiltinSpecs, Id3v23FrameSizesArePlainIntegers)
{
    // With the encoding byte in front the body is 201 bytes, more than seven bits can hold. Cut to
    // seven bits it would read as 73, and the next frame would be sought at 93 instead of 10 + 211
    // = 221.
    Bytes album(200, 'a');
    album.insert(album.begin(), 0);
    const Bytes frames = concat(
        { id3Frame("TALB", album, false), id3Frame("TIT2", concat({ { 0 }, bytesOf("T") }), false) });
    EXPECT_EQ(outlineOf("id3v2", id3Tag(3, frames)),
        "id3v2 @0 +233\n  Id3Frame [TALB] @10 +211\n  Id3Frame [TIT2] @221 +12\n");
    // Reading a value from the second frame shows that parsing resumed at the right byte, not
    // merely that two nodes exist.
    EXPECT_EQ(
        fieldOf(Korvid::parse(ByteBuffer(id3Tag(3, frames)), "id3v2").tree.children.at(1), "information"),
        "T");
}

TEST(BuiltinSpecs, Mp4BoxTreeWithEscapesAndEventMessages)
{
    const Bytes tag = id3Tag(4, id3Frame("TIT2", concat({ { 3 }, bytesOf("Hi"), { 0 } }), true));
    // Version 0 of the event message puts the two strings before the numbers; version 1 below puts
    // them last and widens the presentation time to 64 bits, which is why 42 is preceded by a zero
    // word.
    const Bytes emsgV0 = box("emsg",
        concat({ { 0, 0, 0, 0 }, bytesOf("urn:x"), { 0 }, bytesOf("v"), { 0 }, be32(1000), be32(5),
            be32(0xFFFFFFFF), be32(7), tag }));
    const Bytes emsgV1 = box("emsg",
        concat({ { 1, 0, 0, 0 }, be32(90000), be32(0), be32(42), be32(0), be32(1), bytesOf("urn:y"), { 0 },
            { 0 } }));
    // A size of 1 means that the real size follows the type as a 64-bit number: 4 + 4 + 8 bytes of
    // header and 4 of payload make 20.
    const Bytes large = concat({ be32(1), bytesOf("free"), be32(0), be32(20), { 1, 2, 3, 4 } });
    // The closing mdat has size 0, which means it runs to the end of the data: 8 bytes of header
    // and 3 of payload give its extent of 11.
    const Bytes bytes = concat({ box("ftyp", concat({ bytesOf("isom"), be32(512), bytesOf("isommp41") })),
        large, box("moov", box("trak", box("tkhd", { 9 }))), emsgV0, emsgV1, be32(0), bytesOf("mdat"),
        { 5, 6, 7 } });
    EXPECT_EQ(detectedName(bytes), "mp4");
    const Node root = Korvid::parse(ByteBuffer(bytes), "mp4").tree;
    // The tag inside the first event message is parsed as a document of its own, so its offsets
    // start again at 0 instead of continuing from the box.
    EXPECT_EQ(outline(root),
        "mp4 @0 +179\n"
        "  Box [ftyp] @0 +24\n"
        "  Box [free] @24 +20\n"
        "  Box [moov] @44 +25\n"
        "    Box [trak] @52 +17\n"
        "      Box [tkhd] @60 +9\n"
        "  Box [emsg] @69 +60\n"
        "    id3v2 (message_data) @0 +24\n"
        "      Id3Frame [TIT2] @10 +14\n"
        "  Box [emsg] @129 +39\n"
        "  Box [mdat] @168 +11\n");
    EXPECT_EQ(fieldOf(root.children.at(1), "largesize"), "20");
    // The field belongs to the frame nested inside the box, so this also relies on fieldOf
    // searching below the node it is given.
    EXPECT_EQ(fieldOf(root.children.at(3), "information"), "Hi");
    EXPECT_EQ(fieldOf(root.children.at(4), "presentation_time"), "42");
    EXPECT_EQ(fieldOf(root.children.at(4), "scheme_id_uri"), "urn:y");
}

TEST(BuiltinSpecs, PngChunks)
{
    // The signature alone is a complete parse with no chunks.
    EXPECT_EQ(outlineOf("png", pngSignature), "png @0 +8\n");

    const Bytes ihdr = concat({ be32(3), be32(2), { 8, 6, 0, 0, 0 } });
    const Bytes bytes = concat({ pngSignature, pngChunk("IHDR", ihdr),
        pngChunk("tEXt", concat({ bytesOf("Title"), { 0 }, bytesOf("Hello") })), pngChunk("IEND", {}) });
    const Node root = Korvid::parse(ByteBuffer(bytes)).tree;
    EXPECT_EQ(root.name, "png");
    // Each extent is the data length plus 12: 13 gives 25, 11 gives 23 and the empty IEND gives
    // 12. Together with the 8 signature bytes that makes 68.
    EXPECT_EQ(
        outline(root), "png @0 +68\n  Chunk [IHDR] @8 +25\n  Chunk [tEXt] @33 +23\n  Chunk [IEND] @56 +12\n");
    EXPECT_EQ(fieldOf(root.children.at(0), "color_type"), "rgba (6)");
    EXPECT_EQ(fieldOf(root.children.at(1), "keyword"), "Title");
    EXPECT_EQ(fieldOf(root.children.at(1), "text"), "Hello");
    EXPECT_EQ(fieldOf(root.children.at(2), "data"), "0 bytes");
    EXPECT_EQ(fieldOf(root.children.at(2), "crc"), std::to_string(0xAABBCCDDu));

    Bytes unlabelled = bytes;
    // Index 25 is the colour type: 8 signature bytes, 8 of chunk length and type, then 9 for
    // width, height and bit depth. The value 5 has no label in the spec, so the bare number is
    // expected.
    unlabelled[8 + 8 + 9] = 5;
    EXPECT_EQ(fieldOf(Korvid::parse(ByteBuffer(unlabelled), "png").tree, "color_type"), "5");

    Bytes damaged = bytes;
    // Changes the last signature byte. Naming the format skips detection but not the signature
    // check, so the explicit parse must throw too.
    damaged[7] = 0x0B;
    EXPECT_EQ(detectedName(damaged), std::nullopt);
    EXPECT_THROW(Korvid::parse(ByteBuffer(damaged), "png"), ParseError);
}

// Compares values within each fixture with one another instead of with fixed numbers: the root's
// pointer field must equal the first fragment's offset, and each node's extent must equal the size
// it declares.
TEST(BuiltinSpecs, OneNoteSectionsFromOneNoteItself)
{
    for (const char* name : { "testOneNote.one", "testOneNote2016.one", "testOneNoteEmbeddedWordDoc.one" }) {
        SCOPED_TRACE(name);
        const Bytes bytes = Platform::readFileBytes(fixture(std::string("onenote/") + name));
        EXPECT_EQ(detectedName(bytes), "onenote");
        const Node root = Korvid::parse(ByteBuffer(bytes), "onenote").tree;
        // A fatal assertion, because front() on an empty list is undefined. It ends the whole
        // test, so files later in the list are not tried.
        ASSERT_FALSE(root.children.empty());
        const Node& fragment = root.children.front();
        EXPECT_EQ(fragment.type, "FileNodeListFragment");
        EXPECT_EQ(std::to_string(fragment.offset), fieldOf(root, "fcrFileNodeListRootStp"));
        EXPECT_FALSE(fragment.children.empty());
        for (const Node& node : fragment.children)
            EXPECT_EQ(node.length, std::stoll(fieldOf(node, "node_size")));
    }
}

// The published cue examples, checked against what a reference decoder reports for them.
TEST(BuiltinSpecs, Scte35PublishedCues)
{
    const std::string cues = Platform::readFileText(fixture("scte35/cues.txt"));
    // Picks the line that begins at the first match of `start`. If there is no match, substr
    // throws std::out_of_range and the test fails instead of going on with an empty cue.
    const auto cue = [&](std::string_view start) {
        const std::size_t at = cues.find(start);
        return cues.substr(at, cues.find('\n', at) - at);
    };

    // The cue is passed as the text found in the file, so detection and parsing must accept this
    // textual form. Extents still count decoded bytes: section_length 52 plus the 3 bytes up to
    // and including that field give 55.
    const Bytes timeSignal = bytesOf(cue("/DA0"));
    EXPECT_EQ(detectedName(timeSignal), "scte35");
    const Node signal = Korvid::parse(ByteBuffer(timeSignal)).tree;
    EXPECT_EQ(signal.length, 55);
    EXPECT_EQ(outline(signal), "scte35 @0 +55\n  SpliceDescriptor [2] @21 +30\n");
    // fieldOf returns text, so the hexadecimal reference values are turned into decimal strings.
    // Labelled values carry their number in brackets.
    for (const auto& [field, value] :
        std::vector<std::pair<std::string, std::string>> { { "section_length", "52" }, { "tier", "4095" },
            { "splice_command_type", "time_signal (6)" }, { "pts_time", std::to_string(0x072BD0050) },
            { "descriptor_loop_length", "30" }, { "segmentation_event_id", std::to_string(0x4800008E) },
            { "segmentation_duration", std::to_string(0x0001A599B0) },
            { "segmentation_upid_type", "AiringID (8)" }, { "segmentation_upid_length", "8" },
            { "segmentation_type_id", "Provider Placement Opportunity Start (52)" }, { "segment_num", "2" },
            { "segments_expected", "0" }, { "crc_32", std::to_string(0x9AC9D17E) } }) {
        SCOPED_TRACE(field);
        EXPECT_EQ(fieldOf(signal, field), value);
    }

    const Node insert = Korvid::parse(ByteBuffer(bytesOf(cue("/DAv")))).tree;
    EXPECT_EQ(outline(insert), "scte35 @0 +50\n  SpliceDescriptor [0] @36 +10\n");
    EXPECT_EQ(fieldOf(insert, "splice_command_type"), "splice_insert (5)");
    EXPECT_EQ(fieldOf(insert, "splice_event_id"), std::to_string(0x4800008F));
    EXPECT_EQ(fieldOf(insert, "out_of_network_indicator"), "1");
    EXPECT_EQ(fieldOf(insert, "data"), "8 bytes");
    EXPECT_EQ(fieldOf(insert, "crc_32"), std::to_string(0x62DBA30A));
}

// A cancelled segmentation event ends after its flags byte; the CRC after it stays the CRC.
TEST(BuiltinSpecs, Scte35CancelledSegmentationEvent)
{
    // The length byte 9 covers the identifier (4), the event id (4) and the final byte, whose top
    // bit marks the event as cancelled. All 11 bytes match the loop length 0x0B at the end of the
    // section header.
    const Bytes descriptor { 0x02, 0x09, 'C', 'U', 'E', 'I', 0x00, 0x00, 0x00, 0x07, 0xFF };
    Bytes section { 0xFC, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xF0, 0x00, 0x00, 0x00,
        0x0B };
    section.insert(section.end(), descriptor.begin(), descriptor.end());
    section.insert(section.end(), { 0x12, 0x34, 0x56, 0x78 });
    // The section length counts what follows its own field, so it leaves out the first 3 bytes: 16
    // + 11 + 4 = 31 in total gives 28. It is filled in last because it depends on the finished
    // size, and one byte suffices below 256.
    section[2] = static_cast<std::uint8_t>(section.size() - 3);
    const Node root = Korvid::parse(ByteBuffer(section)).tree;
    EXPECT_EQ(root.name, "scte35");
    const Node& segmentation = root.children.at(0);
    std::vector<std::string> names;
    for (const FieldValue& field : segmentation.fields)
        names.push_back(field.name);
    // The exact list shows that no field is read after the cancelled event's flags; a further read
    // would run into the checksum bytes.
    EXPECT_THAT(names,
        testing::ElementsAre("splice_descriptor_tag", "descriptor_length", "identifier",
            "segmentation_event_id", "segmentation_event_cancel_indicator", "reserved"));
    EXPECT_EQ(fieldOf(root, "crc_32"), std::to_string(0x12345678));
}

TEST(BuiltinSpecs, TransportStreamFollowsTheProgramTablesToTheId3Stream)
{
    // The two tables form a chain: this one maps program 1 to pid 0x100, and the next one, sent on
    // that pid, lists a stream of type 0x15 on pid 0x101. The leading zero in each is the pointer
    // field before the table.
    const Bytes pat { 0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE1, 0x00, 1, 2, 3,
        4 };
    const Bytes pmt { 0x00, 0x02, 0xB0, 0x12, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00, 0xF0, 0x00, 0x15,
        0xE1, 0x01, 0xF0, 0x00, 1, 2, 3, 4 };
    // Needs 33 bits, so the top bits of the timestamp are exercised too. The packet spreads them
    // over five bytes as groups of 3, 15 and 15 bits, each group closed by a marker bit of 1.
    const std::uint64_t pts = 0x123456789;
    const Bytes pes = concat(
        { { 0x00, 0x00, 0x01, 0xBD, 0x00, 0x00, 0x84, 0x80, 0x05,
              static_cast<std::uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<std::uint8_t>(pts >> 22),
              static_cast<std::uint8_t>(((pts >> 14) & 0xFE) | 1), static_cast<std::uint8_t>(pts >> 7),
              static_cast<std::uint8_t>((pts << 1) | 1) },
            id3Tag(4, id3Frame("TIT2", concat({ { 3 }, bytesOf("Ad"), { 0 } }), true)) });
    // A PMT before any PAT is not recognised; a stray byte shifts the packets after it by one.
    const Bytes bytes = concat({ tsPacket(0x100, true, pmt), tsPacket(0, true, pat), { 0x00 },
        tsPacket(0x100, true, pmt), tsPacket(0x1FFF, false, {}), tsPacket(0x101, true, pes) });
    EXPECT_EQ(detectedName(bytes), "ts");
    const Node root = Korvid::parse(ByteBuffer(bytes)).tree;
    // Five packets and the stray byte make 5 * 188 + 1 = 941. The PAT packet at 188 ends at 376,
    // the stray byte sits there, and the repeated PMT starts at 377. The first PMT and the packet
    // on pid 0x1FFF leave no nodes.
    EXPECT_EQ(outline(root),
        "ts @0 +941\n"
        "  TsPacket [0] @188 +21\n"
        "    PatEntry [1] @201 +4\n"
        "  TsPacket [256] @377 +26\n"
        "    PmtStream [21] @394 +5\n"
        "  TsPacket [257] @753 +188\n"
        "    id3v2 (message_data) @0 +24\n"
        "      Id3Frame [TIT2] @10 +14\n");
    EXPECT_EQ(fieldOf(root.children.at(2), "pts"), std::to_string(pts));
    EXPECT_EQ(fieldOf(root.children.at(2), "information"), "Ad");
}

TEST(BuiltinSpecs, DetectionPicksEachFormatAndRejectsOthers)
{
    // The letter G is 0x47, the sync byte of a transport stream, so a GIF file begins like one.
    // The long run of 0x47 makes later packet positions look right as well.
    const Bytes gif = concat({ bytesOf("GIF89a"), { 1, 0, 1, 0, 0x80, 0, 0 }, Bytes(400, 0x47) });
    Bytes longGif = gif;
    // Breaks the sync pattern exactly where a second packet would start, so the matching first
    // byte alone must not be enough for "ts".
    longGif[188] = 0x00;
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<std::string> format;
    };
    for (const Case& c :
        std::vector<Case> { { "tag", id3Tag(4, {}), "id3v2" }, { "raw cue", { 0xFC, 0x30, 0x00 }, "scte35" },
            { "gif",
                concat({ bytesOf("GIF89a"), { 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x3B } }),
                std::nullopt },
            { "long gif", longGif, std::nullopt },
            { "text", bytesOf("Good morning\nThis is plain text.\n"), std::nullopt },
            { "empty", {}, std::nullopt } }) {
        // Names the failing case in the output, since all cases share the one expectation below.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detectedName(c.bytes), c.format);
    }
}
