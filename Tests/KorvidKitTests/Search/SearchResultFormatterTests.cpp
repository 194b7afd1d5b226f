/*
 * Compares the text that the formatter renders for search hits and taxonomy trees with exact
 * expected output. One fixed set of hits goes through four formats and is checked against files in
 * the test data folder, while short results are spelled out in place. A change in spacing,
 * escaping or field order therefore fails here.
 */
#include "KorvidKit/Search/SearchResultFormatter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace KorvidKit;

namespace {

std::string expected(const std::string& name)
{
    // Binary mode keeps line endings byte for byte. A file that cannot be opened reads as an empty
    // string, so the comparison fails rather than this helper.
    std::ifstream in(std::string(KORVIDKIT_TEST_DATA) + "/search/" + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<SearchHit> fixedHits()
{
    // The hits mix accented letters, an emoji with a skin tone modifier, empty paths and anchors,
    // a snippet with a line break, and dates that are empty in one hit and absent in another.
    return {
        { 12, "notes", "Alpha", "Work / Projects / Café 👍🏽 plan", "Café 👍🏽 plan", "page-0",
            "/data/Work/Projects/Alpha/Alpha.html", "the [[plan]] for…", -1.5, "Tuesday, March 5, 2024",
            std::nullopt },
        { 7, "notes", "Home", "Home", "Notes", "", "", "", -0.25, "", "2024-03-05T10:00:00Z" },
        { 30, "notes", "B", "A / B", "Q", "page-2", "", "line one\nline two", 0.0, std::nullopt,
            std::nullopt },
    };
}

} // namespace

TEST(SearchResultFormatter, EveryFormatMatchesItsExpectedFile)
{
    struct Case {
        SearchOutputFormat format;
        const char* file;
    };
    const Case cases[] = {
        { SearchOutputFormat::text, "hits.text.expected" },
        { SearchOutputFormat::table, "hits.table.expected" },
        { SearchOutputFormat::json, "hits.json.expected" },
        { SearchOutputFormat::markdown, "hits.markdown.expected" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(SearchResultFormatter::format("plan \"a/b\"", fixedHits(), c.format), expected(c.file));
    }
}

TEST(SearchResultFormatter, NoHits)
{
    EXPECT_EQ(SearchResultFormatter::format("q", {}, SearchOutputFormat::text), "No matches.");
    EXPECT_EQ(SearchResultFormatter::format("q", {}, SearchOutputFormat::table), "No matches.");
    EXPECT_EQ(SearchResultFormatter::format("q", {}, SearchOutputFormat::markdown), "_No matches._");
    EXPECT_EQ(SearchResultFormatter::format("nothing/here", {}, SearchOutputFormat::json),
        expected("empty.json.expected"));
    // 0xFF can never occur in UTF-8, so it comes out as U+FFFD, the bytes EF BF BD, and the JSON
    // stays valid text.
    EXPECT_EQ(SearchResultFormatter::format("bad \xFF", {}, SearchOutputFormat::json),
        "{\"query\":\"bad \xEF\xBF\xBD\",\"count\":0,\"results\":[]}");
}

TEST(SearchResultFormatter, TaxonomyListings)
{
    const std::vector<TaxonomyNode> flat { { "A", "A", 1, {} }, { "B", "B", 2, {} } };
    // Top-level nodes are separated by a blank line, while children follow their parent directly.
    EXPECT_EQ(SearchResultFormatter::formatTaxonomy(flat, false, false, 0), "A (A)\n\nB (B)\n");
    const std::vector<TaxonomyNode> nested { { "A", "A", 1, { { "B", "A / B", 1, {} } } } };
    EXPECT_EQ(SearchResultFormatter::formatTaxonomy(nested, false, false, 0), "A (A)\n  B (A/B)\n");
    // The first flag adds the node's count, and the last argument is the starting depth at two
    // spaces a level, so depth 1 puts A after two spaces and B after four.
    EXPECT_EQ(SearchResultFormatter::formatTaxonomy(nested, true, false, 1), "  A (A, 1)\n    B (A/B, 1)\n");
    EXPECT_EQ(
        SearchResultFormatter::formatTaxonomy({ { "Notes", "Notes", 3, {} } }, true, true, 0), "Notes (3)\n");
    EXPECT_EQ(SearchResultFormatter::formatTaxonomy(nested, false, true, 0), "A\n  B\n");
    EXPECT_EQ(SearchResultFormatter::formatTaxonomy({}, false, false, 0), "");
}
