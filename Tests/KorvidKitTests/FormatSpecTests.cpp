/*
 * Checks how a JSON format description becomes a typed FormatSpec, and how the small types inside
 * it interpret their keywords. One large spec is decoded and compared part by part, followed by
 * specs with null or absent keys and by malformed ones whose error text must name the offending
 * key. Decoding looks only at structure: expressions and references stay as text. Keyword meaning
 * is left to methods on the decoded types, which the last test calls on values built by hand,
 * without any JSON.
 */
#include "KorvidKit/FormatSpec.h"

#include "KorvidKit/ParseError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// A spec that touches every key of the language once.
constexpr std::string_view fullSpec = R"({
  "format": "demo", "description": "Demo format", "endian": "LITTLE", "comment": "ignored",
  "detect": { "anyOf": [ { "at": 0, "equals": "ID3" }, { "fromEnd": 4, "equals": "0x00", "mask": "0xF0" } ] },
  "envelope": [ { "type": "base64" } ],
  "root": { "sequence": { "ref": "Box", "until": "fileEnd", "stopWhen": "zeroByte", "bound": "from:n" } },
  "segments": {
    "Box": {
      "description": "A box", "identifier": "type", "endian": "big", "requires": [ "pmt_pid" ],
      "header": [
        { "name": "size", "kind": "uint", "size": 4, "export": { "as": "box_size", "scope": "File", "when": "size > 8" } },
        { "name": "type", "kind": "ascii", "length": 4.0 }
      ],
      "size": { "field": "size", "includes": "wholeSegment", "adjust": -2,
                "escape": [ { "when": "size == 1", "use": "largesize", "kind": "uint", "size": 8, "includes": "bodyOnly" },
                            { "when": "size == 0", "use": "toEndOfParent" } ] },
      "body": { "switch": "type", "cases": { "ftyp": { "ref": "Ftyp" } }, "default": { "fields": [] } }
    },
    "Ftyp": { "body": { "elements": [
      { "name": "crc", "kind": "uint", "size": 4, "when": "x == 1" },
      { "name": "crc", "size": 4 },
      { "region": { "length": "remainder", "body": { "fields": [ { "kind": "bytes" } ] } }, "kind": "uint" },
      { "when": "afc == 2", "skip": "expr: len - 5" },
      { "skip": 16 },
      { "stride": { "sync": "0x47", "size": 188, "of": { "ref": "Packet" }, "emit": "withChildren" } },
      { "scan": { "find": "0xFFD8", "of": { "ref": "Jpeg" }, "from": 0, "emit": "all" } },
      { "follow": { "offset": "from:off", "length": 12, "base": "current", "of": { "ref": "Target" } } },
      { "name": "text", "kind": "string", "until": "null", "charset": "from:enc", "encoding": "syncsafe",
        "endian": null, "equals": "ID3", "bits": 13, "width": 3, "present": "when:x == 1", "subspec": "id3v2",
        "value": "a + 1", "description": "Some text", "map": { "3": "utf8", "0x15": "h264" } }
    ] } }
  }
})";

} // namespace

