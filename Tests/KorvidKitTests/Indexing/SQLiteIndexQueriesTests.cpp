/*
 * Checks the read side of the index: browsing, searching, single lookups, attachments and
 * statistics, against a small set of documents whose expected answers are worked out by hand. The
 * fixture writes them through a store and then queries that same store, so each test starts from
 * the same rows in a fresh folder. Some tests first add a source of their own, which changes the
 * counts and orders they expect. Filters and sort orders travel in an options value, and a
 * taxonomy resolver goes along with it to turn aliases into paths. The closing test uses a store
 * that was never opened.
 */
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"

#include "CorpusTesting.h"
#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"
#include "TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using namespace CorpusTesting;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

using Sort = SearchQueryOptions::Sort;

// Overwrites the kind as well as the date, so a caller who wants only a date still gets
// "onenotePage" unless it names another kind.
IndexedTextDocument dated(
    IndexedTextDocument document, std::optional<std::string> dateText, std::string kind = "onenotePage")
{
    document.dateText = std::move(dateText);
    document.documentKind = std::move(kind);
    return document;
}

// Five documents: three under Work-like paths, one undated, one mail with an attachment.
class CorpusQueries : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the file must be open before a corpus can begin, and a source is
        // stored under the corpus begun last.
        store.open(folder.path() / "index.sqlite");
        store.beginCorpus({ "notes", std::nullopt });
        // "Workshop" begins with the same letters as "Work" but is a different node, which is what
        // the "under" filter is tested with. The third date is written in words to show that it
        // sorts and filters like the ISO ones.
        store.upsertSource(source("nb/work"), parseInfo(), "nb/work/work.html",
            { dated(page(0, "Root", "From: Bob\nroot page text", "Work"), "2024-03-01"),
                dated(page(1, "Child", "the quick brown fox jumps", "Work / Projects / X"), "2024-03-05"),
                dated(page(2, "Sibling", "sibling text", "Workshop"), "March 10, 2024") },
            {});
        store.upsertSource(
            source("nb/home"), parseInfo(), std::nullopt, { page(0, "Undated", "undated text", "Home") }, {});
        IndexedTextDocument mail = dated(
            page(0, "Mail", "From: Adam\nTo: Eve\nbrown paper", "Inbox"), "2024-02-01", "mailMessage");
        // The assets are given with b before a, so a result with a first cannot simply be the
        // order of attachment.
        mail.assets = { asset("b-digest", 5), asset("a-digest", 7) };
        store.upsertSource(source("box/mail"), parseInfo(), std::nullopt, { mail }, {});
        // This leaves an empty corpus as the current one. The tests still find the documents of
        // "notes", so queries are not limited to the current corpus.
        store.beginCorpus({ "empty", std::nullopt });
    }

    // Sorts by subject unless told otherwise, which makes the expected lists alphabetical by
    // title. The limit of 100 is far above the number of documents, so paging does not hide a
    // filter's result.
    SearchQueryOptions options(Sort sort = Sort::subject)
    {
        SearchQueryOptions result;
        result.sort = sort;
        result.limit = 100;
        return result;
    }

    TestSupport::TemporaryFolder folder { "korvid-queries" };
    SQLiteIndexWriter store;
    TaxonomyResolver resolver { std::map<std::string, std::string> { { "wk", "Work" } } };
};

} // namespace

