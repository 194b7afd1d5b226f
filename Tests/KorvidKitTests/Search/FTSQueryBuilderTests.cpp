/*
 * Covers how search terms become an FTS5 query string. build quotes the required terms and joins
 * them with AND, then appends every exclusion behind a NOT; plainTerms cuts typed text into such
 * terms; resolve chooses between a raw query and the built one. An absent result means there is
 * nothing to search for, which differs from a query that FTS5 rejects.
 */
#include "KorvidKit/Search/FTSQueryBuilder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(FTSQueryBuilder, BuildQuotesEveryTerm)
{
    struct Case {
        StructuredSearchQuery query;
        std::optional<std::string> expected;
    };
    // Quoting turns operators and punctuation into plain text, and a quote inside a term is
    // doubled: a"b becomes "a""b". Terms are trimmed first, and inner spaces stay, which makes a
    // phrase. Repeated terms are kept at this stage.
    const Case cases[] = {
        { { { "alpha" }, {} }, "\"alpha\"" },
        { { { "alpha", "beta" }, {} }, "\"alpha\" AND \"beta\"" },
        { { { "alpha", "beta" }, { "gamma" } }, "\"alpha\" AND \"beta\" NOT \"gamma\"" },
        { { { "alpha" }, { "gamma", "delta" } }, "\"alpha\" NOT \"gamma\" NOT \"delta\"" },
        { { { "two words" }, {} }, "\"two words\"" },
        { { {}, {} }, std::nullopt },
        { { { "   " }, {} }, std::nullopt },
        { { { "a\"b" }, {} }, "\"a\"\"b\"" },
        { { { " \n padded\t" }, {} }, "\"padded\"" },
        { { { "NOT", "OR", "c++", "x*" }, {} }, "\"NOT\" AND \"OR\" AND \"c++\" AND \"x*\"" },
        { { { "a", "a" }, { "" } }, "\"a\" AND \"a\"" },
        // Exclusions alone: FTS5 has no unary NOT and rejects this, so the search fails.
        { { {}, { "gamma" } }, "NOT \"gamma\"" },
        // Terms without a letter or digit name no word and are left out.
        { { { "alpha", "-" }, {} }, "\"alpha\"" },
        { { { "ordinary", "&", "note" }, { "\u2014" } }, "\"ordinary\" AND \"note\"" },
        { { { "\u00E9psilon", "\U0001F600" }, {} }, "\"\u00E9psilon\"" },
        { { { "-", "\u2014", "\"" }, {} }, std::nullopt },
        { { { "x-", "\u00B7y" }, {} }, "\"x-\" AND \"\u00B7y\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.value_or("absent"));
        EXPECT_EQ(FTSQueryBuilder::build(c.query), c.expected);
    }
    // isEmpty looks at the lists and not at the text in them: one blank term makes the query
    // non-empty, although build returns nothing for it. The extra parentheses keep the macro from
    // splitting its argument at the commas within the braces.
    EXPECT_FALSE((StructuredSearchQuery { { "   " }, {} }.isEmpty()));
    EXPECT_TRUE(StructuredSearchQuery {}.isEmpty());
}

TEST(FTSQueryBuilder, PlainTermsAndResolve)
{
    // Only whitespace separates terms. Quotes do not group words, so "two words" falls into two
    // terms that each keep one quote mark.
    EXPECT_THAT(FTSQueryBuilder::plainTerms(" e-mail\tc++\n\ndon't   \"two words\" "),
        ElementsAre("e-mail", "c++", "don't", "\"two", "words\""));
    EXPECT_THAT(FTSQueryBuilder::plainTerms(""), IsEmpty());
    // U+2028, the Unicode line separator, counts as whitespace too.
    EXPECT_THAT(FTSQueryBuilder::plainTerms(" \u2028 "), IsEmpty());
    EXPECT_EQ(FTSQueryBuilder::resolve({ "alpha" }, {}, "   "), "\"alpha\"");
    EXPECT_EQ(FTSQueryBuilder::resolve({ "alpha" }, {}, std::nullopt), "\"alpha\"");
    // A raw query that is not blank wins over both lists, so the exclusion x is gone. It is
    // trimmed but not checked: the unclosed parenthesis passes through.
    EXPECT_EQ(FTSQueryBuilder::resolve({ "alpha" }, { "x" }, "  raw OR (fts*  "), "raw OR (fts*");
    EXPECT_EQ(FTSQueryBuilder::resolve({}, {}, std::nullopt), std::nullopt);
}