// Objects are compared as a whole where possible, so a key stored in the wrong member fails as
// well as a missing one.
TEST(FormatSpec, DecodesEveryKey)
{
    const FormatSpec spec = FormatSpec::decode(fullSpec);
    EXPECT_EQ(spec.format, "demo");
    EXPECT_EQ(spec.description, "Demo format");
    // The spec says LITTLE in capitals, and the keyword is matched without regard to case.
    EXPECT_FALSE(spec.defaultBigEndian());
    // The checks after this look inside these optionals, so the test must stop if one is empty.
    ASSERT_TRUE(spec.detect && spec.detect->anyOf);
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(spec.detect->anyOf->at(1), (Detect { .fromEnd = 4, .equals = "0x00", .mask = "0xF0" }));
    EXPECT_EQ(spec.envelope, (std::vector<EnvelopeStep> { { "base64" } }));
    EXPECT_EQ(spec.root.sequence,
        (SequenceSpec { .ref = "Box", .until = "fileEnd", .stopWhen = "zeroByte", .bound = "from:n" }));

    // Refers into spec, which has to outlive it.
    const Segment& box = spec.segments.at("Box");
    EXPECT_EQ(box.requirements, std::vector<std::string> { "pmt_pid" });
    ASSERT_TRUE(box.header);
    // The key as is stored in bindAs. The scope keeps its spelling, File, because case is dealt
    // with only when it is asked about.
    EXPECT_EQ(box.header->at(0).exportSpec,
        (ExportSpec { .bindAs = "box_size", .scope = "File", .when = "size > 8" }));
    // The spec writes 4.0. A number with no fractional part is taken as an integer, while 1.5 is
    // refused in the error cases below.
    EXPECT_EQ(box.header->at(1).length, IntOrString { 4 });
    ASSERT_TRUE(box.size && box.size->escape);
    EXPECT_EQ(box.size->adjust, -2);
    EXPECT_EQ(box.size->escape->at(0).width(), 8);
    EXPECT_TRUE(box.size->escape->at(1).extendsToEndOfParent());
    // This escape gives no size of its own, so 8 is the default width.
    EXPECT_EQ(box.size->escape->at(1).width(), 8);
    ASSERT_TRUE(box.body && box.body->cases);
    EXPECT_EQ(box.body->switchField, "type");
    EXPECT_EQ(box.body->cases->at("ftyp")->ref, "Ftyp");
    // An empty field list is not the same as no list: the default body holds a vector with nothing
    // in it and so differs from Body {}.
    EXPECT_EQ(*box.body->defaultBody, (Body { .fields = std::vector<Field> {} }));

    // An element is sorted by its keys: a region, a skip, a field if it has a kind, else a control
    // body. The order of the nine elements is kept.
    const std::vector<BodyElement>& elements = *spec.segments.at("Ftyp").body->elements;
    ASSERT_EQ(elements.size(), 9u);
    EXPECT_EQ(elements[0].field()->name, "crc");
    EXPECT_EQ(elements[0].when, "x == 1");
    // Without a kind, name and size do not make a field. The element becomes a control body, and
    // as neither key belongs to one, it is empty.
    EXPECT_EQ(*elements[1].control(), Body {});
    // This element has both a region and a kind, and the region wins.
    EXPECT_EQ(elements[2].region()->length, IntOrString { "remainder" });
    EXPECT_EQ(elements[2].region()->body->fields->at(0).kind, "bytes");
    // An expression is stored with its prefix, untouched. Elsewhere the same key may hold a plain
    // integer, such as 16 below.
    EXPECT_EQ(*elements[3].skip(), IntOrString { "expr: len - 5" });
    EXPECT_EQ(elements[3].when, "afc == 2");
    EXPECT_EQ(*elements[4].skip(), IntOrString { 16 });
    EXPECT_EQ(elements[5].control()->stride,
        (StrideSpec { .sync = "0x47", .size = 188, .of = Body { .ref = "Packet" }, .emit = "withChildren" }));
    // The start position is given as 0 and must be kept as such, not dropped as if the key were
    // absent.
    EXPECT_EQ(elements[6].control()->scan,
        (ScanSpec {
            .find = "0xFFD8", .of = Body { .ref = "Jpeg" }, .from = IntOrString { 0 }, .emit = "all" }));
    EXPECT_EQ(elements[7].control()->follow,
        (FollowSpec { .offset = "from:off",
            .length = IntOrString { 12 },
            .base = "current",
            .of = Body { .ref = "Target" } }));
    const Field& text = *elements[8].field();
    // Lists the members that must be empty too: endian is null in the spec, while size, length and
    // export are missing. Map keys remain text, so 0x15 is not turned into a number here.
    EXPECT_EQ(text,
        (Field { .name = "text",
            .kind = "string",
            .size = std::nullopt,
            .width = 3,
            .bits = 13,
            .length = std::nullopt,
            .encoding = "syncsafe",
            .endian = std::nullopt,
            .equals = "ID3",
            .until = "null",
            .charset = "from:enc",
            .map = std::map<std::string, std::string> { { "3", "utf8" }, { "0x15", "h264" } },
            .present = "when:x == 1",
            .subspec = "id3v2",
            .value = "a + 1",
            .exportSpec = std::nullopt,
            .description = "Some text" }));
    EXPECT_TRUE(text.isSyncsafe());
    EXPECT_TRUE(text.isNullTerminated());
}

// For an optional key, null and leaving it out mean the same. Decoding also makes no choice
// between constructs: a body with both fields and a ref keeps the two.
TEST(FormatSpec, KeepsEveryConstructOfABodyAndTreatsNullAsAbsent)
{
    const FormatSpec spec = FormatSpec::decode(R"({
        "format": "x", "description": null, "detect": null, "endian": null,
        "root": { "fields": [ { "name": "a", "kind": "uint" } ], "ref": "X", "elements": null },
        "segments": { "X": { "header": null, "body": null } } })");
    EXPECT_FALSE(spec.description || spec.detect || spec.endian || spec.root.elements);
    EXPECT_TRUE(spec.root.fields && spec.root.ref);
    // A segment whose keys are all null equals a default one.
    EXPECT_EQ(spec.segments.at("X"), Segment {});

    // A segment that is never defined decodes; only the interpreter finds it missing.
    EXPECT_NO_THROW(FormatSpec::decode(R"({ "format": "x", "root": { "ref": "A" }, "segments": {} })"));
}

