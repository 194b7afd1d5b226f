/*
 * Checks how a parsed JSON tree of nested nodes and fields becomes labelled display rows, and how
 * single values lose their quotes and get shortened. Most tree cases parse a literal, hand its
 * root to the compactor and flatten the resulting rows into indented strings, so one list
 * comparison covers labels, order and nesting. Ids, paths and truncation flags are not part of
 * that list and are asserted on the rows themselves.
 */
#include "Quorvane/Core/Inspectors/KorvidCompactTree.h"

#include "ZephCore/StructuredParsers/JSONStructuredParser.h"

#include <gtest/gtest.h>

using namespace Quorvane;

namespace {

// The tree holds the nodes: keep it while using them.
ZephCore::JSONTree parsed(std::string_view json)
{
    ZephCore::JSONParseResult result = ZephCore::JSONStructuredParser::parse(json);
    EXPECT_TRUE(std::holds_alternative<ZephCore::JSONTree>(result));
    // A failed expectation does not stop the test, so a parse error yields an empty tree here
    // instead of letting std::get throw.
    return std::holds_alternative<ZephCore::JSONTree>(result) ? std::get<ZephCore::JSONTree>(result)
                                                              : ZephCore::JSONTree();
}

// Walks depth first, each row before its children, with two spaces per level: a grandchild of a
// top row starts with four.
std::vector<std::string> labels(const std::vector<CompactDisplayNode>& rows, int depth = 0)
{
    std::vector<std::string> out;
    for (const CompactDisplayNode& row : rows) {
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') + row.displayLabel);
        for (std::string& child : labels(row.children, depth + 1))
            out.push_back(std::move(child));
    }
    return out;
}

} // namespace

TEST(KorvidCompactTree, NodesFieldsAndShortPaths)
{
    // The outer object gives no row, and its own field is dropped. "Box [trak]" shortens to the
    // bracketed part, while "Chunk  IHDR data" loses only its first word and one space, so the
    // second space survives. The nameless node takes its label from its "type" field.
    const ZephCore::JSONTree tree
        = parsed(R"({"name":"file","fields":[{"name":"hidden","value":1}],"children":[
        {"name":"Box [trak]","type":"box","length":80,"fields":[],"children":[
            {"name":"moov","type":"box","length":8,"fields":[],"children":[]},
            {"name":"udta","length":4,"children":[{"name":"Chunk  IHDR data","fields":[{"name":"w","value":16}]}]}]},
        {"fields":[{"name":"type","value":"ftyp"},{"value":"no name"},{"name":"brand"}]},
        {"children":[]}, 3, "text"]})");
    const std::vector<CompactDisplayNode> rows = KorvidCompactTree::compact(tree.root());
    EXPECT_EQ(labels(rows),
        (std::vector<std::string> {
            "trak",
            "  trak/moov \u2014 box: 8 bytes",
            "  trak/udta",
            "    trak/udta/ IHDR data",
            "      w: 16",
            "ftyp",
            "  type: ftyp",
            "  brand: ?",
        }));
    ASSERT_EQ(rows.size(), 2U);
    // Ids are paths into the source JSON, so a field row's path names the "fields" array and not
    // "children".
    EXPECT_EQ(rows[0].id, "$.children[0]");
    EXPECT_EQ(rows[0].jsonPath, rows[0].id);
    EXPECT_EQ(rows[1].children[0].jsonPath, "$.children[1].fields[0]");
}

TEST(KorvidCompactTree, RootsOfEachShape)
{
    EXPECT_EQ(labels(KorvidCompactTree::compact(
                  parsed(R"({"name":"a b","fields":[{"name":"x","raw":"01"}]})").root())),
        (std::vector<std::string> { "b", "  x: 01" }));
    // An array root gives its elements as top rows; a childless node without type or length shows
    // question marks.
    EXPECT_EQ(labels(KorvidCompactTree::compact(parsed(R"([{"name":"leaf","children":[]}])").root())),
        (std::vector<std::string> { "leaf \u2014 ?: ? bytes" }));
    EXPECT_TRUE(KorvidCompactTree::compact(parsed(R"({"name":"x"})").root()).empty());
    EXPECT_TRUE(KorvidCompactTree::compact(parsed("42").root()).empty());
}

TEST(KorvidCompactTree, StringValueRemovesOnePairOfQuotes)
{
    // The parser's display values: strings keep their quotes, numbers and literals come as written.
    for (const auto& [json, expected] : std::vector<std::pair<std::string, std::string>> { { "\"ab\"", "ab" },
             { "\"\"", "" }, { R"("\"x\"")", "\"x\"" }, { "12", "12" }, { "null", "null" } }) {
        SCOPED_TRACE(json);
        EXPECT_EQ(KorvidCompactTree::stringValue(&parsed(json).root()), expected);
    }
    // No value is distinct from the empty string that a quoted empty string gives.
    EXPECT_EQ(KorvidCompactTree::stringValue(&parsed("[]").root()), std::nullopt);
    EXPECT_EQ(KorvidCompactTree::stringValue(nullptr), std::nullopt);
}

TEST(KorvidCompactTree, TruncatesPast72Graphemes)
{
    const std::string e = "e\u0301"; // one grapheme of two scalars
    std::string seventyTwo;
    for (int i = 0; i < 72; ++i)
        seventyTwo += e;
    // The limit counts graphemes: these 72 take 144 scalars and 216 bytes, yet pass uncut.
    EXPECT_EQ(KorvidCompactTree::truncate(seventyTwo), (CompactValue { seventyTwo, false, seventyTwo }));
    const std::string seventyThree = seventyTwo + "x";
    EXPECT_EQ(KorvidCompactTree::truncate(seventyThree),
        (CompactValue { seventyTwo + "\u2026", true, seventyThree }));
    // Text already ending in an ellipsis or three dots is reported as truncated, whatever its
    // length, and stays unchanged.
    for (const std::string cut : { "short\u2026", "short..." })
        EXPECT_EQ(KorvidCompactTree::truncate(cut), (CompactValue { cut, true, cut }));

    // A field's value as the parser cuts it (60 characters and an ellipsis) shows as cut.
    const ZephCore::JSONTree tree = parsed(R"({"fields":[{"name":"v","value":")" + seventyThree + R"("}]})");
    const std::vector<CompactDisplayNode> rows = KorvidCompactTree::compact(tree.root());
    ASSERT_EQ(rows.size(), 1U);
    const CompactDisplayNode& field = rows[0].children.at(0);
    // Each grapheme is 3 bytes, so 60 of them are the first 180 bytes. The result is below the 72
    // limit, so the flag comes from the parser's ellipsis, and the full value is the cut text too.
    const std::string sixty = seventyTwo.substr(0, 60 * e.size()) + "\u2026";
    EXPECT_EQ(field.displayLabel, "v: " + sixty);
    EXPECT_TRUE(field.isTruncated);
    EXPECT_EQ(field.fullValue, sixty);
    EXPECT_EQ(rows[0].displayLabel, "node");
}
