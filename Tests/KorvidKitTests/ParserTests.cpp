/*
 * Runs the parser on small JSON format specs and hand-made bytes, and compares the resulting tree,
 * or the text of the ParseError, with what is expected. The tests join a root and a set of
 * segments from strings, parse them through parseToTree, parseSpec or Parser::parse, and check the
 * printed tree or single nodes. Tables of cases run under SCOPED_TRACE so that a failure names its
 * case. Several tests put a plain field after the construct they check: its value tells which byte
 * the reader stood on afterwards.
 */
#include "KorvidKit/Parser.h"

#include "KorvidKit/ParseError.h"
#include "SpecTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using namespace KorvidKit::Testing;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// A byte, then the given segment at a fixed offset reached by a follow; the follow leaves the
// segment's own extent visible as the child's length.
std::string followAt(int offset, std::string_view segment)
{
    // The offset must not be 0, since a follow takes that as null and adds no child.
    return R"({"follow":{"offset":)" + std::to_string(offset) + R"(,"of":{"ref":")" + std::string(segment)
        + R"("}}})";
}

} // namespace

TEST(Parser, InterpretsTheBoxExample)
{
    const std::string segments = R"({
        "Box": {
            "header": [{"name": "size", "kind": "uint", "size": 4}, {"name": "type", "kind": "ascii", "size": 4}],
            "identifier": "type",
            "size": {"field": "size", "includes": "wholeSegment",
                     "escape": [{"when": "size == 1", "use": "largesize", "size": 8},
                                {"when": "size == 0", "use": "toEndOfParent"}]},
            "body": {"switch": "type", "cases": {"ftyp": {"ref": "Ftyp"}}}
        },
        "Ftyp": {"body": {"fields": [
            {"name": "major_brand", "kind": "ascii", "size": 4},
            {"name": "minor_version", "kind": "uint", "size": 4},
            {"name": "compatible_brands", "kind": "bytes", "length": "remainder"}]}}
    })";
    // The size 0x10 counts the whole segment, so the box ends at 16. Size, type, brand and version
    // use 4 bytes each, which leaves 0 bytes for the remainder. The last four bytes, 0x00000200,
    // are the 512 in the tree.
    const Bytes bytes { 0x00, 0x00, 0x00, 0x10, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0x00, 0x00, 0x02,
        0x00 };
    // Ftyp's fields stand directly under Box: a ref used as a switch case adds to the current node
    // and makes no child of its own.
    EXPECT_EQ(parseToTree(R"({"sequence": {"ref": "Box", "until": "fileEnd"}})", segments, bytes),
        "t  @0 +16\n"
        "└─ Box [ftyp]  @0 +16\n"
        "   • size: 16\n"
        "   • type: ftyp\n"
        "   • major_brand: isom\n"
        "   • minor_version: 512\n"
        "   • compatible_brands: 0 bytes []\n");
}

TEST(Parser, RootTakesTheFormatNameAndItsOwnExtent)
{
    // The description slot is placed straight before the header key, so a non-empty argument must
    // end with its own comma.
    const auto parse = [](std::string_view root, std::string_view segmentDescription) {
        const FormatSpec spec = FormatSpec::decode(R"({"format": "f", "description": "spec text", "root": )"
            + std::string(root) + R"(, "segments": {"A": {)" + std::string(segmentDescription)
            + R"("header": [{"name": "x", "kind": "uint"}]}}})");
        return Parser::parse(spec, Bytes { 1, 2, 3 }, {});
    };
    // A root that is a ref takes the segment's extent, one byte of the three, but keeps the
    // format's name and type. The spec's description is used only while the segment has none of
    // its own.
    const Node byRef = parse(R"({"ref": "A"})", "");
    EXPECT_EQ(byRef.name, "f");
    EXPECT_EQ(byRef.type, "f");
    EXPECT_EQ(byRef.description, "spec text");
    EXPECT_EQ(byRef.length, 1);
    EXPECT_EQ(parse(R"({"ref": "A"})", R"("description": "own text",)").description, "own text");

    const Node byBody = parse(R"({"fields": [{"name": "x", "kind": "uint"}]})", "");
    EXPECT_EQ(byBody.type, "f");
    EXPECT_EQ(byBody.description, "spec text");
    EXPECT_EQ(byBody.length, 3); // the input's length, though the body read one byte
}