// The message gives the path from the root, with dots between keys and an index in brackets for
// list items. A required key may not be null, in contrast to an optional one.
TEST(FormatSpec, RefusesMalformedSpecsNamingTheKey)
{
    struct Case {
        std::string json;
        std::string message;
    };
    // Types are not converted, so the text "4" is no size. 18446744073709551615 and 1e19 both
    // exceed the largest signed value, about 9.22e18, and are refused by key, but 1e400 already
    // fails as a JSON number. Structural faults report byte 0. Only the syntax error has a real
    // offset: the text is 17 characters long and the end is noticed at 18.
    const Case cases[] = {
        { R"({ "format": "x", "root": {} })",
            "parse error at byte 0: invalid format spec: missing key 'segments'" },
        { R"({ "format": "x", "root": "A", "segments": {} })",
            "parse error at byte 0: invalid format spec: 'root' must be an object, not a string" },
        { R"({ "format": null, "root": {}, "segments": {} })",
            "parse error at byte 0: invalid format spec: 'format' must be a string, not null" },
        { R"([1])",
            "parse error at byte 0: invalid format spec: the document must be an object, not an array" },
        { R"({ "format": "x", "root": { "elements": [ { "skip": 1.5 } ] }, "segments": {} })",
            "parse error at byte 0: invalid format spec: 'root.elements[0].skip' must be an integer or a "
            "string, not a "
            "fraction" },
        { R"({ "format": "x", "root": { "elements": [ { "skip": true } ] }, "segments": {} })",
            "parse error at byte 0: invalid format spec: 'root.elements[0].skip' must be an integer or a "
            "string, not a "
            "boolean" },
        { R"({ "format": "x", "root": {}, "segments": { "S": { "header": [ { "size": "4" } ] } } })",
            "parse error at byte 0: invalid format spec: 'segments.S.header[0].size' must be an integer, not "
            "a string" },
        { R"({ "format": "x", "root": {}, "segments": { "S": { "size": { "field": "n" } } } })",
            "parse error at byte 0: invalid format spec: missing key 'segments.S.size.includes'" },
        { R"({ "format": "x", "root": { "stride": { "size": 4 } }, "segments": {} })",
            "parse error at byte 0: invalid format spec: missing key 'root.stride.of'" },
        { R"({ "format": "x", "root": { "elements": [ { "region": { "length": 2, "body": [] } } ] }, "segments": {} })",
            "parse error at byte 0: invalid format spec: 'root.elements[0].region.body' must be an object, "
            "not an array" },
        { R"({ "format": "x", "root": { "cases": { "1": null } }, "segments": {} })",
            "parse error at byte 0: invalid format spec: 'root.cases.1' must be an object, not null" },
        { R"({ "format": "x", "root": {}, "segments": {}, "detect": { "at": 18446744073709551615 } })",
            "parse error at byte 0: invalid format spec: 'detect.at' is out of the 64-bit integer range" },
        { R"({ "format": "x", "root": {}, "segments": {}, "detect": { "at": 1e19 } })",
            "parse error at byte 0: invalid format spec: 'detect.at' is out of the 64-bit integer range" },
        { R"({ "format": "x", "root": {}, "segments": {}, "detect": { "at": 1e400 } })",
            "parse error at byte 0: invalid format spec: not valid JSON: number overflow parsing '1e400'" },
        { R"({ "format": "x", "root": { "fields": [ { "map": { "1": 2 } } ] }, "segments": {} })",
            "parse error at byte 0: invalid format spec: 'root.fields[0].map.1' must be a string, not an "
            "integer" },
        { R"({ "format": "x", "envelope": [ {} ], "root": {}, "segments": {} })",
            "parse error at byte 0: invalid format spec: missing key 'envelope[0].type'" },
        { R"({ "format": "x", )",
            "parse error at byte 18: invalid format spec: not valid JSON at line 1, column 18: syntax error "
            "while "
            "parsing object key - unexpected end of input; expected string literal" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_THAT([&] { FormatSpec::decode(c.json); }, ThrowsMessage<ParseError>(StrEq(c.message)));
    }
}

// Unbounded recursion would exhaust the stack and take the whole test program down, so excessive
// depth has to end in a ParseError.
TEST(FormatSpec, DeeplyNestedBodiesDecodeOrFailCleanly)
{
    // Depth 1 gives a root whose elements list holds one empty body. Each further level adds an
    // object and an array, so 250 levels are over 500 nested JSON containers.
    const auto nested = [](int depth) {
        std::string json = R"({ "format": "x", "segments": {}, "root": )";
        for (int i = 0; i < depth; ++i)
            json += R"({ "elements": [ )";
        json += "{}";
        for (int i = 0; i < depth; ++i)
            json += " ] }";
        return json + " }";
    };
    EXPECT_NO_THROW(FormatSpec::decode(nested(250)));
    EXPECT_THROW(FormatSpec::decode(nested(100000)), ParseError);
}

// Case rules differ by keyword, and both sides are pinned here: byte order, includes, emit, base,
// scope and charset names ignore case, whereas until, encoding, use, stopWhen and kind need the
// exact spelling.
TEST(FormatSpec, KeywordsFollowTheirCaseRules)
{
    EXPECT_FALSE(FormatSpec { .endian = "LITTLE" }.defaultBigEndian());
    // Only little switches the order. Unknown words and the empty string leave it big-endian and
    // raise no error.
    for (const char* endian : { "big", "middle", "Big", "" }) {
        SCOPED_TRACE(endian);
        EXPECT_TRUE(FormatSpec { .endian = endian }.defaultBigEndian());
    }
    EXPECT_TRUE(FormatSpec {}.defaultBigEndian());
    // An order given by the caller takes precedence over the one of the spec.
    EXPECT_TRUE(FormatSpec { .endian = "little" }.bigEndian("Big"));
    EXPECT_FALSE(FormatSpec {}.bigEndian("Little"));

    EXPECT_TRUE(includesWholeSegment("WHOLESEGMENT"));
    EXPECT_TRUE(includesWholeSegment("Whole"));
    // Naming all three parts means the same as naming the whole.
    EXPECT_TRUE(includesWholeSegment("Identifier+Size+Body"));
    EXPECT_FALSE(includesWholeSegment("bodyOnly"));
    EXPECT_TRUE(emitsOnlyRecordsWithChildren("WITHCHILDREN"));
    EXPECT_FALSE(emitsOnlyRecordsWithChildren("all"));
    EXPECT_FALSE(emitsOnlyRecordsWithChildren(std::nullopt));
    EXPECT_TRUE(FollowSpec { .base = "Current" }.countsFromCurrent());
    EXPECT_FALSE(FollowSpec { .base = "file-start" }.countsFromCurrent());
    EXPECT_TRUE(ExportSpec { .scope = "FILE" }.publishesToFile());
    EXPECT_FALSE(ExportSpec {}.publishesToFile());
    EXPECT_TRUE((SequenceSpec { .until = "fileEnd" }.runsToFileEnd()));
    EXPECT_FALSE((SequenceSpec { .until = "fileend" }.runsToFileEnd()));
    EXPECT_FALSE((Field { .encoding = "SyncSafe" }.isSyncsafe()));
    // Defaults for a field with no name or kind; the parser tests show the first one in their
    // output.
    EXPECT_EQ(Field {}.effectiveName(), "(field)");
    EXPECT_EQ(Field {}.effectiveKind(), "bytes");
    EXPECT_FALSE((SizeEscape { .use = "toendofparent" }.extendsToEndOfParent()));

    // An empty expected value means that the text names no stop byte.
    struct StopCase {
        const char* stopWhen;
        std::optional<std::uint8_t> expected;
    };
    // Accepted are the exact word zeroByte and a hex number with a 0x or 0X prefix that fits one
    // byte. So 0x100 is too large, 0x has no digits, and 255 lacks the prefix.
    const StopCase stops[] = { { "zeroByte", 0x00 }, { "0xff", 0xFF }, { "0X0a", 0x0A },
        { "0x", std::nullopt }, { "0x100", std::nullopt }, { "ZeroByte", std::nullopt },
        { "0xg", std::nullopt }, { "255", std::nullopt } };
    for (const StopCase& c : stops) {
        SCOPED_TRACE(c.stopWhen);
        EXPECT_EQ(SequenceSpec { .stopWhen = c.stopWhen }.stopByte(), c.expected);
    }

    // The enumerators are called enumeration and constant because enum and const are reserved
    // words; the spec text uses the short forms.
    EXPECT_EQ(fieldKindFromRawValue("enum"), FieldKind::enumeration);
    EXPECT_EQ(fieldKindFromRawValue("UINT"), std::nullopt);
    EXPECT_EQ(rawValue(FieldKind::constant), "const");
    EXPECT_EQ(charsetNamed("UTF16BE"), Charset::utf16be);
    // The hyphenated form is not a known name, and unknown names give Latin-1, not an error.
    EXPECT_EQ(charsetNamed("utf-8"), Charset::latin1);
}
