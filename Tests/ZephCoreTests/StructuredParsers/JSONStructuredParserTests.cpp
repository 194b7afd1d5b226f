/*
 * Parses JSON text and checks the resulting tree, or the error with its message and location.
 * Trees are mostly read in document order and compared row by row for path, key, shown value,
 * label and source ranges, all measured against the original text in UTF-16 units. A table of
 * unusual keys serves two tests, once as whole documents and once embedded deep in a larger one.
 * The last tests parse in child processes under a memory cap and read the result from the exit
 * status.
 */
#include "ParsedTrees.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace ZephCore;
using namespace ZephCoreTests;

namespace {

std::string repeated(std::string_view text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// `json` must be a complete value, since it is also pasted as an element into a larger array, and
// `path` must begin with `$`, which is cut off there. Keys of letters, digits, `_` and `-` follow
// a dot, and other keys go in quoted brackets. Inside the quotes, backslashes and single quotes
// are escaped: a key of `a`, backslash, quote becomes `'a\\\''`.
struct OddKey {
    std::string json;
    std::string path;
};
// Documents whose first leaf sits under an unusual key, with the path of that leaf.
const OddKey oddKeys[] = {
    { R"({"a.b": 1})", "$['a.b']" },
    { R"({"it's": 1})", R"($['it\'s'])" },
    { R"({"\"hi\"": 1})", R"($['"hi"'])" },
    { R"({"c": {"a b": 1}})", "$.c['a b']" },
    { R"({"list": [{"x": 1}]})", "$.list[0].x" },
    { R"({"": 1})", "$['']" },
    { R"({"": {"": 1}})", "$['']['']" },
    { R"({"": {"x": 1}})", "$[''].x" },
    { R"({"": [1]})", "$[''][0]" },
    { R"({"0": 1})", "$.0" },
    { R"({"foo-bar_1": 1})", "$.foo-bar_1" },
    { R"({"名前": 1})", "$.名前" },
    { R"({"cafe\u0301": 1})", "$.cafe\u0301" },
    { R"({"a/b": 1})", "$['a/b']" },
    { R"({"@id": 1})", "$['@id']" },
    { R"({"$ref": 1})", "$['$ref']" },
    { R"({"ns:x": 1})", "$['ns:x']" },
    { R"({"*": 1})", "$['*']" },
    { R"({"a\\b": 1})", R"($['a\\b'])" },
    { R"({"a\\'": 1})", R"($['a\\\''])" },
    { R"({"😀": 1})", "$['😀']" },
    { R"({"\u0301x": 1})", "$['\u0301x']" },
};

// Ends the process: 0 for a tree, 1 for the out-of-memory error, 2 for any other error.
[[noreturn]] void parseWithin(std::string_view text, std::size_t allowance)
{
    // The text already exists when the cap is set, so the allowance has to cover the parser's own
    // copy and its nodes, but not the input.
    capAddressSpace(allowance);
    const JSONParseResult result = JSONStructuredParser::parse(text);
    if (std::holds_alternative<JSONTree>(result))
        std::_Exit(0);
    // Compares the whole message, so a parse that fails for another reason under the cap ends with
    // 2 and can't pass for running out of memory.
    std::_Exit(std::get<JSONParseError>(result).message == JSONStructuredParser::outOfMemoryMessage ? 1 : 2);
}

// Follows first children down. An empty object or array counts as a leaf, and the reference points
// into the tree, which must outlive it.
const JSONNode& firstLeaf(const JSONNode& root)
{
    const JSONNode* leaf = &root;
    while (!leaf->children().empty())
        leaf = &leaf->children().front();
    return *leaf;
}

} // namespace