TEST(Parser, BodyRunsOnlyItsFirstConstruct)
{
    // Both constructs could read the first byte, but only elements does, although fields comes
    // first in the text. So the kind of construct decides and not its place. The byte 8 stays
    // unread.
    const Bytes bytes { 7, 8 };
    EXPECT_EQ(
        parseToTree(
            R"({"fields": [{"name": "f", "kind": "uint"}], "elements": [{"name": "e", "kind": "uint"}]})",
            "{}", bytes),
        "t  @0 +2\n• e: 7\n");
    // The switch runs and the sequence beside it is ignored. If the parser touched it, the unknown
    // segment Nope would raise an error.
    EXPECT_EQ(parseToTree(R"({"elements": [{"name": "k", "kind": "uint"},
                              {"switch": "k", "cases": {"7": {"fields": [{"name": "case", "value": "1"}]}},
                               "sequence": {"ref": "Nope"}}]})",
                  "{}", bytes),
        "t  @0 +2\n• k: 7\n• case: 1\n");
}

TEST(Parser, SwitchPicksCaseByTextThenDefault)
{
    struct Case {
        const char* name;
        const char* key;
        std::uint8_t byte;
        const char* chosen;
    };
    // The enum maps only 1, so byte 1 gives the label "one", byte 2 has no label and is matched by
    // its decimal text "2", and byte 3 matches no case. A switch on a field that was never decoded
    // takes the default too, and does not fail.
    const Case cases[] = {
        { "mapped label", "k", 1, "one" },
        { "integer in decimal", "k", 2, "two" },
        { "no such case", "k", 3, "other" },
        { "field never decoded", "missing", 1, "other" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case "two" holds a field called bad, so a match on the wrong text for byte 2 would
        // show up in the field's name.
        const std::string root = R"({"elements": [{"name": "k", "kind": "enum", "map": {"1": "one"}},
            {"switch": ")"
            + std::string(c.key) + R"(", "cases": {
                "one": {"fields": [{"name": "one", "value": "1"}]},
                "two": {"fields": [{"name": "bad", "value": "1"}]},
                "2": {"fields": [{"name": "two", "value": "1"}]}},
             "default": {"fields": [{"name": "other", "value": "1"}]}}]})";
        const Node node = parseSpec(root, "{}", { c.byte });
        // One field is k itself, the other comes from the chosen case. Index 1 below relies on
        // this.
        ASSERT_EQ(node.fields.size(), 2u);
        EXPECT_EQ(node.fields[1].name, c.chosen);
    }
    // With no matching case and no default the switch adds nothing and raises no error.
    const Node withoutDefault = parseSpec(
        R"({"elements": [{"name": "k", "kind": "uint"}, {"switch": "k", "cases": {}}]})", "{}", { 5 });
    EXPECT_EQ(withoutDefault.fields.size(), 1u);
}

TEST(Parser, SizeRuleSetsTheSegmentsEnd)
{
    struct Case {
        const char* includes;
        const char* adjust;
        std::size_t inputLength;
        std::int64_t length;
    };
    // The segment starts at 20 and its size byte holds 100. Counted from the start, the end is 120
    // and the length 100. Counted from the end of the header it is 30 + 100 = 130, so the length
    // is 110. An input of 50 bytes cuts either end to 50, which leaves 30. An adjust of -4 gives
    // 96. An adjust of -1000 gives 120 - 1000 = -880, which is raised to 0, so the length is 0 -
    // 20 = -20.
    const Case cases[] = {
        { "WHOLESEGMENT", "0", 200, 100 },
        { "whole", "0", 200, 100 },
        { "identifier+size+body", "0", 200, 100 },
        { "bodyOnly", "0", 200, 110 }, // counted from the end of the 10-byte header
        { "wholeSegment", "0", 50, 30 },
        { "bodyOnly", "0", 50, 30 },
        { "wholeSegment", "-4", 200, 96 },
        // An end before the input's start stops at the start.
        { "wholeSegment", "-1000", 200, -20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.includes) + " " + c.adjust + " " + std::to_string(c.inputLength));
        const std::string segments = R"({"S": {
            "header": [{"name": "size", "kind": "uint"}, {"name": "pad", "kind": "bytes", "size": 9}],
            "size": {"field": "size", "includes": ")"
            + std::string(c.includes) + R"(", "adjust": )" + c.adjust + "}}}";
        Bytes bytes(c.inputLength, 0);
        // The size byte sits at the segment's start, so an input length in the table must be
        // greater than 20.
        bytes[20] = 100;
        const Node root = parseSpec(followAt(20, "S"), segments, bytes);
        ASSERT_EQ(root.children.size(), 1u);
        EXPECT_EQ(root.children[0].length, c.length);
    }
}