TEST_F(CorpusQueries, FiltersSelectTheirDocuments)
{
    struct Case {
        const char* name;
        std::function<void(SearchQueryOptions&)> set;
        std::vector<std::string> expected;
    };
    // Both date bounds include their own day: Child, dated 2024-03-05, passes "after 2024-03-05"
    // and also "before 3/5/2024". An undated document is judged by its source's export time, which
    // is now, so it passes the first and fails the second. An empty "under" and a bound that
    // cannot be read as a date filter nothing out.
    const Case cases[] = {
        { "no filter", [](auto&) {}, { "Child", "Mail", "Root", "Sibling", "Undated" } },
        { "under a node and below, not a sibling", [](auto& o) { o.under = "Work"; }, { "Child", "Root" } },
        { "under through an alias", [](auto& o) { o.under = " WK "; }, { "Child", "Root" } },
        { "under a slash path", [](auto& o) { o.under = "Work/Projects"; }, { "Child" } },
        { "under empty", [](auto& o) { o.under = ""; }, { "Child", "Mail", "Root", "Sibling", "Undated" } },
        { "after a day, undated by export time", [](auto& o) { o.after = "2024-03-05"; },
            { "Child", "Sibling", "Undated" } },
        { "before a day, inclusive", [](auto& o) { o.before = "3/5/2024"; }, { "Child", "Mail", "Root" } },
        { "between",
            [](auto& o) {
                // Mail of 1 February falls one day before the range and Child of 5 March one day
                // after it, so Root of 1 March is left.
                o.after = "2024-02-02";
                o.before = "2024-03-04";
            },
            { "Root" } },
        { "a bound that does not read", [](auto& o) { o.after = "someday"; },
            { "Child", "Mail", "Root", "Sibling", "Undated" } },
        { "kind", [](auto& o) { o.kind = "mailMessage"; }, { "Mail" } },
        { "with attachments", [](auto& o) { o.hasAttachments = true; }, { "Mail" } },
        { "without attachments", [](auto& o) { o.hasAttachments = false; },
            { "Child", "Root", "Sibling", "Undated" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchQueryOptions o = options();
        c.set(o);
        EXPECT_EQ(titles(store.browse(o, resolver)), c.expected);
    }
    // The words alone would match Root, Sibling, Undated and Child. The filter then takes away
    // Sibling and Undated, so it must apply to searches as well as to browsing.
    SearchQueryOptions underWork = options();
    underWork.under = "Work";
    EXPECT_THAT(titles(store.search("text OR fox", underWork, resolver)), ElementsAre("Child", "Root"));
}

TEST_F(CorpusQueries, SortsOrderTheHits)
{
    struct Case {
        Sort sort;
        std::vector<std::string> expected;
    };
    // Browsing has no query to rank by, so relevance gives the same order as newest first. For
    // participants, the three documents without a "From:" line come first, newest first among
    // themselves, followed by Adam's mail and Bob's page.
    const Case cases[] = {
        // Undated documents sort by their source's export time, which is now.
        { Sort::relevance, { "Undated", "Sibling", "Child", "Root", "Mail" } },
        { Sort::sentDateNewest, { "Undated", "Sibling", "Child", "Root", "Mail" } },
        { Sort::sentDateOldest, { "Mail", "Root", "Child", "Sibling", "Undated" } },
        { Sort::subject, { "Child", "Mail", "Root", "Sibling", "Undated" } },
        { Sort::participants, { "Undated", "Sibling", "Child", "Mail", "Root" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.sort)));
        EXPECT_EQ(titles(store.browse(options(c.sort), resolver)), c.expected);
    }
    // A search ranks by bm25 first: the title match outranks a body match.
    EXPECT_THAT(titles(store.search("sibling OR text", options(Sort::relevance), resolver)).front(),
        StrEq("Sibling"));
}

TEST_F(CorpusQueries, PagingClampsLimitAndOffset)
{
    struct Case {
        std::int64_t limit;
        std::int64_t offset;
        std::vector<std::string> expected;
    };
    // The full list is Child, Mail, Root, Sibling, Undated. A limit of 0 or -5 acts as 1, and an
    // offset of -3 acts as 0. The low 32 bits of 1 << 40 are all zero, so an offset cut to 32 bits
    // would return Child where nothing is expected.
    const Case cases[] = {
        { 0, 0, { "Child" } },
        { -5, 0, { "Child" } },
        { 2, -3, { "Child", "Mail" } },
        { 2, 2, { "Root", "Sibling" } },
        { std::int64_t { 1 } << 40, 4, { "Undated" } },
        { 1, std::int64_t { 1 } << 40, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " " << c.offset);
        SearchQueryOptions o = options();
        o.limit = c.limit;
        o.offset = c.offset;
        EXPECT_EQ(titles(store.browse(o, resolver)), c.expected);
    }
}

TEST_F(CorpusQueries, SearchHitsCarryMarkedSnippetsAndTheirSource)
{
    // "brown" occurs in the bodies of Child and Mail, and the subject sort puts Child at index 0.
    const std::vector<SearchHit> hits = store.search("brown", options(), resolver);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].snippet, "the quick [[brown]] fox jumps");
    EXPECT_EQ(hits[0].corpusName, "notes");
    EXPECT_EQ(hits[0].sourceDisplayName, "nb/work");
    // The link is the HTML path stored with the source, then "#" and the page's anchor.
    EXPECT_EQ(hits[0].locationLink(), "nb/work/work.html#page-1");
    EXPECT_EQ(hits[0].dateISO, "2024-03-05T00:00:00Z");
    // FTS5 gives bm25 as a negative number, lower for better matches, so a hit from a search has a
    // rank below zero.
    EXPECT_LT(hits[0].rank, 0.0);
    EXPECT_EQ(hits[1].snippet, "From: Adam\nTo: Eve\n[[brown]] paper");
    EXPECT_EQ(hits[1].dateText, "2024-02-01");
    // A query of nothing but white space is answered as a browse with the same options.
    EXPECT_EQ(store.search(" \n\t ", options(), resolver), store.browse(options(), resolver));
}