TEST(JSONStructuredParser, ErrorsCarryMessageAndUtf16Location)
{
    struct Case {
        std::string text;
        std::string message;
        // Counted in UTF-16 units of the source, not bytes or characters. In `["😀", x]` the emoji
        // takes units 2 and 3, which puts `x` at 7. Written as two escapes it takes twelve units,
        // and `x` moves to 17. A cut-off byte sequence reads as a single U+FFFD of one unit, so in
        // the last case the second bad sequence stands at 6.
        std::int64_t location;
    };
    const Case cases[] = {
        { "", "Unexpected end of input", 0 },
        { "  // only a note", "Unexpected end of input", 16 },
        { "/* never closed", "Unexpected end of input", 15 },
        { "[1", "Expected ',' or ']' in array", 2 },
        { "[1 2]", "Expected ',' or ']' in array", 3 },
        { "[1,", "Unexpected end of input", 3 },
        { "[,1]", "Unexpected character ','", 1 },
        { "[1,,]", "Unexpected character ','", 3 },
        { "{", "Expected '\"' for key", 1 },
        { "{,}", "Expected '\"' for key", 1 },
        { "{\"a\":1,,}", "Expected '\"' for key", 7 },
        { "{\"a\" 1}", "Expected ':' after key", 5 },
        { "{\"a\"", "Expected ':' after key", 4 },
        { "{\"a\":1 \"b\":2}", "Expected ',' or '}' in object", 7 },
        { "1 2", "Unexpected content after root value", 2 },
        { "nullx", "Unexpected content after root value", 4 },
        { "\"😀\" x", "Unexpected content after root value", 5 },
        { "[\"😀\", x]", "Unexpected character 'x'", 7 },
        { R"(["\uD83D\uDE00", x])", "Unexpected character 'x'", 17 },
        { R"(["😀\uD83D\uDE00😀", x])", "Unexpected character 'x'", 21 },
        { "😀", "Unexpected character '😀'", 0 },
        { ".5", "Unexpected character '.'", 0 },
        { "+1", "Unexpected character '+'", 0 },
        { "/", "Unexpected character '/'", 0 },
        { "\"abc", "Unterminated string", 4 },
        { "\"a\\", "Unterminated escape", 3 },
        { "\"\\x\"", "Unknown escape \\x", 2 },
        { "\"\\é\"", "Unknown escape \\é", 2 },
        { "\"\\u12\"", "Truncated \\u escape", 3 },
        // Half of a surrogate pair alone names no character.
        { R"("\uD83D")", "Invalid \\u escape D83D", 3 },
        { R"("\uDE00")", "Invalid \\u escape DE00", 3 },
        { R"("\uDE00\uD83D")", "Invalid \\u escape DE00", 3 },
        { R"("\uD83Dx\uDE00")", "Invalid \\u escape D83D", 3 },
        { R"("\uD83D\u0041")", "Invalid \\u escape D83D", 3 },
        { R"("\uD83D\uD83D\uDE00")", "Invalid \\u escape D83D", 3 },
        { R"("\uDBFF\uE000")", "Invalid \\u escape DBFF", 3 },
        { R"("\uD83D\n\uDE00")", "Invalid \\u escape D83D", 3 },
        { R"("\uD83D\\uDE00")", "Invalid \\u escape D83D", 3 },
        { R"("\uD83D\uDE00\uDE00")", "Invalid \\u escape DE00", 15 },
        { R"("😀\uDE00")", "Invalid \\u escape DE00", 5 },
        { R"({"\uD83D": 1})", "Invalid \\u escape D83D", 4 },
        // An unreadable second half is reported where it stands.
        { R"("\uD83D\uZZZZ")", "Invalid \\u escape ZZZZ", 9 },
        { R"("\uD83D\uDE")", "Truncated \\u escape", 9 },
        { R"("\uD83D\u)", "Truncated \\u escape", 9 },
        { R"("\uD83D\)", "Invalid \\u escape D83D", 3 },
        { "\"\\u12G4\"", "Invalid \\u escape 12G4", 3 },
        { "\"\\u-001\"", "Invalid \\u escape -001", 3 },
        { "\"\\u1😀23\"", "Invalid \\u escape 1😀23", 3 },
        { "tru", "Expected true/false", 0 },
        { "[nul]", "Expected null", 1 },
        { std::string(513, '['), "Nesting deeper than 512 levels", 512 },
        { "\xFF\xFE", "Unexpected character '\uFFFD'", 0 },
        { "[\"\xE2\x82\", \xF0\x9F", "Unexpected character '\uFFFD'", 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const JSONParseResult result = JSONStructuredParser::parse(c.text);
        ASSERT_TRUE(std::holds_alternative<JSONParseError>(result));
        EXPECT_EQ(std::get<JSONParseError>(result), (JSONParseError { c.message, c.location }));
    }
}

TEST(JSONStructuredParser, DeepestAcceptedNestingParsesAndFreesQuietly)
{
    // Exactly at the limit that 513 brackets exceed. The tree is destroyed at the end of the test,
    // so freeing 512 levels is exercised as well.
    const JSONTree tree = parsedJSON(std::string(512, '[') + std::string(512, ']'));
    EXPECT_EQ(tree.root().kind(), JSONValueKind::array);
}

TEST(JSONStructuredParser, TreeKeepsRangesKeysAndPaths)
{
    // Covers both comment styles, a trailing comma in an array and in an object, a duplicate key
    // and a key outside the basic plane.
    const std::string text = "{\n"
                             "  // note\n"
                             "  \"a\": [1, -0.50e+3, \"x\",],\n"
                             "  \"a\": {\"b\": null, \"c d\": true},\n"
                             "  \"😀\": false, /* tail */\n"
                             "}";
    struct Row {
        std::string path;
        JSONValueKind kind;
        std::optional<std::string> key;
        // The text shown for a leaf, absent for objects and arrays. Numbers keep their source
        // spelling, and strings keep their quotes.
        std::optional<std::string> value;
        // Start and length in UTF-16 units. The first array runs from its bracket at 19 to the one
        // at 37, hence 19 units, trailing comma included.
        SourceRange range;
        // Includes the quotes: the emoji key at 75 has length 4, two quotes and a surrogate pair.
        // The root and array elements have no key and so no range for one.
        std::optional<SourceRange> keyRange;
        std::string label;
    };
    const Row expected[] = {
        { "$", JSONValueKind::object, {}, {}, { 0, 100 }, {}, "{3}" },
        { "$.a", JSONValueKind::array, "a", {}, { 19, 19 }, SourceRange { 14, 3 }, "a: [3]" },
        { "$.a[0]", JSONValueKind::number, {}, "1", { 20, 1 }, {}, "1" },
        { "$.a[1]", JSONValueKind::number, {}, "-0.50e+3", { 23, 8 }, {}, "-0.50e+3" },
        { "$.a[2]", JSONValueKind::string, {}, "\"x\"", { 33, 3 }, {}, "\"x\"" },
        { "$.a", JSONValueKind::object, "a", {}, { 47, 24 }, SourceRange { 42, 3 }, "a: {2}" },
        { "$.a.b", JSONValueKind::null, "b", "null", { 53, 4 }, SourceRange { 48, 3 }, "b: null" },
        { "$.a['c d']", JSONValueKind::boolean, "c d", "true", { 66, 4 }, SourceRange { 59, 5 },
            "c d: true" },
        { "$['😀']", JSONValueKind::boolean, "😀", "false", { 81, 5 }, SourceRange { 75, 4 }, "😀: false" },
    };
    const JSONTree tree = parsedJSON(text);
    const std::vector<const JSONNode*> nodes = preOrder(tree.root());
    // Must stop the test on a mismatch, since the loop indexes `expected` by the node count.
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        const JSONNode& node = *nodes[i];
        EXPECT_EQ(node.path(), expected[i].path);
        // The id is the path itself, so the two members named `a` have the same id, and it can't
        // tell them apart.
        EXPECT_EQ(node.id(), expected[i].path);
        EXPECT_EQ(node.kind(), expected[i].kind);
        EXPECT_EQ(node.key(), expected[i].key);
        EXPECT_EQ(node.value(), expected[i].value);
        EXPECT_EQ(node.range(), expected[i].range);
        EXPECT_EQ(node.keyRange(), expected[i].keyRange);
        EXPECT_EQ(node.label(), expected[i].label);
    }
}

