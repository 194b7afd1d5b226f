/*
 * Pins the text form of taxonomy paths: how slashes are normalised, how a path splits into parts
 * and compacts again, and how a prefix passes through the alias map. Path functions are static and
 * run without a resolver, while prefixes and match patterns need an instance built with or without
 * a config.
 */
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"

#include "KorvidKit/Taxonomy/KorvidConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(TaxonomyResolver, NormalizePathBringsSlashesIntoStoredForm)
{
    struct Case {
        std::string_view path;
        std::string expected;
    };
    // A path that already contains a slash with a blank on both sides is only trimmed at its ends,
    // so "x / y/z" keeps its bare slash. Otherwise empty parts vanish, but a part of blanks stays
    // as an empty one.
    const Case cases[] = {
        { "a/b/c", "a / b / c" },
        { "a//b", "a / b" },
        { "/a/b/", "a / b" },
        { " x / y/z ", "x / y/z" },
        { "a/  /b", "a /  / b" },
        { "", "" },
        { " \n ", "" },
        { "  Work ", "Work" },
        { "a\t/ b", "a / b" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        EXPECT_EQ(TaxonomyResolver::normalizePath(c.path), c.expected);
    }
}

TEST(TaxonomyResolver, SplitAndCompactPaths)
{
    EXPECT_THAT(
        TaxonomyResolver::splitPath("Work / Projects/Alpha"), ElementsAre("Work", "Projects", "Alpha"));
    // Splitting drops the blank part that normalizePath keeps.
    EXPECT_THAT(TaxonomyResolver::splitPath("a/  /b"), ElementsAre("a", "b"));
    EXPECT_THAT(TaxonomyResolver::splitPath(""), IsEmpty());
    EXPECT_THAT(TaxonomyResolver::splitPath("  "), IsEmpty());
    EXPECT_EQ(TaxonomyResolver::compactPath("Work / Notes"), "Work/Notes");
}

TEST(TaxonomyResolver, PrefixesResolveThroughAliases)
{
    const TaxonomyResolver resolver(
        KorvidConfig { { { "work", "Company / Work" }, { "Ün", "a/b" }, { "chain", "work" } } });
    struct Case {
        std::string_view prefix;
        std::string expected;
    };
    // An alias is followed once: "chain" gives "work", not "Company / Work". Case is ignored for
    // ASCII letters only, so "ÜN" misses the key "Ün".
    const Case cases[] = {
        { " Work ", "Company / Work" },
        { "WORK", "Company / Work" },
        { "Other", "Other" },
        { "Ün", "a / b" },
        { "ÜN", "ÜN" },
        { "chain", "work" },
        { "x/y", "x / y" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix));
        EXPECT_EQ(resolver.resolvePrefix(c.prefix), c.expected);
    }
    // One pattern is for the path itself and one for what lies below it, so "Workshop" fits
    // neither.
    EXPECT_EQ(
        TaxonomyResolver().matchPatterns("Work"), (TaxonomyResolver::MatchPatterns { "Work", "Work / %" }));
}