TEST_F(CorpusQueries, AQueryFts5CannotReadIsAnError)
{
    // The query text reaches FTS5 with its operators intact. There "+" joins phrases, so the
    // second one has nothing to join, and "-" belongs to the column filter syntax, so "mail" is
    // taken for a column name. Both errors show up at the step, when the match expression is
    // parsed, and not when the statement is prepared.
    EXPECT_THAT([&] { store.search("c++", options(), resolver); },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: fts5: syntax error near \"+\"")));
    EXPECT_THAT([&] { store.search("e-mail", options(), resolver); },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: no such column: mail")));
}

TEST_F(CorpusQueries, SingleHitsDocumentsAndAssets)
{
    // An id without a row gives an empty optional, not an exception.
    EXPECT_EQ(store.searchHit(999), std::nullopt);
    // The body is 250 characters of two bytes each, 500 bytes in all. A snippet cut by bytes would
    // come out shorter than the 480 bytes expected below and could split a character.
    store.upsertSource(source("nb/long"), parseInfo(), std::nullopt, { [] {
        std::string body;
        for (int i = 0; i < 250; ++i)
            body += "\xC3\xA9";
        return page(0, "Long", body, "Long");
    }() },
        {});
    // Ids are assigned by the database, so the test finds this one through a filter that matches a
    // single document. The call to front() relies on that match, as it must not be used on an
    // empty list.
    SearchQueryOptions longOnly = options();
    longOnly.under = "Long";
    const std::int64_t id = store.browse(longOnly, resolver).front().id;
    const std::optional<SearchHit> hit = store.searchHit(id);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->snippet.size(), 480u); // 240 characters of two bytes
    // Without a query there is nothing to rank, so a hit fetched by id has rank zero.
    EXPECT_EQ(hit->rank, 0.0);

    SearchQueryOptions mailOnly = options();
    mailOnly.kind = "mailMessage";
    const std::int64_t mailID = store.browse(mailOnly, resolver).front().id;
    const std::optional<IndexedDocument> document = store.document(mailID);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->title, "Mail");
    EXPECT_EQ(document->sourcePath, "/backup/box/mail.one");
    // The source was stored without an HTML path, which reads back here as an empty string.
    EXPECT_EQ(document->htmlPath, "");
    EXPECT_EQ(document->documentKind, "mailMessage");
    EXPECT_EQ(store.document(999), std::nullopt);

    const std::vector<IndexedAsset> assets = store.assets(mailID);
    ASSERT_EQ(assets.size(), 2u);
    // The mail was given b-digest first, so the assets come back in an order of their own. The
    // size of 7 shows that the values moved together with the name.
    EXPECT_EQ(assets[0].filename, "a-digest.png");
    EXPECT_EQ(assets[0].byteSize, 7);
    EXPECT_EQ(assets[1].filename, "b-digest.png");
}

TEST_F(CorpusQueries, AssetUsagesAreOrderedByDateAndCanLeaveOneOut)
{
    // The later document is passed first, so the expected order has to come from the dates: 2023
    // twice, 2024-02-01 for the fixture's mail, then 2025.
    IndexedTextDocument later = dated(page(0, "Later", "x", "P"), "2025-01-01");
    later.assets = { asset("a-digest", 7) };
    IndexedTextDocument twice = dated(page(1, "Early", "y", "P"), "2023-01-01");
    // The same digest twice in one document counts as two usages, so "Early" is listed twice.
    twice.assets = { asset("a-digest", 7), asset("a-digest", 7) };
    store.upsertSource(source("nb/p"), parseInfo(), std::nullopt, { later, twice }, {});
    std::vector<std::string> used;
    for (const AssetUsage& usage : store.assetUsages("a-digest", std::nullopt))
        used.push_back(usage.title);
    EXPECT_THAT(used, ElementsAre("Early", "Early", "Mail", "Later"));
    // The oldest usage comes first, so this is the id of "Early". Leaving that document out
    // removes both of its usages at once.
    const std::int64_t earlyID = store.assetUsages("a-digest", std::nullopt).front().id;
    used.clear();
    for (const AssetUsage& usage : store.assetUsages("a-digest", earlyID))
        used.push_back(usage.title);
    EXPECT_THAT(used, ElementsAre("Mail", "Later"));
}