// Nodes read keys and values back from the text: past comments between key and value, through
// escapes, and with malformed bytes read as U+FFFD, at the same places the parse found them.
TEST(JSONStructuredParser, MembersReadBackPastCommentsEscapesAndOddBytes)
{
    const std::string long70(70, 'a');
    const std::string text = "{\"k\" /* \": 2 */ : // \"\n 1, \"e\\u0301\\\"\": \"v\\n\",\n"
                             "\"\xFF\": \"😀\", \"😀\":\"\xFF\\t\", \"x\":\""
        + long70 + "\"}";
    struct Row {
        std::optional<std::string> key;
        std::optional<std::string> value;
        SourceRange range;
        std::optional<SourceRange> keyRange;
    };
    // Ranges cover the source, while keys and values are in decoded form. The key with U+0301 and
    // a quote, both escaped, is 11 units long though it decodes to three code points. The last
    // value shows 60 letters and an ellipsis, yet its range keeps all 72 units, and a malformed
    // byte counts as one unit.
    const Row expected[] = {
        { {}, {}, { 0, 147 }, {} },
        { "k", "1", { 24, 1 }, SourceRange { 1, 3 } },
        { "e\u0301\"", "\"v \"", { 40, 5 }, SourceRange { 27, 11 } },
        { "\uFFFD", "\"😀\"", { 52, 4 }, SourceRange { 47, 3 } },
        { "😀", "\"\uFFFD\t\"", { 63, 5 }, SourceRange { 58, 4 } },
        { "x", "\"" + long70.substr(0, 60) + "\u2026\"", { 74, 72 }, SourceRange { 70, 3 } },
    };
    const JSONTree tree = parsedJSON(text);
    const std::vector<const JSONNode*> nodes = preOrder(tree.root());
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nodes[i]->key(), expected[i].key);
        EXPECT_EQ(nodes[i]->value(), expected[i].value);
        EXPECT_EQ(nodes[i]->range(), expected[i].range);
        EXPECT_EQ(nodes[i]->keyRange(), expected[i].keyRange);
    }
}