TEST(Parser, SizeEscapesExtendOrOpenTheSegment)
{
    struct Case {
        const char* endian;
        Bytes bytes;
        const char* tree;
    };
    // In the first case largesize 14 ends the segment at 14; counted after the 12 header bytes it
    // would be 26, cut to the input's 16. In the second the huge size stops at the 13 bytes
    // present. The little-endian segment ends at 1, before the end of its own header, yet keeps
    // both fields. A size of 0 takes all 6 bytes.
    const Case cases[] = {
        { "big", { 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 14, 0xAA, 0xAA, 0xAA, 0xAA },
            "t  @0 +14\n• size: 1\n• largesize: 14  — Extended 8-byte size\n" },
        { "big", { 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0xAA },
            "t  @0 +13\n• size: 1\n• largesize: 72057594037927936  — Extended 8-byte size\n" },
        { "little", { 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xAA },
            "t  @0 +1\n• size: 1\n• largesize: 1  — Extended 8-byte size\n" },
        // Past the signed range: reaches the limit.
        { "big", { 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
            "t  @0 +12\n• size: 1\n• largesize: 18446744073709551615  — Extended 8-byte size\n" },
        { "big", { 0, 0, 0, 0, 0xAA, 0xAA }, "t  @0 +6\n• size: 0\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // The first escape's condition does not evaluate, so it is passed over. The second
        // replaces the outer "bodyOnly" with its own "includes" and gives no size, in which case
        // largesize is read as 8 bytes. Both size fields follow the segment's endianness.
        const std::string segments = R"({"Box": {"endian": ")" + std::string(c.endian) + R"(",
            "header": [{"name": "size", "kind": "uint", "size": 4}],
            "size": {"field": "size", "includes": "bodyOnly",
                     "escape": [{"when": "size ==", "use": "never"},
                                {"when": "size == 1", "use": "largesize", "includes": "wholeSegment"},
                                {"when": "size == 0", "use": "toEndOfParent"}]}}})";
        EXPECT_EQ(parseToTree(R"({"ref": "Box"})", segments, c.bytes), c.tree);
    }
}

