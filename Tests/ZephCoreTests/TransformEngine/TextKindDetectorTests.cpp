/*
 * Checks how text is sorted into kinds and how the two JSON cleaners edit text. The verdict test
 * runs a table in which neighbouring rows differ by one feature, so a failing row points at the
 * rule that moved. The cleaner test calls both helpers directly and compares exact output, spaces
 * and line breaks included.
 */
#include "ZephCore/TransformEngine/TextKindDetector.h"

#include <gtest/gtest.h>

using namespace ZephCore;

TEST(TextKindDetector, VerdictTable)
{
    struct Case {
        std::string text;
        TextKind kind;
    };
    // Length decides some rows: the 12 characters of "AAECAwQFBgcI" are base64, while the 7 of
    // "AAECAwQ" are plain because 7 is not a multiple of 4. An ordinary word such as "abcdefgh",
    // with 8 letters, therefore counts as base64 too.
    const Case cases[] = {
        { "", TextKind::unknown },
        { " \n\t\r\n\u00A0", TextKind::unknown },
        { "{\"a\": 1}", TextKind::json },
        { "{a: 1}", TextKind::plain },
        { "{\n  // note\n  \"a\": [1, 2,],\n}", TextKind::json },
        { "[1, 2] /* never closed ]", TextKind::json },
        { "[\n  1,\n  2\n]", TextKind::json },
        { "42", TextKind::plain },
        { "\"quoted\"", TextKind::plain },
        { "{\"s\": \"// not a comment\", \"t\": \"a,]\"}", TextKind::json },
        { "<note>hi</note>", TextKind::xml },
        { "<p>Hello</p>", TextKind::html },
        { "<b>bold</b>", TextKind::xml },
        { "<x><DIV>y</DIV></x>", TextKind::html },
        { "<no closing bracket", TextKind::plain },
        { "https://example.com/a?b=c", TextKind::url },
        { "HTTPS://EXAMPLE.COM", TextKind::url },
        { "https://example.com/a b", TextKind::plain },
        { "https://example.com/a\tb", TextKind::url },
        { "  ftp://host/file \n", TextKind::url },
        { "https://a\nhttps://b", TextKind::plain },
        { "AAECAwQFBgcI", TextKind::base64 },
        { "SGVsbG8=", TextKind::base64 },
        { "AAECAwQ", TextKind::plain },
        { "AAECAw\nQFBgcI", TextKind::base64 },
        { "AAECAw\r\nQFBgcI", TextKind::base64 },
        { "AAECAw QFBgcI", TextKind::plain },
        { "AAEC=wQFBgcI", TextKind::plain },
        { "abcdefgh", TextKind::base64 },
        { "# Title\ntext", TextKind::markdown },
        { "\n\n# Title", TextKind::markdown },
        { "#### deep", TextKind::plain },
        { "   - item", TextKind::markdown },
        { "\t- item", TextKind::plain },
        { "\t- item **bold**", TextKind::markdown },
        { "see [the docs](https://x)", TextKind::markdown },
        { "see [] (x) and [a]() only", TextKind::plain },
        { "[a][b](c)", TextKind::markdown },
        { "x\r\n# not a line start", TextKind::plain },
        { "x\n# heading", TextKind::markdown },
        { "```\ncode\n```", TextKind::markdown },
        { "hello world", TextKind::plain },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextKindDetector::detect(c.text), c.kind);
    }
}

TEST(TextKindDetector, CleanersWorkOutsideStringsOnly)
{
    EXPECT_EQ(TextKindDetector::stripJSONCommentsForDetection("[1 /*/ x */, \"/*\" // y\r\n]"),
        "[1 , \"/*\" \r\n]");
    EXPECT_EQ(TextKindDetector::stripJSONCommentsForDetection("a/"), "a/");
    // The escaped quote does not end the string, so the first "//" is content and just the second
    // starts a comment.
    EXPECT_EQ(TextKindDetector::stripJSONCommentsForDetection("\"\\\"//\"//x"), "\"\\\"//\"");
    EXPECT_EQ(TextKindDetector::stripTrailingJSONCommasForDetection("[1, \n]"), "[1 \n]");
    // With no closing bracket after the spaces, the comma is not a trailing one and stays.
    EXPECT_EQ(TextKindDetector::stripTrailingJSONCommasForDetection("[1,  "), "[1,  ");
    EXPECT_EQ(TextKindDetector::stripTrailingJSONCommasForDetection("{\"a,}\":1,}"), "{\"a,}\":1}");
}
