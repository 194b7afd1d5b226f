/*
 * Checks how a parser turns raw bytes into named fields, by running small JSON specs over short
 * byte lists and comparing the printed text exactly. Reading, storing and display are therefore
 * tested together. A later field that computes from an earlier one shows what was stored, and a
 * trailing field that reads one more byte shows where the previous read stopped. The last test
 * calls the hex, ASCII and charset helpers directly, without a parser. Cases sit in tables that
 * are run in a loop and do not depend on each other.
 */
#include "KorvidKit/FieldText.h"
#include "KorvidKit/ParseError.h"
#include "KorvidKit/Parser.h"
#include "SpecTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using namespace KorvidKit::Testing;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// The field lines of the root: its text tree without the root's own line.
std::string fieldLines(std::string_view elements, Bytes bytes, const Parser::SpecMap& specs = {})
{
    // The elements arrive without their enclosing brackets, so a caller can pass several separated
    // by commas. The literal ends in an open bracket, and the rest of the JSON is closed after
    // them.
    const std::string root = R"({"elements": [)" + std::string(elements) + "]}";
    const std::string tree = parseToTree(root, "{}", std::move(bytes), specs);
    // If the tree has no newline, find returns npos, npos + 1 wraps to 0 and the whole text is
    // returned, so a failed comparison still shows it.
    return tree.substr(tree.find('\n') + 1);
}

} // namespace

// A field with a value expression reads no bytes: with x = 1, (x << 4) | 2 gives 18. Even an
// unknown kind is accepted there, and text that is no number comes out as 0. An enum prints its
// label with the number, but a later expression sees the number; one that is not in the map prints
// alone. A negative length makes a bytes field empty instead of failing.
TEST(ParserField, DecodesEachKind)
{
    struct Case {
        const char* elements;
        Bytes bytes;
        // Compared character for character, final newline included. A const shows at most 16 bytes
        // in hex, so 17 zero bytes end in an ellipsis, while a bytes field shows up to 32.
        const char* lines;
    };
    // Forty bytes numbered 0 to 39, more than the display limit: the expected line stops at 1f,
    // the 32nd byte, but still reports 40 bytes.
    Bytes counting(40);
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<std::uint8_t>(i);
    // The bytes 0, 0, 1, 0 are 0x00000100 = 256 by default and 0x00010000 = 65536 in little-endian
    // order. Syncsafe bytes carry seven bits each, so 2 and 1 give 2 * 128 + 1 = 257. 0xA3FF
    // splits into its top three bits, 101 = 5, and its low thirteen bits, 0x3FF = 1023.
    const Case cases[] = {
        { R"({"name": "n", "kind": "uint", "size": 4})", { 0, 0, 1, 0 }, "• n: 256\n" },
        { R"({"name": "n", "kind": "int", "size": 4, "endian": "LITTLE"})", { 0, 0, 1, 0 }, "• n: 65536\n" },
        { R"({"name": "n", "kind": "uint", "size": 4, "encoding": "syncsafe"})", { 0, 0, 2, 1 },
            "• n: 257\n" },
        { R"({"name": "a", "kind": "bits", "width": 3}, {"name": "b", "kind": "uint", "bits": 13})",
            { 0xA3, 0xFF }, "• a: 5 (0x5, 3 bits)\n• b: 1023\n" },
        // Too large for the signed store: shown exactly, stored as the largest signed value.
        { R"({"name": "n", "kind": "uint", "size": 8}, {"name": "copy", "kind": "uint", "value": "n"})",
            Bytes(8, 0xFF), "• n: 18446744073709551615\n• copy: 9223372036854775807\n" },
        { R"({"name": "e", "kind": "enum", "map": {"3": "utf8"}},
            {"name": "label", "kind": "string", "charset": "from:e", "size": 0},
            {"name": "copy", "kind": "uint", "value": "e"})",
            { 3 }, "• e: utf8 (3)\n• label: \n• copy: 3\n" },
        { R"({"name": "e", "kind": "enum", "size": 2, "endian": "little", "map": {"0x15": "hex key"}})",
            { 0x15, 0 }, "• e: hex key (21)\n" },
        { R"({"name": "e", "kind": "enum", "map": {"3": "utf8"}})", { 9 }, "• e: 9\n" },
        { R"({"name": "magic", "kind": "const", "size": 3, "equals": "ID3"})", bytesOf("ID3"),
            "• magic: ID3 [49 44 33]\n" },
        { R"({"name": "c", "kind": "const", "length": 17})", Bytes(17, 0),
            "• c:  [00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 …]\n" },
        { R"({"name": "s", "kind": "ascii", "length": "remainder"})", { 'A', 0, 1, '~', 0x7F },
            "• s: A.~.\n" },
        { R"({"name": "none", "kind": "ascii"})", { 1 }, "• none: \n" },
        { R"({"name": "b", "kind": "bytes", "size": 4})", bytesOf("isom"),
            "• b: 4 bytes \"isom\" [69 73 6f 6d]\n" },
        { R"({"name": "b", "kind": "bytes"})", counting,
            "• b: 40 bytes [00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19 1a "
            "1b 1c 1d 1e "
            "1f …]\n" },
        { R"({"name": "b", "kind": "bytes", "length": -5})", { 1 }, "• b: 0 bytes []\n" },
        { R"({"name": "x", "kind": "uint"},
            {"name": "v", "kind": "uint", "value": "(x << 4) | 2", "description": "computed"})",
            { 1 }, "• x: 1\n• v: 18  — computed\n" },
        { R"({"name": "v", "kind": "nonsense", "value": "'abc'"})", {}, "• v: 0\n" },
        { R"({"kind": "uint"})", { 4 }, "• (field): 4\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        EXPECT_EQ(fieldLines(c.elements, c.bytes), c.lines);
    }
}

