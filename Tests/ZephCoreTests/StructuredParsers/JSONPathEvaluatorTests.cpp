/*
 * Evaluates JSONPath expressions over trees parsed from JSON text and compares the outcome, which
 * is either a list of node pointers or an error with a message and a location. The pointers lead
 * into the tree, so a test keeps its tree alive until the matches have been checked. The first
 * tests cover syntax errors, selection order and the round trip from a node's path back to the
 * node. The later ones cover the limit on node visits, and the last runs in child processes with
 * capped memory, which report through their exit status.
 */
#include "ZephCore/StructuredParsers/JSONPathEvaluator.h"

#include "ParsedTrees.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ZephCore;
using namespace ZephCoreTests;

namespace {

// Flattens either outcome to strings, so one comparison covers both: matches become their paths,
// and an error becomes a single entry of the form `message @ location`.
std::vector<std::string> selected(std::string_view expression, const JSONNode& root)
{
    return selectedPaths(JSONPathEvaluator::evaluate(expression, root));
}

// `count` combining acute accents.
std::string marks(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "\u0301";
    return text;
}

// Ends the process: 0 for matches, 1 for the work error, 2 for any other error.
[[noreturn]] void evaluateWithin(
    std::string_view expression, const JSONNode& root, std::uint64_t visitLimit, std::size_t allowance)
{
    // The cap comes after the tree is built, so it bears on the evaluation and not on the parse.
    capAddressSpace(allowance);
    const JSONPathResult result = JSONPathEvaluator::evaluate(expression, root, visitLimit);
    if (!std::holds_alternative<JSONPathError>(result))
        std::_Exit(0);
    // The message goes on with the limit in force, so only its start is compared.
    std::_Exit(std::get<JSONPathError>(result).message.starts_with("Path needs too much work") ? 1 : 2);
}

} // namespace

TEST(JSONPathEvaluator, SyntaxErrorsCountCharacters)
{
    struct Case {
        std::string expression;
        std::string message;
        std::int64_t location;
    };
    // Locations count whole characters as a reader sees them. In `$['😀' x]` the emoji is one
    // character, which puts `x` at 6, and in `$.e` + U+0301 + ` x` the accent belongs to the `e`,
    // which puts `x` at 4. Leading blanks count too, so `  a` fails at 2. A minus sign begins an
    // integer and makes `$[-]` invalid, while `+` begins none. The last case keeps 60 code points,
    // the `x` and 59 marks, before the ellipsis.
    const Case cases[] = {
        { "", "Expected '$'", 0 },
        { "a", "Expected '$'", 0 },
        { "  a", "Expected '$'", 2 },
        { "$.a. ", "Expected identifier", 4 },
        { "$.", "Expected identifier", 2 },
        { "$.a.", "Expected identifier", 4 },
        { "$.['key']", "Expected identifier", 2 },
        { "$.[0]", "Expected identifier", 2 },
        { "$. a", "Expected identifier", 2 },
        { "$..", "Expected identifier", 3 },
        { "$.😀", "Expected identifier", 2 },
        { "$[", "Expected integer", 2 },
        { "$[0", "Expected ']'", 3 },
        { "$[*", "Expected ']'", 3 },
        { "$['a", "Unterminated quoted string", 4 },
        { "$['a\\']", "Unterminated quoted string", 7 },
        { "$[-]", "Invalid integer", 2 },
        { "$[99999999999999999999]", "Invalid integer", 2 },
        { "$[\u0661]", "Invalid integer", 2 },
        { "$[+1]", "Expected integer", 2 },
        { "$ a", "Unexpected 'a' \u2014 expected '.', '..', or '['", 2 },
        { "$👍🏽", "Unexpected '👍🏽' \u2014 expected '.', '..', or '['", 1 },
        { "$['😀' x]", "Expected ']'", 6 },
        { "$.e\u0301 x", "Unexpected 'x' \u2014 expected '.', '..', or '['", 4 },
        // One character of a hundred marks is quoted cut short.
        { "$ x" + marks(100), "Unexpected 'x" + marks(59) + "\u2026' \u2014 expected '.', '..', or '['", 2 },
    };
    const JSONTree tree = parsedJSON("{}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const JSONPathResult result = JSONPathEvaluator::evaluate(c.expression, tree.root());
        // Leaves the test on a mismatch, because std::get on the alternative not held would throw.
        ASSERT_TRUE(std::holds_alternative<JSONPathError>(result));
        EXPECT_EQ(std::get<JSONPathError>(result), (JSONPathError { c.message, c.location }));
    }
}