TEST(Parser, ReportsMissingSegmentsAndSizeFields)
{
    struct Case {
        const char* root;
        const char* message;
    };
    // The byte in a message is where the reader stood: 2 after a two-byte field, 1 after the
    // one-byte header of Sized, whose size rule names a field that the header lacks. A find of
    // "0x" has the prefix but no digits, so it counts as empty. The stride, scan and follow cases
    // show that the target must be a ref and not an inline body.
    const Case cases[] = {
        { R"({"ref": "A"})", "parse error at byte 0: unknown segment 'A'" },
        { R"({"elements": [{"name": "x", "kind": "uint", "size": 2}, {"ref": "A"}]})",
            "parse error at byte 2: unknown segment 'A'" },
        { R"({"ref": "Sized"})", "parse error at byte 1: size field 'len' not found" },
        { R"({"stride": {"size": 1, "of": {"fields": []}}})",
            "parse error at byte 0: stride 'of' must be a { \"ref\": … }" },
        { R"({"scan": {"find": "x", "of": {}}})",
            "parse error at byte 0: scan 'of' must be a { \"ref\": … }" },
        { R"({"scan": {"find": "0x", "of": {"ref": "Sized"}}})",
            "parse error at byte 0: scan 'find' must be a non-empty ASCII/hex token" },
        { R"({"elements": [{"name": "x", "kind": "uint"}, {"follow": {"offset": 1, "of": {}}}]})",
            "parse error at byte 1: follow 'of' must be a { \"ref\": … }" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        const std::string segments
            = R"({"Sized": {"header": [{"name": "size", "kind": "uint"}], "size": {"field": "len", "includes": "whole"}}})";
        // ThrowsMessage calls its subject itself, so the parse has to be wrapped in a lambda.
        EXPECT_THAT(
            [&] {
                parseSpec(c.root, segments, { 1, 2, 3 });
            },
            ThrowsMessage<ParseError>(StrEq(c.message)));
    }
}

TEST(Parser, ElementsSkipRegionsAndConditions)
{
    struct Case {
        const char* elements;
        const char* fields;
    };
    // A negative skip leaves the reader where it is, and a skip of 50 in a region of 2 still ends
    // at byte 2. The two-byte read in a region of 1 gives 0x0A0B = 2571, then b is read from byte
    // 1. A region length of -2 acts as 0. In the last case the condition "0" is false, so the skip
    // is left out and the nested field reads byte 0.
    const Case cases[] = {
        // A condition that does not evaluate counts as false.
        { R"({"when": "x ==", "name": "a", "kind": "uint"})", "• b: 10\n" },
        { R"({"when": "1 == 1", "name": "a", "kind": "uint"})", "• a: 10\n• b: 11\n" },
        { R"({"skip": -3})", "• b: 10\n" },
        { R"({"skip": "expr: 1 + 1"})", "• b: 12\n" },
        { R"({"region": {"length": 2, "body": {"elements": [{"skip": 50}]}}})", "• b: 12\n" },
        // Reads are not fenced by the region, but the reader ends at the region's end.
        { R"({"region": {"length": 1, "body": {"fields": [{"name": "w", "kind": "uint", "size": 2}]}}})",
            "• w: 2571\n• b: 11\n" },
        { R"({"region": {"length": -2, "body": {"fields": [{"name": "r", "kind": "bytes"}]}}})",
            "• r: 0 bytes []\n• b: 10\n" },
        { R"({"region": {"length": "expr: 3 - 1", "body": {"fields": [{"name": "r", "kind": "bytes"}]}}})",
            "• r: 2 bytes [0a 0b]\n• b: 12\n" },
        { R"({"when": "0", "skip": 1}, {"fields": [{"name": "nested", "kind": "uint"}]})",
            "• nested: 10\n• b: 11\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elements);
        // The closing field b shows where the tested element left the reader, as byte n holds 10 +
        // n.
        const std::string root
            = R"({"elements": [)" + std::string(c.elements) + R"(, {"name": "b", "kind": "uint"}]})";
        const Bytes bytes { 10, 11, 12, 13 };
        const std::string tree = parseToTree(root, "{}", bytes);
        // Cuts off the root's own line, so the table holds only the fields.
        EXPECT_EQ(tree.substr(tree.find('\n') + 1), c.fields);
    }
}

TEST(Parser, IdentifierNamesTheNode)
{
    struct Case {
        const char* field;
        Bytes bytes;
        const char* name;
    };
    // The value is trimmed of spaces, tabs and line ends before it goes into the brackets. If
    // nothing is left, or the segment has no field called id, the bare segment name stands. A
    // numeric 0 is still a value and gives "[0]".
    const Case cases[] = {
        { R"({"name": "id", "kind": "string", "size": 4})", { ' ', 'a', 'b', '\n' }, "S [ab]" },
        { R"({"name": "id", "kind": "string", "size": 4})", { ' ', '\r', '\t', ' ' }, "S" },
        { R"({"name": "id", "kind": "uint", "size": 4})", { 0, 0, 0, 0 }, "S [0]" },
        { R"({"name": "other", "kind": "uint", "size": 4})", { 0, 0, 0, 0 }, "S" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The identifier is a body field here, so the name depends on what the body read and not
        // only on the header.
        const std::string segments
            = R"({"S": {"identifier": "id", "body": {"fields": [)" + std::string(c.field) + "]}}}";
        // The sequence makes S a child with a name of its own; as a root ref it would merge into
        // the root node.
        const Node root = parseSpec(R"({"sequence": {"ref": "S"}})", segments, c.bytes);
        ASSERT_EQ(root.children.size(), 1u);
        EXPECT_EQ(root.children[0].name, c.name);
    }
}

TEST(Parser, ExportsReachLaterRecordsAndPlainFieldsDoNot)
{
    // The scope makes no difference to the outcome here: a null one, or one in other letter case,
    // exports just the same.
    for (const char* scope : { R"("stream")", R"("FILE")", "null" }) {
        SCOPED_TRACE(scope);
        const std::string segments = R"({
            "A": {"header": [{"name": "pid", "kind": "uint", "export": {"scope": )"
            + std::string(scope) + R"(}},
                             {"name": "plain", "kind": "uint"},
                             {"name": "n", "kind": "uint", "export": {"as": "program", "when": "n != 0"}}]},
            "B": {"header": [{"name": "seen", "value": "$pid"}, {"name": "unseen", "value": "$plain"},
                             {"name": "named", "value": "$program"}, {"name": "bare", "value": "pid + 1"}]}})";
        // A reads bytes 1 to 3, which are 7, 9 and 3. B stands at byte 4 and has only computed
        // values, so its length is 0.
        const std::string root = R"({"elements": [)" + followAt(1, "A") + "," + followAt(4, "B") + "]}";
        const Node node = parseSpec(root, segments, { 0, 7, 9, 3, 0 });
        ASSERT_EQ(node.children.size(), 2u);
        // $pid and $program find exports, the second under its "as" name, while $plain finds none
        // and gives 0. The bare pid reaches the exported value as well, hence 7 + 1 = 8.
        EXPECT_EQ(
            Serializer::tree(node.children[1]), "B  @4 +0\n• seen: 7\n• unseen: 0\n• named: 3\n• bare: 8\n");
    }
    // A zero program number is not exported.
    const std::string segments
        = R"({"A": {"header": [{"name": "n", "kind": "uint", "export": {"when": "n != 0"}}]},
                                     "B": {"header": [{"name": "seen", "value": "$n + 5"}]}})";
    const Node node = parseSpec(
        R"({"elements": [)" + followAt(1, "A") + "," + followAt(2, "B") + "]}", segments, { 0, 0, 0 });
    // With $n missing the whole expression gives 0, not 0 + 5.
    EXPECT_EQ(node.children[1].fields[0].value, "0");
}