// Errors carry the byte offset where the failing field starts. The leading uint has no size and
// takes one byte, which is why the cases that begin with it report byte 1.
TEST(ParserField, ReportsFieldErrors)
{
    struct Case {
        const char* elements;
        const char* message;
    };
    // All cases run on the three bytes of ABC. After x has taken A, the one-byte const meets B
    // (0x42) and not the expected 0x41. A length of -1 is an error for a const, unlike for a bytes
    // field. Three bits read from the first byte leave the reader inside it, so the following
    // whole-byte read is refused at byte 0.
    const Case cases[] = {
        { R"({"name": "x", "kind": "uint"}, {"name": "y", "kind": "float"})",
            "parse error at byte 1: unsupported field kind 'float'" },
        { R"({"name": "x", "kind": "uint"}, {"name": "magic", "kind": "const", "size": 2, "equals": "ID3"})",
            "parse error at byte 1: const 'magic' mismatch (expected ID3)" },
        { R"({"name": "x", "kind": "uint"}, {"name": "magic", "kind": "const", "size": 1, "equals": "0x41"})",
            "parse error at byte 1: const 'magic' mismatch (expected 0x41)" },
        { R"({"name": "x", "kind": "uint"}, {"name": "s", "kind": "ascii", "length": "from:nope"})",
            "parse error at byte 1: length 'from:nope' references unknown field" },
        { R"({"name": "x", "kind": "uint"}, {"name": "s", "kind": "ascii", "length": "expr: x +"})",
            "parse error at byte 1: length 'expr:' did not evaluate:  x +" },
        { R"({"name": "s", "kind": "bytes", "length": "rest"})",
            "parse error at byte 0: unsupported length token 'rest'" },
        { R"({"name": "s", "kind": "const", "length": -1})",
            "parse error at byte 0: read of -1 bytes overruns end of data" },
        { R"({"name": "s", "kind": "string", "length": 9})",
            "parse error at byte 0: read of 9 bytes overruns end of data" },
        { R"({"name": "b", "kind": "bits", "width": 3}, {"name": "n", "kind": "uint", "size": 1})",
            "parse error at byte 0: unaligned byte read (3 bits into a byte)" },
        { R"({"name": "b", "kind": "bits", "width": 65})",
            "parse error at byte 0: unsupported bit width 65" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        // The matcher needs something to call, hence the lambda. StrEq compares the whole message,
        // so a change of wording or offset fails the case.
        EXPECT_THAT(
            [&] { fieldLines(c.elements, bytesOf("ABC")); }, ThrowsMessage<ParseError>(StrEq(c.message)));
    }
}

// The one-byte region does not stop the two-byte uint, which reads 0x0102 = 258 and ends beyond
// the region. The bytes field after it must then come out empty and not get a negative length.
TEST(ParserField, BytesFieldsTakeTheRestOfTheRegionAndShareTheInput)
{
    // In a region already overrun, the rest is nothing.
    EXPECT_EQ(
        fieldLines(R"({"region": {"length": 1, "body": {"fields": [{"name": "w", "kind": "uint", "size": 2},
                                                                       {"name": "r", "kind": "bytes"}]}}})",
            { 1, 2, 3 }),
        "• w: 258\n• r: 0 bytes []\n");

    // A switch reads the preview text, else the byte count.
    const std::string switchOnBytes = R"({"name": "b", "kind": "bytes", "length": "remainder"},
        {"switch": "b", "cases": {"isom": {"fields": [{"name": "text", "value": "1"}]},
                                  "0": {"fields": [{"name": "count", "value": "b"}]}}})";
    // Four printable bytes have a preview, so the case named isom is chosen.
    EXPECT_EQ(fieldLines(switchOnBytes, bytesOf("isom")), "• b: 4 bytes \"isom\" [69 73 6f 6d]\n• text: 1\n");
    // With no input there is no preview. The switch falls back to the count, 0, and the same count
    // is what the expression b yields.
    EXPECT_EQ(fieldLines(switchOnBytes, {}), "• b: 0 bytes []\n• count: 0\n");

    // Held in a named buffer because its address is compared with that of the parsed field below.
    const ByteBuffer input(Bytes { 9, 8, 7, 6 });
    const Node root
        = Parser::parse(makeSpec(R"({"fields": [{"name": "h", "kind": "uint"}, {"name": "b", "kind": "bytes"},
                                                            {"name": "e", "kind": "bytes"}]})"),
            input, {});
    // Stops the test here on a wrong count, since the indexing below would otherwise run past the
    // vector.
    ASSERT_EQ(root.fields.size(), 3u);
    ASSERT_TRUE(root.fields[1].data);
    // Equal addresses prove that the field points into the input, one byte past h, and holds no
    // copy.
    EXPECT_EQ(root.fields[1].data->data(), input.data() + 1);
    EXPECT_EQ(*root.fields[1].data, ByteBuffer(Bytes { 8, 7, 6 }));
    EXPECT_EQ(root.fields[2].raw, "");
    // A bytes field that finds nothing left still has a buffer, an empty one.
    EXPECT_EQ(root.fields[2].data, ByteBuffer());
}

