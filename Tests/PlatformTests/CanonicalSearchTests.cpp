/*
 * Checks a text search that treats composed and decomposed characters as equal and, as called
 * here, ignores case. One test places hits across the borders of the folded stretches, the other
 * pauses a scan after each hit and compares the result with an uninterrupted run.
 */
#include "Platform/CanonicalSearch.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Hit = std::pair<std::int64_t, std::int64_t>;

// Locations and lengths count UTF-16 units of the text, not of the query.
std::vector<Hit> allHits(std::u16string_view text, std::u16string_view query)
{
    std::vector<Hit> hits;
    Platform::visitCanonicalMatches(text, query, false,
        [&](std::int64_t location, std::int64_t length) { hits.emplace_back(location, length); });
    return hits;
}

} // namespace

// The text is folded a stretch of 16,384 units at a time: a hit across the end of one is found
// whole, whatever the characters there fold to.
TEST(CanonicalScan, FindsHitsAcrossTheStretchesItFolds)
{
    struct Case {
        std::size_t at;
        std::u16string piece;
        std::u16string query;
        std::int64_t length;
    };
    const Case cases[] = {
        { 16383, u"ab", u"ab", 2 },
        { 16383, u"e\u0301", u"\u00E9", 2 },
        { 16382, u"\u00C9T\u00C9", u"e\u0301te\u0301", 3 },
        { 32765, u"Stra\u00DFe", u"STRASSE", 6 },
        { 16383, u"\U0001F600", u"\U0001F600", 2 },
    };
    for (const Case& entry : cases) {
        const std::u16string text = std::u16string(entry.at, u'x') + entry.piece + std::u16string(100, u'y');
        EXPECT_EQ(allHits(text, entry.query), (std::vector<Hit> { { entry.at, entry.length } })) << entry.at;
    }
}

TEST(CanonicalScan, PausedAfterEveryHitItFindsWhatOneRunFinds)
{
    std::u16string text;
    // One piece in three has the accented letter, which makes 10,000 hits; the plain "ec" in the
    // others must not match.
    for (int piece = 0; piece < 30'000; ++piece)
        text += piece % 3 == 0 ? u"ab\u00E9cd " : u"abecd ";
    Platform::CanonicalScan scan(text, u"\u00E9C", false);
    std::vector<Hit> paced;
    int runs = 0;
    // Returning false from the visitor pauses the scan, and run gives false until the text is
    // finished. The last hit pauses too, so one further run ends the loop uncounted.
    while (!scan.run(
        [&](std::int64_t location, std::int64_t length) {
            paced.emplace_back(location, length);
            return false;
        },
        [] { return false; }))
        ++runs;
    EXPECT_EQ(paced, allHits(text, u"\u00E9C"));
    EXPECT_EQ(paced.size(), 10'000u);
    EXPECT_EQ(runs, 10'000);
}