TEST(JSONStructuredParser, UnclosedCommentAfterTheRootRunsToTheEnd)
{
    // Once the root is complete, an unclosed comment is harmless, whereas one before any value
    // leaves the parser at the end of input with an error. The bracket inside the comment adds
    // nothing to the root's range of 3.
    const JSONTree tree = parsedJSON("[1] /* never closed ]");
    EXPECT_EQ(tree.root().kind(), JSONValueKind::array);
    EXPECT_EQ(tree.root().range(), (SourceRange { 0, 3 }));
}

TEST(JSONStructuredParser, AnythingStartingLikeANumberIsOne)
{
    // A digit or a minus sign is enough to begin a number, and what follows isn't held to the JSON
    // grammar. A leading `+` or `.` is refused, as the error cases show.
    for (const std::string number : { "01", "1.", "-", "-.5", "1e", "-e5", "-0.50e+3" }) {
        SCOPED_TRACE(number);
        const JSONTree tree = parsedJSON(number);
        EXPECT_EQ(tree.root().kind(), JSONValueKind::number);
        // The spelling comes back unchanged, with no conversion to a numeric type that could lose
        // digits or fail on `-`.
        EXPECT_EQ(tree.root().value(), number);
        EXPECT_EQ(tree.root().range(), (SourceRange { 0, static_cast<std::int64_t>(number.size()) }));
    }
}