TEST(JSONPathEvaluator, SelectsInDocumentOrder)
{
    // Both members named `a` must survive parsing, and they share the path `$.a`. The last key
    // decodes to a precomposed é, which the query spelled with `e` and U+0301 must still find.
    const JSONTree tree = parsedJSON(R"({
        "a": {"a": 1, "b": [10, 20, 30]},
        "a": 2,
        "c d": {"x": 3},
        "": 4,
        "items": [{"t": 1}, {"t": 2}],
        "caf\u00e9": 5
    })");
    struct Case {
        std::string expression;
        std::vector<std::string> paths;
    };
    // A descent lists a node before its children and those before its next sibling, so `$..a`
    // gives the first `a`, the `a` inside it, then the second `a`. Negative indexes count from the
    // end: with three elements, -1 is index 2 and -4 falls before the start. An index out of
    // range, or a step that doesn't fit the kind of node, selects nothing and is no error.
    const Case cases[] = {
        { "$", { "$" } },
        { "  $  ", { "$" } },
        { "$.a", { "$.a", "$.a" } },
        { "$..a", { "$.a", "$.a.a", "$.a" } },
        { "$.a.b[-1]", { "$.a.b[2]" } },
        { "$.a.b[0]", { "$.a.b[0]" } },
        { "$.a.b[3]", {} },
        { "$.a.b[-4]", {} },
        { "$.a[1]", {} },
        { "$.a.b.*", { "$.a.b[0]", "$.a.b[1]", "$.a.b[2]" } },
        { "$.items[*].t", { "$.items[0].t", "$.items[1].t" } },
        { "$.items.*.t", { "$.items[0].t", "$.items[1].t" } },
        { "$..t", { "$.items[0].t", "$.items[1].t" } },
        { "$.*.*", { "$.a.a", "$.a.b", "$['c d'].x", "$.items[0]", "$.items[1]" } },
        { "$..*",
            { "$.a", "$.a.a", "$.a.b", "$.a.b[0]", "$.a.b[1]", "$.a.b[2]", "$.a", "$['c d']", "$['c d'].x",
                "$['']", "$.items", "$.items[0]", "$.items[0].t", "$.items[1]", "$.items[1].t", "$.café" } },
        { "$[ 'c d' ].x", { "$['c d'].x" } },
        { "$[\"c d\"]", { "$['c d']" } },
        { "$['']", { "$['']" } },
        { "$.cafe\u0301", { "$.café" } },
        { "$..*..*..t", { "$.items[0].t", "$.items[1].t" } },
        { "$.*[0]", { "$.items[0]" } },
        { "$.a.a.*", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(selected(c.expression, tree.root()), c.paths);
    }
}

TEST(JSONPathEvaluator, EveryParsedPathSelectsItsNode)
{
    // These are JSON source, pasted between quotes, so `\\\\` here is a key of one backslash. The
    // keys near the end start or finish with code points that can join a neighbour into one
    // character, such as the quote that surrounds them in a path.
    const std::vector<std::string> keys = {
        "",
        "a",
        "a.b",
        "it's",
        "\\\"hi\\\"",
        "a b",
        "a/b",
        "@id",
        "$ref",
        "ns:x",
        "\\\\",
        "a\\\\'b",
        "ends\\\\",
        "*",
        "..",
        "[0]",
        "'",
        "''",
        "]",
        "-",
        "0",
        "x\\ny",
        "\\t",
        "名前",
        "e\u0301",
        "\u0301x",
        "😀",
        "👍🏽",
        "🇫🇷",
        "\\uD83D\\uDE00",
        "a\\uD83D\\uDC4D\\uD83C\\uDFFD",
        "a\u200D",
        "\u0D4E",
        "\u0D4Ea",
        "\u0915\u094D",
        "\u0600x",
    };
    std::string text = "{";
    for (const std::string& key : keys) {
        const std::string quoted = "\"" + key + "\"";
        // Adds ten nodes per key: the member's object, the array with its five descendants, the
        // two nested objects under empty keys with their one leaf, and the null. The key thus
        // appears after a name, an index and an empty key.
        text += quoted + ": {" + quoted + ": [{" + quoted + ": 1}, [2]], \"\": {\"\": {" + quoted + ": 0}}, "
            + quoted + ": null},";
    }
    text += "}";
    const JSONTree tree = parsedJSON(text);
    const std::vector<const JSONNode*> nodes = preOrder(tree.root());
    ASSERT_EQ(nodes.size(), 1 + keys.size() * 10);
    for (const JSONNode* node : nodes) {
        SCOPED_TRACE(node->path());
        const JSONPathResult result = JSONPathEvaluator::evaluate(node->path(), tree.root());
        ASSERT_TRUE(std::holds_alternative<std::vector<const JSONNode*>>(result));
        const auto& matches = std::get<std::vector<const JSONNode*>>(result);
        // Looks for the node by address among the matches instead of expecting it alone, since the
        // array and the null share a key and therefore a path.
        EXPECT_NE(std::find(matches.begin(), matches.end(), node), matches.end());
    }
}

