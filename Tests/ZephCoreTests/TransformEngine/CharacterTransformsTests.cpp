/*
 * Checks the transforms that work character by character or trim a text, and the automatic one
 * that hands its text to another transform. The case tables run through shared helpers that look
 * up each transform by id. For auto, the tests compare both the transform picked and the output,
 * so choosing and delegating are checked apart.
 */
#include "TransformCases.h"

#include "ZephCore/TransformEngine/AutoTransform.h"

using namespace ZephCore;
using namespace ZephCore::TransformCases;

TEST(CharacterTransforms, Verdicts)
{
    // Blank text counts as empty for auto but not for text.trim, which accepts " \n" and may
    // return nothing.
    const VerdictCase cases[] = {
        { "text.uppercase", "", "Empty input." },
        { "text.lowercase", "x", "possible" },
        { "text.trim", " \n", "possible" },
        { "rot13", "", "Empty input." },
        { "rot18", "1", "possible" },
        { "auto", " \n\t", "Empty input." },
        { "auto", " x", "likely" },
    };
    expectVerdicts(cases);
}

TEST(CharacterTransforms, Outputs)
{
    // Case mapping can change the length ("ß" becomes "SS") and depends on position: a capital
    // sigma becomes "ς" at a word's end and "σ" elsewhere. In rot18 digits move by five, so 2024
    // becomes 7579 and a second pass restores it.
    const OutputCase cases[] = {
        { "text.uppercase", "straße ǆ", "STRASSE Ǆ" },
        { "text.uppercase", "123 !?", "123 !?" },
        { "text.lowercase", "ΟΔΟΣ ΣΑΣ", "οδος σας" },
        { "text.lowercase", "", "" },
        { "text.trim", " \t\u00A0 a b \r\n\u2028", "a b" },
        { "text.trim", " \n\r\n ", "" },
        { "rot13", "Hello, World!", "Uryyb, Jbeyq!" },
        { "rot13", "Uryyb, Jbeyq! é 2024", "Hello, World! é 2024" },
        { "rot18", "Hello 2024", "Uryyb 7579" },
        { "rot18", "Uryyb 7579", "Hello 2024" },
    };
    expectOutputs(cases);
}

TEST(AutoTransform, PicksTheBestRankedTransformForTheDetectedKind)
{
    struct Case {
        std::string text;
        std::string picked;
        std::string output;
    };
    // The two-line text suits all three line-sorting transforms; "Sort Lines" comes first of them
    // by name.
    const Case cases[] = {
        { "{\"b\":1,\"a\":2}", "json.beautify", "{\n  \"a\" : 2,\n  \"b\" : 1\n}" },
        { "SGVsbG8sIHdvcmxk", "base64.decode", "Hello, world" },
        { "just some words", "ascii", "just some words\n" },
        { "beta words\nalpha words\n", "lines.sort", "alpha words\nbeta words\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_NE(AutoTransform::picked(c.text), nullptr);
        EXPECT_EQ(AutoTransform::picked(c.text)->id(), c.picked);
        EXPECT_EQ(builtin("auto").transform(c.text), c.output);
    }
}

TEST(AutoTransform, PassesOptionsOnAndFailsOnBlankText)
{
    EXPECT_EQ(builtin("auto").transform("[1]", { .jsonIndent = 4 }), "[\n    1\n]");
    try {
        builtin("auto").transform("   ");
        ADD_FAILURE() << "did not throw";
    } catch (const TransformError& error) {
        EXPECT_EQ(error.kind(), TransformError::Case::notApplicable);
        EXPECT_STREQ(error.what(), "Empty input.");
    }
    // With nothing to pick the result is null, so callers must test it before use.
    EXPECT_EQ(AutoTransform::picked(""), nullptr);
}