TEST(JSONStructuredParser, StringDisplayValueIsCutByCharacters)
{
    const std::string sixtyA(60, 'a');
    std::string lineAtTen(61, 'b');
    // Puts the newline within the part that is shown, where it becomes a space: ten letters, the
    // space and 49 letters make up the 60 characters before the ellipsis.
    lineAtTen[10] = '\n';
    // Each accented letter takes three bytes, so the first 180 bytes are exactly 60 characters,
    // and all 183 are one too many.
    const std::string accents = repeated("e\u0301", 61);
    struct Case {
        std::string decoded;
        std::string shown;
    };
    // At most 60 characters are shown, counted as a reader sees them. A carriage return and
    // newline count as one, so after 59 letters the pair still fits and only the `b` is cut. In
    // the last case the accent belongs to the sixtieth `e`, so it stays and the `x` goes.
    const Case cases[] = {
        { lineAtTen, "\"" + std::string(10, 'b') + " " + std::string(49, 'b') + "\u2026\"" },
        { sixtyA, "\"" + sixtyA + "\"" },
        { "a\nb\r\tc", "\"a b\r\tc\"" },
        { accents.substr(0, 180), "\"" + accents.substr(0, 180) + "\"" },
        { accents, "\"" + accents.substr(0, 180) + "\u2026\"" },
        { std::string(59, 'a') + "\r\nb", "\"" + std::string(59, 'a') + "\r \u2026\"" },
        { std::string(70, 'a') + "é", "\"" + sixtyA + "\u2026\"" },
        { repeated("é", 61), "\"" + repeated("é", 60) + "\u2026\"" },
        { std::string(60, 'e') + "\u0301x", "\"" + std::string(60, 'e') + "\u0301\u2026\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decoded);
        std::string text = "\"";
        // Writes the newline as an escape and everything else raw, which the parser accepts even
        // for tabs and carriage returns.
        for (const char ch : c.decoded)
            text += ch == '\n' ? std::string("\\n") : std::string(1, ch);
        EXPECT_EQ(parsedJSON(text + "\"").root().value(), c.shown);
    }
}

TEST(JSONStructuredParser, EscapesDecode)
{
    struct Case {
        std::string text;
        std::string shown;
    };
    // A surrogate pair combines as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00), so D83D
    // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The pairs D800 DC00 and DBFF DFFF are the two
    // ends of that range. A sign is accepted among the four places when the value fits, so `+0e9`
    // is é and `-000` is zero. Expected strings holding a NUL need an explicit length, or
    // construction would stop at it.
    const Case cases[] = {
        { R"("\u00E9")", "\"é\"" },
        { R"("\"\/\\\b\f\r\t")", "\"\"/\\\b\f\r\t\"" },
        { R"("\u+0e9")", "\"é\"" },
        { R"("\u-000")", std::string("\"\0\"", 3) },
        { R"("\u0000")", std::string("\"\0\"", 3) },
        // A character beyond U+FFFF comes as a high and a low surrogate escape.
        { R"("\uD83D\uDE00")", "\"😀\"" },
        { R"("\ud83d\ude00")", "\"😀\"" },
        { R"("\uD800\uDC00")", "\"\U00010000\"" },
        { R"("\uDBFF\uDFFF")", "\"\U0010FFFF\"" },
        { R"("a\uD834\uDD1Eb\uD83D\uDC4D\uD83C\uDFFD")", "\"a𝄞b👍🏽\"" },
        { R"("\uD83D\uDE00\u00E9\uD83D\uDE00")", "\"😀é😀\"" },
        { "\"" + repeated("\\uD83D\\uDE00", 61) + "\"", "\"" + repeated("😀", 60) + "\u2026\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsedJSON(c.text).root().value(), c.shown);
    }
}

// Ranges after an escaped pair count the twelve characters of its source text, not the one
// character it decodes to.
TEST(JSONStructuredParser, RangesAfterAnEscapedPairFollowTheSource)
{
    const std::string text = R"({"\uD83D\uDE00": "\uD83D\uDE00", "b": ["😀", "\uD83D\uDE00x", 1]})";
    struct Row {
        std::string path;
        std::optional<std::string> value;
        SourceRange range;
        std::optional<SourceRange> keyRange;
        std::string label;
    };
    // The same emoji has two lengths here: 14 units as a quoted pair of escapes and 4 as a quoted
    // literal. Value, path and label are alike for both spellings.
    const Row expected[] = {
        { "$", {}, { 0, 65 }, {}, "{2}" },
        { "$['😀']", "\"😀\"", { 17, 14 }, SourceRange { 1, 14 }, "😀: \"😀\"" },
        { "$.b", {}, { 38, 26 }, SourceRange { 33, 3 }, "b: [3]" },
        { "$.b[0]", "\"😀\"", { 39, 4 }, {}, "\"😀\"" },
        { "$.b[1]", "\"😀x\"", { 45, 15 }, {}, "\"😀x\"" },
        { "$.b[2]", "1", { 62, 1 }, {}, "1" },
    };
    const JSONTree tree = parsedJSON(text);
    const std::vector<const JSONNode*> nodes = preOrder(tree.root());
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(nodes[i]->path(), expected[i].path);
        EXPECT_EQ(nodes[i]->value(), expected[i].value);
        EXPECT_EQ(nodes[i]->range(), expected[i].range);
        EXPECT_EQ(nodes[i]->keyRange(), expected[i].keyRange);
        EXPECT_EQ(nodes[i]->label(), expected[i].label);
    }
    EXPECT_EQ(nodes[1]->key(), "😀");
}

TEST(JSONStructuredParser, LabelsCountChildren)
{
    const JSONTree tree = parsedJSON(R"({"items": [1, 2], "": 1, "o": {}})");
    const JSONNode& root = tree.root();
    EXPECT_EQ(root.label(), "{3}");
    EXPECT_EQ(root.children()[0].label(), "items: [2]");
    // An empty key is still a key, so the colon stays, unlike the label of a value that has none.
    EXPECT_EQ(root.children()[1].label(), ": 1");
    EXPECT_EQ(root.children()[2].label(), "o: {0}");
    EXPECT_EQ(parsedJSON("[]").root().label(), "[0]");
}

TEST(JSONStructuredParser, OddKeysGetPathsTheEvaluatorReads)
{
    for (const OddKey& c : oddKeys) {
        SCOPED_TRACE(c.json);
        const JSONTree tree = parsedJSON(c.json);
        EXPECT_EQ(firstLeaf(tree.root()).path(), c.path);
    }
}