TEST(JSONPathEvaluator, RunawayDescentIsRefused)
{
    const JSONTree tree = parsedJSON(std::string(500, '[') + std::string(500, ']'));
    // The limit is the default one. The 500 arrays form a chain, and a node reached by several
    // routes is counted for each. The first step selects 499 nodes, the second 124,251 pairs, and
    // the third would meet about 20.6 million triples, so it is the step at 7 that passes ten
    // million.
    EXPECT_EQ(selected("$..*..*..*", tree.root()),
        std::vector<std::string> { "Path needs too much work (more than 10000000 node visits) @ 7" });
}

TEST(JSONPathEvaluator, WorkPastTheLimitIsAnErrorAtItsStep)
{
    // 200 members, each an array of 200 numbers: 40,200 nodes.
    std::string text = "{";
    for (int i = 0; i < 200; ++i) {
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": [";
        for (int j = 0; j < 200; ++j)
            text += j ? ",1" : "1";
        text += "]";
    }
    text += "}";
    const JSONTree tree = parsedJSON(text);
    struct Case {
        std::string expression;
        std::uint64_t limit;
        std::string outcome;
    };
    // An empty outcome stands for success. In `$.*[*]` the first step meets just 200 members, so
    // the limit of 30,000 is passed among the 40,000 elements of the second step, whose bracket is
    // at 3.
    const Case cases[] = {
        { "$..*", 100'000, "" },
        { "$..*", 40'000, "Path needs too much work (more than 40000 node visits) @ 1" },
        { "$.*[*]", 30'000, "Path needs too much work (more than 30000 node visits) @ 3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression.substr(0, 20));
        const JSONPathResult result = JSONPathEvaluator::evaluate(c.expression, tree.root(), c.limit);
        if (c.outcome.empty())
            EXPECT_TRUE(std::holds_alternative<std::vector<const JSONNode*>>(result));
        else
            EXPECT_EQ(selectedPaths(result), std::vector<std::string> { c.outcome });
    }
}

TEST(JSONPathEvaluator, DescentStopsAtItsBudgetBeforeListingAWideLevel)
{
    if (!plainAllocator)
        GTEST_SKIP() << "the sanitizer's allocator reserves address space of its own";
    runDeathTestsAfresh();
    // A million elements at one level, and the same under 300 levels of nesting: a descent that
    // listed a level before counting it would hold 8 MB of pointers before its first visit. One
    // that counts a level as it enters it stops there, within a few KB.
    std::string flat = "[";
    for (int i = 0; i < 1'000'000; ++i)
        flat += "0,";
    flat += "{\"k\": 0}]";
    const std::string deep = std::string(300, '[') + flat + std::string(300, ']');
    // The element type is spelled out because `&flat` and `&deep` differ in constness, which would
    // defeat deduction.
    for (const std::string* text : std::initializer_list<const std::string*> { &flat, &deep }) {
        const JSONTree tree = parsedJSON(*text);
        // With 300 levels and a limit of 1,000, the budget lasts through the nesting and runs out
        // at the wide level. On the flat text, `$.*..*` meets that level in its plain wildcard
        // step already.
        for (const char* expression : { "$..*", "$..k", "$.*..*" }) {
            SCOPED_TRACE(expression);
            // The child process takes the cap and the exit, so the test process is left as it was.
            // The 1 MiB allowance is far below the 8 MB a full list of the level would need.
            EXPECT_EXIT(evaluateWithin(expression, tree.root(), 1'000, std::size_t { 1 } << 20),
                testing::ExitedWithCode(1), "");
        }
    }
}