TEST(Parser, SequenceRunsToItsEndOrStop)
{
    struct Case {
        const char* name;
        const char* sequence;
        Bytes bytes;
        const char* tree;
    };
    // With len 1 the outer segment ends at byte 2, so "parentEnd" allows one item, while "fileEnd"
    // reads on to byte 4 without changing the outer length. A bound of 0 allows no items, and one
    // of 100 is cut to the segment's end. A stop byte ends the run before an item is read from it.
    // "0x100" does not fit in a byte and never stops anything, so both zero bytes become items.
    const Case cases[] = {
        { "parent end", R"("until": "parentEnd")", { 1, 5, 6, 7 },
            "t  @0 +2\n• len: 1\n└─ I  @1 +1\n   • v: 5\n" },
        // The outer segment ends at its size, yet the items run on to the end of the input.
        { "file end", R"("until": "fileEnd")", { 1, 5, 6, 7 },
            "t  @0 +2\n• len: 1\n├─ I  @1 +1\n│  • v: 5\n├─ I  @2 +1\n│  • v: 6\n└─ I  @3 +1\n   • v: 7\n" },
        { "bound of zero", R"("bound": "from:len", "until": "fileEnd")", { 0, 5 }, "t  @0 +1\n• len: 0\n" },
        { "bound past the region", R"("bound": 100)", { 1, 5, 6 },
            "t  @0 +2\n• len: 1\n└─ I  @1 +1\n   • v: 5\n" },
        { "zero stop byte", R"("stopWhen": "zeroByte", "until": "fileEnd")", { 3, 5, 0, 7 },
            "t  @0 +4\n• len: 3\n└─ I  @1 +1\n   • v: 5\n" },
        { "hex stop byte", R"("stopWhen": "0xFF", "until": "fileEnd")", { 3, 0, 0xFF, 7 },
            "t  @0 +4\n• len: 3\n└─ I  @1 +1\n   • v: 0\n" },
        { "stop byte out of range", R"("stopWhen": "0x100")", { 2, 0, 0 },
            "t  @0 +3\n• len: 2\n├─ I  @1 +1\n│  • v: 0\n└─ I  @2 +1\n   • v: 0\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size counts only the body, so the segment ends at 1 + len.
        const std::string segments = R"({
            "Outer": {"header": [{"name": "len", "kind": "uint"}], "size": {"field": "len", "includes": "bodyOnly"},
                      "body": {"sequence": {"ref": "I", )"
            + std::string(c.sequence) + R"(}}},
            "I": {"header": [{"name": "v", "kind": "uint"}]}})";
        EXPECT_EQ(parseToTree(R"({"ref": "Outer"})", segments, c.bytes), c.tree);
    }
}

TEST(Parser, SequenceLeavesTheReaderOnItsStopByte)
{
    // Empty reads a one-byte header, but a size of 0 for the whole segment puts its end back at
    // its start.
    const std::string segments = R"({"I": {"header": [{"name": "v", "kind": "uint"}]},
                                     "Empty": {"header": [{"name": "z", "kind": "uint"}],
                                               "size": {"field": "z", "includes": "whole"}}})";
    // The field after the sequence reads the stop byte 0 and not the 9 behind it. A format that
    // wants to go past the terminator has to read or skip it itself.
    EXPECT_EQ(parseToTree(R"({"elements": [{"sequence": {"ref": "I", "stopWhen": "zeroByte"}},
                                           {"name": "after", "kind": "uint"}]})",
                  segments, { 5, 0, 9 }),
        "t  @0 +3\n• after: 0\n└─ I  @0 +1\n   • v: 5\n");
    // An item that ends at its own start is kept and ends the run.
    EXPECT_EQ(
        parseToTree(R"({"elements": [{"sequence": {"ref": "Empty"}}, {"name": "after", "kind": "uint"}]})",
            segments, { 0, 9 }),
        "t  @0 +2\n• after: 0\n└─ Empty  @0 +0\n   • z: 0\n");
    // A failing item ends the whole parse.
    const std::string wide = R"({"I": {"header": [{"name": "v", "kind": "uint", "size": 2}]}})";
    // The first item takes bytes 0 and 1, and the second finds one byte left. Stride, scan and
    // follow drop a target that fails like this; a sequence passes the error on.
    EXPECT_THAT(
        [&] {
            parseSpec(R"({"sequence": {"ref": "I"}})", wide, { 1, 2, 3 });
        },
        ThrowsMessage<ParseError>(StrEq("parse error at byte 2: read of 2 bytes overruns end of data")));
}