// Each string is followed by a one-byte uint. Its value 57 (0x39) proves that the string consumed
// its terminator, or its fixed size, and nothing more.
TEST(ParserField, ReadsStrings)
{
    struct Case {
        // Only the keys that differ between cases; name and kind are added in the loop.
        const char* string;
        Bytes bytes;
        const char* lines;
    };
    // For UTF-16 the terminator is a zero pair at an even distance from the start. In 41 00 00 42
    // 00 00 the zeros at 1 and 2 straddle two units, so the text is U+0041, U+4200 and the pair at
    // 4 ends it. Without a charset, bytes read as Latin-1: 0xE9 becomes é.
    const Case cases[] = {
        { R"("until": "null", "charset": "utf16")", { 0x41, 0, 0x42, 0, 0, 0, 0x39 },
            "• s: AB\n• next: 57\n" },
        { R"("until": "null")", { 0x41, 0x42, 0, 0x39 }, "• s: AB\n• next: 57\n" },
        // A zero byte at an odd distance belongs to a character.
        { R"("until": "null", "charset": "UTF16LE")", { 0x41, 0, 0, 0x42, 0, 0, 0x39 },
            "• s: A䈀\n• next: 57\n" },
        { R"("until": "null", "charset": "utf8")", { 0xC3, 0xA9, 0, 0x39 }, "• s: é\n• next: 57\n" },
        { R"("size": 2)", { 0xE9, 0x41, 0x39 }, "• s: éA\n• next: 57\n" },
        { R"("length": 4, "charset": "utf16")", { 0xFE, 0xFF, 0, 0x41, 0x39 }, "• s: A\n• next: 57\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.string);
        const std::string elements = R"({"name": "s", "kind": "string", )" + std::string(c.string)
            + R"(}, {"name": "next", "kind": "uint"})";
        EXPECT_EQ(fieldLines(elements, c.bytes), c.lines);
    }
    // Without a terminator the text ends with its region; 2-byte units need two bytes.
    EXPECT_EQ(fieldLines(R"({"region": {"length": 3, "body": {"fields": [
                                {"name": "s", "kind": "string", "until": "null", "charset": "utf16"}]}}},
                            {"name": "next", "kind": "uint"})",
                  { 0x41, 0, 0x42, 0x39 }),
        "• s: A\n• next: 57\n");
    // The charset may come from an earlier field; an unmapped one reads as Latin-1.
    const std::string fromField = R"({"name": "enc", "kind": "enum", "map": {"1": "UTF16"}},
                                     {"name": "s", "kind": "string", "charset": "from:enc", "until": "null"})";
    // The mapped label sets the width of the terminator as well as the decoding: UTF16 takes E9 00
    // as one unit and needs two zero bytes to end.
    EXPECT_EQ(fieldLines(fromField, { 1, 0xE9, 0, 0, 0 }), "• enc: UTF16 (1)\n• s: é\n");
    // The value 2 has no label, so one zero byte is enough to end the text.
    EXPECT_EQ(fieldLines(fromField, { 2, 0xE9, 0 }), "• enc: 2\n• s: é\n");
}

