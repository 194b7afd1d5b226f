/*
 * Exercises the limits a full-text query passes through before SQLite's FTS5 sees it. Folding
 * repeated operands, counting the words that remain and refusing a query over the bound are
 * checked apart, then together through bounded. The order matters there: repeats are folded first,
 * so a long run of one word passes while the same number of different words throws. Text that FTS5
 * cannot parse comes back unchanged, which leaves the error report to FTS5.
 */
#include "KorvidKit/Search/FTSQueryBounds.h"

#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "RepeatedText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using testing::StrEq;
using testing::ThrowsMessage;
using TestSupport::repeated;

TEST(FTSQueryBounds, RepeatsOfOneRunAreMergedAndNothingElse)
{
    struct Case {
        const char* query;
        const char* merged;
    };
    // An operand is compared whole, with its column filter, its + chain or its NEAR group, so
    // title:a and a stay apart and the repeats within NEAR(a a b) survive. Each side of NOT folds
    // by itself: "a a NOT b b" becomes "a NOT b". In "(a a) AND a" the group folds to (a), and the
    // later a then repeats it.
    const Case cases[] = {
        { "n* n* n*", "n*" },
        { "alpha beta alpha", "alpha beta" },
        { "\"a\" AND \"b\" AND \"a\" AND \"a\"", "\"a\" AND \"b\"" },
        { "a OR b OR a OR b", "a OR b" },
        { "x OR (a OR a)", "x OR (a)" },
        { "(a a) AND a", "(a)" },
        { "a a NOT b b", "a NOT b" },
        { "title:a title:a a", "title:a a" },
        { "NEAR(a a b) NEAR(a a b)", "NEAR(a a b)" },
        { "a + a a + a", "a + a" },
        { "\"two words\" two words", "\"two words\" two words" },
        // Not commutative, or inside a phrase: kept.
        { "a NOT a", "a NOT a" },
        { "\"a a a\"", "\"a a a\"" },
        { "^a a", "^a a" },
        // FTS5 reads none of these; its own message must reach the caller.
        { "c++ c++", "c++ c++" },
        { "(a) (a)", "(a) (a)" },
        { "a a \"open", "a a \"open" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(FTSQueryBounds::mergedRepeats(c.query), c.merged);
    }
}

TEST(FTSQueryBounds, TermsAreTheWordsOfPhrases)
{
    struct Case {
        const char* query;
        std::size_t terms;
    };
    // Column names and the NEAR distance are not terms, whereas "e-mail" counts as two. Repeats
    // count in full here, since termCount does no merging.
    const Case cases[] = {
        { "", 0 },
        { "alpha", 1 },
        { "\"two words\" three", 3 },
        { "a AND b OR c NOT d", 4 },
        { "title:alpha {title body}: beta -body: gamma", 3 },
        { "NEAR(a b c, 10)", 3 },
        { "n* n* n*", 3 },
        { "\"e-mail\" caf\xC3\xA9", 3 },
        // Barewords to FTS5's query parser, yet split by its tokenizer.
        { "alpha\u00A0beta\u00A0gamma", 3 },
        { "alpha\u00B7beta", 2 },
        { "\"\u2014\" \U0001F600", 0 },
        { "\u00E9psilon\u3000\u6F22\u5B57", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(FTSQueryBounds::termCount(c.query), c.terms);
    }
}

TEST(FTSQueryBounds, AQueryOfTooManyTermsIsRefusedAfterItsRepeatsMerge)
{
    // Holds w0 to w63, exactly the permitted 64 terms. It must come back unchanged, down to the
    // trailing space, and one more word tips it to 65.
    std::string atBound;
    for (std::size_t i = 0; i < FTSQueryBounds::maxTerms; ++i)
        atBound += "w" + std::to_string(i) + " ";
    EXPECT_EQ(FTSQueryBounds::bounded(atBound), atBound);
    EXPECT_THAT([&] { FTSQueryBounds::bounded(atBound + "extra"); },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: query too long: 65 terms (at most 64)")));
    EXPECT_EQ(FTSQueryBounds::bounded(repeated("word", 2000)), "word");
    // Repeats inside NEAR are not merged, so all 2000 still count.
    EXPECT_THAT([&] { FTSQueryBounds::bounded("NEAR(" + repeated("word", 2000) + ")"); },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: query too long: 2000 terms (at most 64)")));
    // No-break spaces make this one bareword to the query parser, so a count of barewords would
    // give 1 and let 10000 words through.
    std::string joined = "w0";
    for (int i = 1; i < 10000; ++i)
        joined += "\u00A0w" + std::to_string(i);
    EXPECT_THAT([&] { FTSQueryBounds::bounded(joined); },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: query too long: 10000 terms (at most 64)")));
}