TEST(Parser, StrideResynchronisesAndDropsFailingRecords)
{
    const std::string segments = R"({"P": {"header": [{"name": "sync", "kind": "uint"},
                                                      {"name": "magic", "kind": "const", "size": 1, "equals": "M"}]}})";
    // The first 0x47 is at 2, so records are tried from there in steps of 4. Those at 2 and 10
    // fit. The one at 6 has X where M is required and is dropped without ending the run. The one
    // at 14 would match, but only 2 of its 4 bytes exist, and it is not in the tree.
    const Bytes bytes { 0, 0, 0x47, 'M', 0, 0, 0x47, 'X', 0, 0, 0x47, 'M', 0, 0, 0x47, 'M' };
    EXPECT_EQ(parseToTree(R"({"stride": {"sync": "0x47", "size": 4, "of": {"ref": "P"}}})", segments, bytes),
        "t  @0 +16\n"
        "├─ P  @2 +2\n│  • sync: 71\n│  • magic: M [4d]\n"
        "└─ P  @10 +2\n   • sync: 71\n   • magic: M [4d]\n");

    const std::string nested = R"({"P": {"header": [{"name": "n", "kind": "uint"}],
                                         "body": {"sequence": {"ref": "S", "bound": "from:n"}}},
                                   "S": {"header": [{"name": "x", "kind": "uint"}]}})";
    // The record at 0 has n = 0, so its sequence is empty and the record is left out. The one at 3
    // has n = 1 and keeps its child. The emit mode is matched without regard to case.
    EXPECT_EQ(parseToTree(R"({"stride": {"size": 3, "emit": "WITHCHILDREN", "of": {"ref": "P"}}})", nested,
                  { 0, 9, 9, 1, 5, 9 }),
        "t  @0 +6\n└─ P  @3 +2\n   • n: 1\n   └─ S  @4 +1\n      • x: 5\n");
    // A size of 0 could never move forward, so it must give no records instead of looping.
    EXPECT_EQ(
        parseSpec(R"({"stride": {"size": 0, "of": {"ref": "P"}}})", nested, { 1, 2 }).children.size(), 0u);
}

// Records kept only with children are read quickly first and again in full when kept; the
// second reading must see the exports as the first found them. Here a record's own export would
// otherwise switch on its "seen" field, and a dropped record's export must still reach the next.
TEST(Parser, KeptRecordsSeeTheExportsAsTheyWereBeforeThem)
{
    // The third record tests the order. It starts with the flag at 1, so it reads seen = 9, f = 3
    // and x = 8. If its full reading began with its own flag of 3, seen would be missing, f would
    // be 9 and x would be 3. The flag of 1 comes from the second record, which has n = 0 and is
    // dropped.
    const std::string segments = R"({"P": {"header": [{"name": "n", "kind": "uint"}],
        "body": {"elements": [
            {"when": "$flag == 1", "name": "seen", "kind": "uint"},
            {"name": "f", "kind": "uint", "export": {"as": "flag"}},
            {"sequence": {"ref": "S", "bound": "from:n"}}]}},
        "S": {"header": [{"name": "x", "kind": "uint"}]}})";
    // A kept record that sets the flag to 2, a dropped one that sets it to 1, a kept one that sees that.
    EXPECT_EQ(parseToTree(R"({"stride": {"size": 4, "emit": "withChildren", "of": {"ref": "P"}}})", segments,
                  { 1, 2, 7, 0, 0, 1, 0, 0, 1, 9, 3, 8 }),
        "t  @0 +12\n"
        "├─ P  @0 +3\n│  • n: 1\n│  • f: 2\n│  └─ S  @2 +1\n│     • x: 7\n"
        "└─ P  @8 +4\n   • n: 1\n   • seen: 9\n   • f: 3\n   └─ S  @11 +1\n      • x: 8\n");
}