TEST_F(CorpusQueries, StatisticsCountRootsBranchesAndCorpora)
{
    store.beginCorpus({ "abc", std::nullopt });
    store.upsertSource(source("s/1"), parseInfo(), std::nullopt,
        { page(0, "1", "x", "A / B / C"), page(1, "2", "x", "A / B / C"), page(2, "3", "x", "A / B") }, {});
    // The path is handed back as given and need not be where the store lives. The 3 caps the
    // taxonomy lists. The totals are the fixture's plus this test's: two corpora and one, three
    // sources and one, five documents and three.
    const IndexStats stats = store.stats("/tmp/x/index.sqlite", 3);
    EXPECT_EQ(stats.indexPath, "/tmp/x/index.sqlite");
    EXPECT_EQ(stats.corpusCount, 3);
    EXPECT_EQ(stats.sourceCount, 4);
    EXPECT_EQ(stats.documentCount, 8);
    EXPECT_EQ(stats.assetCount, 2);
    EXPECT_EQ(stats.linkCount, 0);
    EXPECT_EQ(stats.corpora, (std::vector<IndexStatsCount> { { "notes", 5 }, { "abc", 3 }, { "empty", 0 } }));
    EXPECT_EQ(
        stats.documentKinds, (std::vector<IndexStatsCount> { { "onenotePage", 7 }, { "mailMessage", 1 } }));
    EXPECT_EQ(stats.sourceKinds, (std::vector<IndexStatsCount> { { "onenoteSection", 4 } }));
    // Higher counts come first and ties go by path. Five more paths have a single document each
    // besides "A / B", and "Home" is the first of them, so it takes the last place.
    EXPECT_EQ(stats.taxonomyPaths,
        (std::vector<IndexStatsCount> { { "A / B / C", 2 }, { "A / B", 1 }, { "Home", 1 } }));
    // A root counts each document at or below it: "Work" gets Root and Child, while "Workshop" is
    // a root of its own.
    EXPECT_EQ(
        stats.taxonomyRoots, (std::vector<IndexStatsCount> { { "A", 3 }, { "Work", 2 }, { "Home", 1 } }));
    // A branch counts the documents below it but not those filed exactly at it. "A / B" gets 2
    // from "A / B / C" and leaves out the page at "A / B", and "Work" gets 1 from Child but not
    // Root.
    EXPECT_EQ(
        stats.taxonomyBranches, (std::vector<IndexStatsCount> { { "A", 3 }, { "A / B", 2 }, { "Work", 1 } }));
    // A top count of 0 is raised to 1, so each list still has one entry.
    const IndexStats top0 = store.stats("i", 0);
    EXPECT_EQ(top0.taxonomyPaths.size(), 1u);
    EXPECT_EQ(top0.taxonomyRoots.size(), 1u);
    EXPECT_EQ(top0.taxonomyBranches.size(), 1u);

    const AttachmentIndexStats attachments = store.attachmentStats(10);
    EXPECT_EQ(attachments.blobCount, 2);
    EXPECT_EQ(attachments.referenceCount, 2);
    EXPECT_EQ(attachments.topReused,
        (std::vector<AttachmentReuseStats> {
            { "a-digest.png", "a-digest", 1 }, { "b-digest.png", "b-digest", 1 } }));
    EXPECT_THAT(store.distinctTaxonomyPaths("abc"), ElementsAre("A / B", "A / B / C"));
    // Two paths from "abc" and five from "notes": Home, Inbox, Work, Work / Projects / X and
    // Workshop.
    EXPECT_EQ(store.distinctTaxonomyPaths(std::nullopt).size(), 7u);
}

// Without open there is no connection to prepare a statement on, and the store reports that as an
// exception instead of an empty result.
TEST(CorpusStoreClosed, QueriesNeedAConnection)
{
    SQLiteIndexWriter store;
    EXPECT_THAT([&] { store.browse({}, TaxonomyResolver()); },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: prepare: unknown")));
}