// Only z consumes the single input byte. An unknown name in a condition counts as false and raises
// no error.
TEST(ParserField, AbsentFieldsAreNotRead)
{
    // Read nothing, store nothing: the later bare name stands for its own text.
    EXPECT_EQ(fieldLines(R"({"name": "x", "kind": "uint", "present": "when:0"},
                            {"name": "y", "kind": "uint", "present": "when:$unknown"},
                            {"name": "z", "kind": "uint", "present": "when: 1 == 1"},
                            {"name": "own", "kind": "uint", "value": "x == 'x'"})",
                  { 7 }),
        "• z: 7\n• own: 1\n");
    // The second x is skipped because x is 7, not 9. It must leave the earlier x in place, so copy
    // still sees 7, and the byte 8 stays unread.
    EXPECT_EQ(
        fieldLines(R"({"name": "x", "kind": "uint"}, {"name": "x", "kind": "uint", "present": "when:x == 9"},
                            {"name": "copy", "kind": "uint", "value": "x"})",
            { 7, 8 }),
        "• x: 7\n• copy: 7\n");
}

// The child's offsets count from the start of its own bytes: its line says @0 although the payload
// begins at byte 1 of the input. The payload field itself is printed unchanged beside the child.
TEST(ParserField, SubSpecFieldsParseTheirBytesAsAChild)
{
    // Needs two bytes, which lets the last check make it fail by giving it one.
    const FormatSpec inner = makeSpec(
        R"({"fields": [{"name": "a", "kind": "uint"}, {"name": "b", "kind": "uint"}]})", "{}", "inner");
    // Decoded from a complete document because it needs an envelope.
    const FormatSpec wrapped = FormatSpec::decode(
        R"({"format": "hexed", "envelope": [{"type": "hex"}], "segments": {},
            "root": {"fields": [{"name": "a", "kind": "uint"}]}})");
    const Parser::SpecMap specs { { "inner", inner }, { "hexed", wrapped } };
    // Returns the whole tree with the root's line, since the child nodes are what is being
    // checked.
    const auto parseWith = [&](std::string_view subspec, Bytes bytes) {
        return Serializer::tree(parseSpec(R"({"fields": [{"name": "h", "kind": "uint"},
                                                {"name": "payload", "kind": "bytes", "length": 2, "subspec": ")"
                + std::string(subspec) + R"("}]})",
            "{}", std::move(bytes), specs));
    };
    EXPECT_EQ(parseWith("inner", { 9, 5, 6 }),
        "t  @0 +3\n• h: 9\n• payload: 2 bytes [05 06]\n"
        "└─ inner (payload)  @0 +2\n   • a: 5\n   • b: 6\n");
    // The envelope is undone before the fields are read: the characters 4 and 1 become the single
    // byte 0x41 = 65, so the child is one byte long while the field keeps its two.
    EXPECT_EQ(parseWith("hexed", { 9, '4', '1' }),
        "t  @0 +3\n• h: 9\n• payload: 2 bytes \"41\" [34 31]\n"
        "└─ hexed (payload)  @0 +1\n   • a: 65\n");
    // Not loaded, or not parseable: the field alone.
    EXPECT_EQ(parseWith("absent", { 9, 5, 6 }), "t  @0 +3\n• h: 9\n• payload: 2 bytes [05 06]\n");
    // The inner spec runs out of data at its second field. That failure must not reach the outer
    // parse; it only leaves the node without a child.
    EXPECT_EQ(
        parseSpec(R"({"fields": [{"name": "payload", "kind": "bytes", "length": 1, "subspec": "inner"}]})",
            "{}", { 5 }, specs)
            .children.size(),
        0u);
}

