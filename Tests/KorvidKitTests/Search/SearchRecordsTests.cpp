/*
 * Checks the small conversions around search records: joining a hit's path and anchor into a link,
 * cutting its taxonomy path into segments, and reading sort orders and output formats from
 * strings. The hits are built in place, so no index is needed.
 */
#include "KorvidKit/Search/SearchRecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(SearchHit, LocationLinkJoinsPathAndAnchor)
{
    SearchHit hit;
    hit.htmlPath = "a/b.html";
    hit.anchor = "p3";
    EXPECT_EQ(hit.locationLink(), "a/b.html#p3");
    hit.anchor = "";
    EXPECT_EQ(hit.locationLink(), "a/b.html");
    // The "#" appears only when both parts are set, so an anchor without a path stands alone.
    hit.htmlPath = "";
    hit.anchor = "p3";
    EXPECT_EQ(hit.locationLink(), "p3");
}

TEST(SearchHit, TaxonomySegmentsSplitAtEverySlash)
{
    SearchHit hit;
    hit.taxonomyPath = "Work /  Notes / 2024";
    EXPECT_THAT(hit.taxonomySegments(), ElementsAre("Work", "Notes", "2024"));
    // The empty piece between two adjacent slashes is dropped, not returned as a blank segment.
    hit.taxonomyPath = "A//B";
    EXPECT_THAT(hit.taxonomySegments(), ElementsAre("A", "B"));
    hit.taxonomyPath = "";
    EXPECT_THAT(hit.taxonomySegments(), IsEmpty());
}

TEST(SearchQueryOptions, RawValuesAreCaseSensitive)
{
    EXPECT_EQ(sortFromRawValue("relevance"), SearchQueryOptions::Sort::relevance);
    EXPECT_EQ(sortFromRawValue("Relevance"), std::nullopt);
    EXPECT_EQ(sortFromRawValue("sentDateOldest"), SearchQueryOptions::Sort::sentDateOldest);
    EXPECT_EQ(searchOutputFormatFromRawValue("markdown"), SearchOutputFormat::markdown);
    EXPECT_EQ(searchOutputFormatFromRawValue("JSON"), std::nullopt);
    EXPECT_EQ(SearchQueryOptions::allSorts.size(), 5u);
}