// Paths are made on demand from the parent chain: deep in a large tree, and after the text and
// the first tree are gone.
TEST(JSONStructuredParser, OddKeyPathsComeFromTheParentChain)
{
    // Exactly 3,000 elements, each followed by a comma, so the odd document appended after them
    // gets index 3000.
    const std::string filler = repeated("{\"k\": [0, \"x\"]}, ", 3000);
    for (const OddKey& c : oddKeys) {
        SCOPED_TRACE(c.json);
        std::optional<JSONTree> kept;
        {
            const std::string text = R"({"list": [)" + filler + c.json + "]}";
            const JSONTree tree = parsedJSON(text);
            // The copy outlives both the text and the tree it was made from, which end with this
            // block. All reads below therefore depend on what the copy itself keeps alive.
            kept = tree;
        }
        const JSONNode& root = kept->root();
        const JSONNode& leaf = firstLeaf(root.children()[0].children()[3000]);
        // Replaces the leading `$` by the place of the embedded document: `$.c['a b']` becomes
        // `$.list[3000].c['a b']`.
        const std::string expected = "$.list[3000]" + c.path.substr(1);
        EXPECT_EQ(leaf.path(), expected);
        std::vector<const JSONNode*> chain;
        for (const JSONNode* node = &leaf; node != nullptr; node = node->parent())
            chain.push_back(node);
        // Compared by address: the walk to the null parent must end at the very root that the copy
        // hands out, not at an equal node elsewhere.
        EXPECT_EQ(chain.back(), &root);
        EXPECT_NE(std::find(chain.begin(), chain.end(), &root.children()[0].children()[3000]), chain.end());
        EXPECT_EQ(root.children()[0].children()[2999].children()[0].path(), "$.list[2999].k");
        // Values are read back from the source text, so this also shows that the tree still has
        // it.
        EXPECT_EQ(root.children()[0].children()[2999].children()[0].children()[1].value(), "\"x\"");
    }
}

TEST(JSONStructuredParser, TreeFitsInSixteenTimesItsText)
{
    if (!plainAllocator)
        GTEST_SKIP() << "the sanitizer's allocator reserves address space of its own";
    runDeathTestsAfresh();
    // The smallest values of each kind, and members, each in a text of a few MB: the tree, the
    // copy of the text and all the parse needs on the way fit in 16 times the text (with room for
    // the allocator's rounding), strings and keys whose shown form is kept aside included.
    const std::string texts[] = {
        "[" + repeated("0,", 1'000'000) + "0]",
        "[" + repeated("[],", 700'000) + "[]]",
        "[" + repeated("[0],", 500'000) + "[0]]",
        "[" + repeated("{\"a\":0},", 250'000) + "{}]",
        "{" + repeated("\"\":0,", 400'000) + "\"\":0}",
        "[" + repeated("\"\",", 700'000) + "\"\"]",
        "[" + repeated("\"\\n\",", 400'000) + "\"\"]",
        "[" + repeated("\"\n\",", 500'000) + "\"\"]",
        "{" + repeated("\"\xFF\":0,", 300'000) + "\"\":0}",
    };
    for (const std::string& text : texts) {
        // Cuts the trace short, because the whole text is megabytes long.
        SCOPED_TRACE(text.substr(0, 20));
        // The fixed 4 MiB is the room for rounding. In the tightest case, `0,` repeated, an
        // element has two bytes of text and so a share of 32 bytes, which must hold its node, its
        // part of the text copy and any working memory. Adding a field to the node can therefore
        // break this test.
        EXPECT_EXIT(
            parseWithin(text, 16 * text.size() + (std::size_t { 4 } << 20)), testing::ExitedWithCode(0), "");
    }
}

TEST(JSONStructuredParser, AllocationFailureIsAnError)
{
    if (!plainAllocator)
        GTEST_SKIP() << "the sanitizer's allocator reserves address space of its own";
    runDeathTestsAfresh();
    // The text is about 4 MB and the allowance 2 MiB, so even a copy of the text can't fit. The
    // parser has to turn the failed allocation into its own error, since only that message gives
    // status 1.
    const std::string text = "[" + repeated("0,", 2'000'000) + "0]";
    EXPECT_EXIT(parseWithin(text, std::size_t { 2 } << 20), testing::ExitedWithCode(1), "");
}