// Decoding has to give readable text for malformed input too, so bad sequences turn into dots and
// do not throw.
TEST(FieldText, DisplaysAndDecodesBytes)
{
    EXPECT_EQ(hexString(Bytes {}, 16), "");
    EXPECT_EQ(hexString(Bytes { 0xAB, 0x01 }, 2), "ab 01");
    // The second argument limits the bytes shown. The ellipsis appears only when something was
    // cut, so exactly two bytes at a limit of two have none.
    EXPECT_EQ(hexString(Bytes { 0xAB, 0x01, 0x02 }, 2), "ab 01 …");
    EXPECT_EQ(asciiString(Bytes { 'A', 0, 0x1F, '~', 0x7F, 0xFF }), "A.~..");

    struct Case {
        Charset charset;
        Bytes bytes;
        const char* text;
    };
    // Plain utf16 is read in little-endian order unless a mark says otherwise. D83D DE00 is a
    // surrogate pair for U+1F600. A spare last byte counts as a character of its own, so 41 00 42
    // gives AB. The lone surrogate D83D in utf16be falls back to single bytes, with a dot for 0xD8
    // and = for 0x3D.
    const Case cases[] = {
        { Charset::utf16, { 0x41, 0x00 }, "A" },
        { Charset::utf16, { 0xFF, 0xFE, 0x41, 0x00 }, "A" },
        // A big-endian byte-order mark is honoured and dropped.
        { Charset::utf16, { 0xFE, 0xFF, 0x00, 0x41 }, "A" },
        { Charset::utf16le, { 0xFE, 0xFF, 0x00, 0x41 }, "A" },
        { Charset::utf16be, { 0x00, 0x41 }, "A" },
        { Charset::utf16be, { 0xFE, 0xFF, 0x00, 0x41 }, "A" },
        { Charset::utf16, { 0x3D, 0xD8, 0x00, 0xDE }, "😀" },
        // Unpaired in little-endian order, so read big-endian.
        { Charset::utf16, { 0x00, 0xDC, 0x41, 0x00 }, "Ü䄀" },
        { Charset::utf16, { 0x41, 0x00, 0x42 }, "AB" },
        { Charset::utf16be, { 0xD8, 0x3D }, ".=" },
        { Charset::utf8, { 0xC3, 0xA9 }, "é" },
        { Charset::utf8, { 'a', 0xC3 }, "a." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(decodeString(c.bytes, c.charset), c.text);
    }
    // The length is explicit because the expected text contains a zero, at which a plain literal
    // would end: two UTF-8 bytes for é plus the zero make three.
    EXPECT_EQ(decodeString(Bytes { 0xE9, 0x00 }, Charset::latin1), std::string("é\0", 3));
}