TEST(Parser, ScanFindsSignaturesAndResumesAfterEachRecord)
{
    struct Case {
        const char* name;
        const char* root;
        const char* tag;
        const char* input;
        std::vector<std::int64_t> offsets;
    };
    // After a skip of 4 the scan starts at 4, unless "from" gives an absolute start. In
    // "ABABxABcd" the first record covers bytes 0 to 3, so the hit at 2 is passed over and the
    // search goes on from 4, finding 5. In "ABxABC" the hit at 0 fails its constant and is
    // dropped, and the search still reaches 3. A needle that is only partly there at the end of
    // the input is no hit.
    const Case cases[] = {
        { "from the region's start",
            R"({"elements": [{"skip": 4}, {"scan": {"find": "AB", "of": {"ref": "H"}}}]})",
            R"({"name": "tag", "kind": "ascii", "size": 2})", "ABxxAB", { 4 } },
        { "from an absolute offset",
            R"({"elements": [{"skip": 4}, {"scan": {"find": "AB", "from": 0, "of": {"ref": "H"}}}]})",
            R"({"name": "tag", "kind": "ascii", "size": 2})", "ABxxAB", { 0, 4 } },
        { "hits inside a record", R"({"scan": {"find": "0x4142", "of": {"ref": "H"}}})",
            R"({"name": "tag", "kind": "ascii", "size": 4})", "ABABxABcd", { 0, 5 } },
        { "failing hit dropped", R"({"scan": {"find": "AB", "of": {"ref": "H"}}})",
            R"({"name": "tag", "kind": "const", "size": 3, "equals": "ABC"})", "ABxABC", { 3 } },
        { "needle past the input", R"({"scan": {"find": "ABC", "of": {"ref": "H"}}})",
            R"({"name": "tag", "kind": "ascii", "size": 2})", "xAB", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string segments = R"({"H": {"header": [)" + std::string(c.tag) + "]}}";
        const std::string_view input = c.input;
        const Node root = parseSpec(c.root, segments, Bytes(input.begin(), input.end()));
        std::vector<std::int64_t> offsets;
        // Dropped hits leave no trace in the tree, so the offsets of the children show which hits
        // were kept.
        for (const Node& child : root.children)
            offsets.push_back(child.offset);
        EXPECT_EQ(offsets, c.offsets);
    }
}

TEST(Parser, FollowVisitsItsTargetAndComesBack)
{
    struct Case {
        const char* name;
        const char* follow;
        std::uint8_t offset;
        std::uint8_t targetByte;
        bool child;
    };
    // The target byte is at 5, the last of six. From the start that is offset 5; from the follow,
    // which stands at 4 after the four-byte field, it is offset 1. Offset 0 means no target, even
    // when counted from the follow, where it would point at byte 4. Offset 6 is the input's length
    // and so already outside.
    const Case cases[] = {
        { "from the start", "", 5, 'T', true },
        { "null offset", "", 0, 'T', false },
        { "beyond the input", "", 6, 'T', false },
        { "failing target", "", 5, 'X', false },
        { "from the follow", R"(, "base": "Current")", 1, 'T', true },
        { "zero from the follow is still null", R"(, "base": "current")", 0, 'T', false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string root = R"({"elements": [{"name": "off", "kind": "uint", "size": 4},
            {"follow": {"offset": "from:off")"
            + std::string(c.follow) + R"(, "of": {"ref": "T"}}},
            {"name": "after", "kind": "uint"}]})";
        const std::string segments
            = R"({"T": {"header": [{"name": "magic", "kind": "const", "size": 1, "equals": "T"}]}})";
        // The offset fits in the last byte of the big-endian field; the bytes before it stay 0.
        const Node node = parseSpec(root, segments, { 0, 0, 0, c.offset, 'A', c.targetByte });
        EXPECT_EQ(node.children.size(), c.child ? 1u : 0u);
        ASSERT_EQ(node.fields.size(), 2u);
        // 65 is the 'A' at byte 4, right behind the offset field. It comes out the same whether
        // the target was kept, dropped or never visited, so a follow does not move the reader.
        EXPECT_EQ(node.fields[1].value, "65");
    }
    // The follow stands at byte 0, so the target is the offset itself, which lies outside the two
    // bytes each time. T reads nothing and cannot fail by itself, so a missing child can come only
    // from the range check.
    for (const char* offset : { "4294967295", "-1", "9223372036854775807" }) {
        SCOPED_TRACE(offset);
        const std::string root = R"({"follow": {"offset": )" + std::string(offset)
            + R"(, "base": "current", "of": {"ref": "T"}}})";
        EXPECT_TRUE(parseSpec(root, R"({"T": {}})", { 1, 2 }).children.empty());
    }
    // The length bounds the target's region.
    const Node bounded = parseSpec(R"({"follow": {"offset": 1, "length": 2, "of": {"ref": "T"}}})",
        R"({"T": {"body": {"fields": [{"name": "rest", "kind": "bytes"}]}}})", { 0, 1, 2, 3 });
    // These are bytes 1 and 2. Without the length the field would run to the end and show 3 bytes.
    EXPECT_EQ(bounded.children.at(0).fields.at(0).value, "2 bytes");
}

