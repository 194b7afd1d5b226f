/*
 * Pins down the JSON form of a Node in both directions. A tree is written out and compared
 * character by character, then read back, and further cases check which members the reader insists
 * on and how it words its errors. Binary field data is not part of the JSON, so a round trip gives
 * back the tree without it.
 */
#include "KorvidKit/Node.h"

#include "KorvidKit/ParseError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using testing::StrEq;
using testing::ThrowsMessage;

TEST(Node, JsonFormKeepsMemberOrderAndOmitsAbsentMembers)
{
    // Chosen for the edge cases: an empty raw is present and must be written, while an absent one
    // is left out. The slash in "a/b" stays unescaped, a negative length is kept, and empty fields
    // and children still appear as [].
    const Node tree {
        .name = "png",
        .type = "png",
        .offset = 0,
        .length = 57,
        .description = "PNG image",
        .fields
        = { { .name = "mime", .value = "image/png", .description = "a/b", .raw = "", .data = std::nullopt },
            { .name = "pixels", .value = "4 bytes", .data = std::vector<std::uint8_t> { 1, 2, 3, 4 } } },
        .children = { { .name = "IEND", .offset = 45, .length = -12 } },
    };
    EXPECT_EQ(encodeJson(tree), R"({
  "name" : "png",
  "type" : "png",
  "offset" : 0,
  "length" : 57,
  "description" : "PNG image",
  "fields" : [
    {
      "name" : "mime",
      "value" : "image/png",
      "description" : "a/b",
      "raw" : ""
    },
    {
      "name" : "pixels",
      "value" : "4 bytes"
    }
  ],
  "children" : [
    {
      "name" : "IEND",
      "offset" : 45,
      "length" : -12,
      "fields" : [],
      "children" : []
    }
  ]
})");

    Node expected = tree;
    // The reader cannot restore the four pixel bytes, so they are dropped from the expected tree
    // before comparing.
    expected.fields[1].data.reset();
    EXPECT_EQ(decodeNodeJson(encodeJson(tree)), expected);
}

TEST(Node, TextThatIsNotUtf8EncodesAsEmptyObject)
{
    // The byte 0xFF never occurs in valid UTF-8. Encoding does not throw but gives an object
    // without members, which cannot be read back as a node.
    EXPECT_EQ(encodeJson(Node { .name = "bad \xFF" }), "{}");
}

TEST(Node, ReadingTheJsonFormNeedsItsRequiredMembers)
{
    // The unknown member x is ignored, and optional members such as type may be missing.
    const Node minimal
        = decodeNodeJson(R"({"name":"n","offset":1,"length":2,"fields":[],"children":[],"x":true})");
    EXPECT_EQ(minimal, (Node { .name = "n", .offset = 1, .length = 2 }));

    struct Case {
        std::string json;
        std::string message;
    };
    // Errors give the path from the root, such as children[0].offset. That child lacks several
    // members, and only the first one missed is reported.
    const Case cases[] = {
        { R"({"name":"n","offset":1,"length":2,"fields":[]})",
            "parse error at byte 0: invalid result tree: missing key 'children'" },
        { R"({"name":"n","offset":1,"length":2,"fields":[{"name":"f"}],"children":[]})",
            "parse error at byte 0: invalid result tree: missing key 'fields[0].value'" },
        { R"({"name":"n","offset":"1","length":2,"fields":[],"children":[]})",
            "parse error at byte 0: invalid result tree: 'offset' must be an integer, not a string" },
        { R"({"name":"n","offset":1,"length":2,"fields":[],"children":[{"name":"c"}]})",
            "parse error at byte 0: invalid result tree: missing key 'children[0].offset'" },
        { R"({"name":"n","type":7,"offset":1,"length":2,"fields":[],"children":[]})",
            "parse error at byte 0: invalid result tree: 'type' must be a string, not an integer" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_THAT([&] { decodeNodeJson(c.json); }, ThrowsMessage<ParseError>(StrEq(c.message)));
    }
}
