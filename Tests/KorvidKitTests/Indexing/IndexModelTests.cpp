/*
 * Checks the text forms of the index model: the raw strings of its enums and the JSON of its
 * statistics. The enum tests go from text to value and back, and the statistics are encoded,
 * compared or decoded again, so that writer and reader must agree. No database is involved.
 */
#include "KorvidKit/Indexing/IndexModel.h"
#include "KorvidKit/Indexing/IndexStats.h"

#include "Platform/JsonReader.h"

#include <gtest/gtest.h>

using namespace KorvidKit;

TEST(IndexModel, RawValuesAreExactAndCaseSensitive)
{
    EXPECT_EQ(sourceKindFromRawValue("graph.mail.message"), SourceKind::graphMailMessage);
    EXPECT_EQ(rawValue(SourceKind::onenoteSection), "onenoteSection");
    // The enumerator's own name is not its raw value, which is graph.mail.message. Unknown text
    // gives no value and does not throw.
    for (const char* text : { "graphMailMessage", "File", "" })
        EXPECT_EQ(sourceKindFromRawValue(text), std::nullopt) << text;
    EXPECT_EQ(parseViewFromRawValue("content"), ParseView::content);
    EXPECT_EQ(parseViewFromRawValue("Content"), std::nullopt);
    const IndexedTextDocument document;
    EXPECT_FALSE(document.parentTitle || document.pageGuid || document.dateText);
}

TEST(IndexModel, StatisticsRoundTripThroughJson)
{
    // Only the path is given; the counts start at 0 and the lists empty.
    const IndexStats empty { "/x/index.sqlite" };
    const std::string json = encodeJson(empty);
    // Fixes the exact layout: keys in alphabetical order, a space on both sides of the colon,
    // slashes escaped, and empty lists written out instead of left off.
    EXPECT_EQ(json,
        "{\n  \"assetCount\" : 0,\n  \"corpora\" : [],\n  \"corpusCount\" : 0,\n"
        "  \"documentCount\" : 0,\n  \"documentKinds\" : [],\n  \"indexPath\" : \"\\/x\\/index.sqlite\",\n"
        "  \"linkCount\" : 0,\n  \"sourceCount\" : 0,\n  \"sourceKinds\" : [],\n"
        "  \"taxonomyBranches\" : [],\n  \"taxonomyPaths\" : [],\n  \"taxonomyRoots\" : []\n}");
    EXPECT_EQ(decodeIndexStatsJson(json), empty);

    IndexStats full = empty;
    full.documentCount = 3;
    full.taxonomyRoots = { { "A", 3 } };
    // A corpus without documents must survive the round trip with its count of 0.
    full.corpora = { { "notes", 3 }, { "empty", 0 } };
    EXPECT_EQ(decodeIndexStatsJson(encodeJson(full)), full);

    const AttachmentIndexStats attachments { 2, 3, { { "a.png", "abc", 2 } } };
    EXPECT_EQ(decodeAttachmentIndexStatsJson(encodeJson(attachments)), attachments);
    // The object has both counts but no list. A missing list is an error and is not read as empty.
    EXPECT_THROW(
        decodeAttachmentIndexStatsJson("{\"blobCount\": 1, \"referenceCount\": 1}"), Platform::JsonReadError);
}