TEST(Parser, NestingBeyondTheLimitFailsTheWholeParse)
{
    const std::string message = "nesting is deeper than 256 levels";
    // A segment that inlines itself consumes nothing and would recurse for ever.
    EXPECT_THAT([] { parseSpec(R"({"ref": "A"})", R"({"A": {"body": {"ref": "A"}}})", { 1 }); },
        ThrowsMessage<ParseError>(StrEq("parse error at byte 0: " + message)));
    // Follow targets drop their failures, but not this one.
    try {
        // Both bytes are 1, so the follow at byte 1 leads back to byte 1 and would never end by
        // itself.
        parseSpec(R"({"ref": "A"})",
            R"({"A": {"header": [{"name": "o", "kind": "uint"}],
                            "body": {"follow": {"offset": "from:o", "of": {"ref": "A"}}}}})",
            { 1, 1 });
        // Without this, a parse that returned normally would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const ParseError& error) {
        // message() holds the text without the "parse error at byte" part that the matcher checks
        // compare.
        EXPECT_EQ(error.message(), message);
    }
    // Nor do sub-spec fields.
    const FormatSpec self = makeSpec(R"({"fields": [{"name": "p", "kind": "bytes", "subspec": "self"}]})");
    // The spec is registered under the name that its own field asks for, so each level parses the
    // same bytes again.
    const Parser::SpecMap specs { { "self", self } };
    EXPECT_THAT(
        [&] {
            Parser::parse(self, Bytes { 1, 2 }, specs);
        },
        ThrowsMessage<ParseError>(testing::EndsWith(message)));
}

TEST(Parser, DeepTreesWithinTheLimitParseAndRender)
{
    // Each A takes one byte and leaves the rest to a sequence of A inside it, so n bytes give a
    // single chain n nodes deep.
    const std::string segments
        = R"({"A": {"header": [{"name": "v", "kind": "uint"}], "body": {"sequence": {"ref": "A"}}}})";
    const Node deep = parseSpec(R"({"sequence": {"ref": "A"}})", segments, Bytes(120, 1));
    const Node* node = &deep;
    int depth = 0;
    while (!node->children.empty()) {
        node = &node->children.front();
        ++depth;
    }
    EXPECT_EQ(depth, 120);
    // The writers and the JSON reader have to cope with the same depth as the parser, so a tree
    // the parser accepts must also go out in each format and come back unchanged from JSON.
    for (const OutputFormat format : allOutputFormats)
        EXPECT_FALSE(Serializer::render(deep, format).empty());
    EXPECT_EQ(decodeNodeJson(Serializer::json(deep)), deep);

    // The limit of 256 counts parser levels, not nodes: 120 records pass and 130 fail, as they
    // would at two levels for each record, 240 against 260.
    EXPECT_THROW(parseSpec(R"({"sequence": {"ref": "A"}})", segments, Bytes(130, 1)), ParseError);
}
