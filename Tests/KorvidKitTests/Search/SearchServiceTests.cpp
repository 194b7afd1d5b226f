/*
 * Runs searches against real SQLite index files that SQLiteIndexWriter fills in temporary folders.
 * The first fixture writes a two-page index for each test and covers query building, browsing,
 * aliases and locking. The second writes 200 pages once, shares them across its tests, and covers
 * very long queries, long pages and the time budget. Both go mostly through SearchService, which
 * takes the index path with every call, so a test can open a second connection to the same file
 * and see how the two interact.
 */
#include "KorvidKit/Search/SearchService.h"

#include "../Indexing/CorpusTesting.h"
#include "../Indexing/TestFileManager.h"
#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"
#include "RepeatedText.h"
#include "TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

using namespace KorvidKit;
using namespace CorpusTesting;
using testing::ElementsAre;
using testing::EndsWith;
using testing::StrEq;
using testing::ThrowsMessage;
using TestSupport::repeated;

namespace {

// A data root with its index and alias file; no KORVID_CONFIG, a home without aliases.
class SearchServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        SQLiteIndexWriter store;
        store.open(index);
        store.beginCorpus({ "notes", std::nullopt });
        // The second page shares the fragments "e mail c" with the first but has neither "don't"
        // nor "wait", so a query must match all of its words to find the first page alone.
        store.upsertSource(source("nb/a"), parseInfo(), "nb/a/a.html",
            { page(0, "Mail page", "Send an e-mail about c++ and don't wait", "Work / Mail"),
                page(1, "Other", "nothing to see here, e mail c", "Home") },
            {});
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a search can read the aliases.
        std::ofstream(folder.path() / "korvid.toml") << "[aliases]\nwk = Work\n";
        options.limit = 50;
        // A fixed order by subject puts "Mail page" before "Other", which lets the tests compare
        // lists of titles exactly.
        options.sort = SearchQueryOptions::Sort::subject;
    }

    // Must stay the first member: index and files are initialised from its path, and members are
    // initialised in the order of their declaration.
    TestSupport::TemporaryFolder folder { "korvid-search" };
    std::filesystem::path index = folder.path() / "index" / "index.sqlite";
    TestFileManager files { folder.path() / "home", folder.path() };
    ScopedEnvironment noConfig { "KORVID_CONFIG", std::nullopt };
    SearchQueryOptions options;
};

} // namespace

TEST_F(SearchServiceTest, PlainWordsFindTheirPageThroughTheBuilder)
{
    // plainTerms turns typed words into terms whose punctuation is not read as query syntax. The
    // same three words fail below when they are passed raw.
    const StructuredSearchQuery words { FTSQueryBuilder::plainTerms("e-mail c++ don't"), {} };
    EXPECT_THAT(titles(SearchService::searchStructured(index, words, options, std::nullopt, files)),
        ElementsAre("Mail page"));
    struct Case {
        const char* raw;
        const char* message;
    };
    // An unquoted FTS5 word may hold letters, digits, underscores and non-ASCII characters, but
    // not "-", "+" or "'". The parser takes "e-mail" for a column filter, hence the complaint
    // about a column named mail.
    const Case cases[] = {
        { "e-mail", "sqlite: step: no such column: mail" },
        { "c++", "sqlite: step: fts5: syntax error near \"+\"" },
        { "don't", "sqlite: step: fts5: syntax error near \"'\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_THAT([&] { SearchService::search(index, c.raw, options, std::nullopt, files); },
            ThrowsMessage<OneNoteExportError>(StrEq(c.message)));
    }
    // The second list holds excluded terms. NOT in FTS5 needs an operand on its left, so
    // exclusions without an included term end in a syntax error.
    EXPECT_THAT(
        [&] {
            SearchService::searchStructured(index, { {}, { "mail" } }, options, std::nullopt, files);
        },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: fts5: syntax error near \"NOT\"")));
}

TEST_F(SearchServiceTest, TypedWordsWithoutALetterOrDigitAreLeftOut)
{
    // The marks are dropped, but the words beside them still have to match: "e-mail & wait" finds
    // the first page only, because the second has "e mail" and no "wait".
    for (const char* typed :
        { "send -", "e-mail & wait", "about \u2014", "wait \U0001F600", "\u00B7 don't ." }) {
        SCOPED_TRACE(typed);
        // The lone "&" in the excluded list is dropped too, and "seen" occurs on neither page, so
        // the exclusion removes nothing.
        const StructuredSearchQuery words { FTSQueryBuilder::plainTerms(typed), { "&", "seen" } };
        EXPECT_THAT(titles(SearchService::searchStructured(index, words, options, std::nullopt, files)),
            ElementsAre("Mail page"));
    }
}

TEST_F(SearchServiceTest, BlankOrTermlessQueriesBrowse)
{
    const std::vector<SearchHit> browsed = SearchService::browse(index, options, std::nullopt, files);
    ASSERT_EQ(browsed.size(), 2u);
    // Nothing is matched when browsing, so the rank is zero and the snippet is plain page text
    // without [[ ]] marks.
    EXPECT_EQ(browsed[0].rank, 0.0);
    EXPECT_EQ(browsed[0].snippet, "Send an e-mail about c++ and don't wait");
    EXPECT_EQ(SearchService::search(index, " \n ", options, std::nullopt, files), browsed);
    EXPECT_EQ(
        SearchService::searchStructured(index, { { "  " }, {} }, options, std::nullopt, files), browsed);
    SearchQueryOptions paged = options;
    // A limit of 0 acts as 1 and a negative offset as 0, so exactly the first page by subject
    // comes back.
    paged.limit = 0;
    paged.offset = -4;
    EXPECT_THAT(titles(SearchService::browse(index, paged, std::nullopt, files)), ElementsAre("Mail page"));
}

TEST_F(SearchServiceTest, AliasesComeFromTheDataRootOfTheIndex)
{
    SearchQueryOptions underAlias = options;
    // "wk" stands for Work in korvid.toml. Without an explicit root, the data root is found from
    // the index path, two levels above index.sqlite.
    underAlias.under = "wk";
    EXPECT_THAT(
        titles(SearchService::browse(index, underAlias, std::nullopt, files)), ElementsAre("Mail page"));
    // With the home folder given as the root, korvid.toml is not consulted, "wk" stays as typed,
    // and no page lies under it.
    EXPECT_THAT(
        titles(SearchService::browse(index, underAlias, folder.path() / "home", files)), ElementsAre());
}

TEST_F(SearchServiceTest, AMissingDatabaseIsCreatedEmpty)
{
    // Neither "new" nor "new/index" exists yet, so the search has to create the folders as well as
    // the database.
    const std::filesystem::path fresh = folder.path() / "new" / "index" / "index.sqlite";
    EXPECT_TRUE(SearchService::search(fresh, "anything", options, std::nullopt, files).empty());
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST_F(SearchServiceTest, ASearchUnderAnotherConnectionsLockFailsWithinItsBudget)
{
    RawDatabase writer(index);
    // In rollback-journal mode an exclusive transaction keeps other connections from reading as
    // well as from writing.
    writer.exec("BEGIN EXCLUSIVE");
    writer.exec("DELETE FROM text_documents");
    // Only the end of the message is compared, which leaves open which SQLite step ran into the
    // lock.
    EXPECT_THAT([&] { SearchService::search(index, "mail", options, std::nullopt, files); },
        ThrowsMessage<OneNoteExportError>(EndsWith("database is locked")));
    EXPECT_THAT([&] { SearchService::browse(index, options, std::nullopt, files); },
        ThrowsMessage<OneNoteExportError>(EndsWith("database is locked")));
    // The rollback releases the lock and undoes the delete, so both pages can be found again.
    writer.exec("ROLLBACK");
    EXPECT_THAT(titles(SearchService::search(index, "mail", options, std::nullopt, files)),
        ElementsAre("Mail page", "Other"));
}

TEST_F(SearchServiceTest, ASearchBesideAnOpenWriteTransactionSeesTheCommittedRows)
{
    RawDatabase writer(index);
    // An immediate transaction reserves the right to write but still admits readers, who do not
    // see the delete because it is not committed.
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("DELETE FROM text_documents");
    EXPECT_THAT(titles(SearchService::search(index, "mail", options, std::nullopt, files)),
        ElementsAre("Mail page", "Other"));
    writer.exec("ROLLBACK");
}

namespace {

// Twenty sections of ten pages whose words all begin with n, so that n* matches every page;
// written once for the suite.
class HostileSearch : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TestSupport::TemporaryFolder>("korvid-hostile");
        index = folder->path() / "index" / "index.sqlite";
        SQLiteIndexWriter store;
        store.open(index);
        store.beginCorpus({ "notes", std::nullopt });
        for (int s = 0; s < 20; ++s) {
            std::vector<IndexedTextDocument> pages;
            for (int p = 0; p < 10; ++p) {
                std::string body;
                // With s = 1, p = 2 and w = 3 the number is 7 + 6 + 9 = 22, giving "n22x". Squares
                // modulo 60 take only 12 values, so a page holds 12 of the 60 possible words and a
                // single word matches only some pages.
                for (int w = 0; w < 40; ++w)
                    body += "n" + std::to_string((s * 7 + p * 3 + w * w) % 60) + "x ";
                pages.push_back(page(p, "Page " + std::to_string(s) + "." + std::to_string(p), body,
                    "Notebook / Section " + std::to_string(s)));
            }
            store.upsertSource(source("nb/s" + std::to_string(s)), parseInfo(), std::nullopt, pages, {});
        }
    }
    // Releasing the static folder here ends its life with the suite instead of at process exit.
    static void TearDownTestSuite() { folder.reset(); }

    // The limit lies above the 200 pages, so it never cuts a result short.
    void SetUp() override { options.limit = 500; }

    std::vector<SearchHit> search(std::string_view query)
    {
        return SearchService::search(index, query, options, std::nullopt, files);
    }

    static inline std::unique_ptr<TestSupport::TemporaryFolder> folder;
    static inline std::filesystem::path index;
    // Dereferences the static folder, so SetUpTestSuite must have run before a fixture object is
    // built, an order GoogleTest guarantees.
    TestFileManager files { folder->path() / "home", folder->path() };
    ScopedEnvironment noConfig { "KORVID_CONFIG", std::nullopt };
    SearchQueryOptions options;
};

} // namespace

TEST_F(HostileSearch, RepeatedTermsSearchAsOneTerm)
{
    const std::vector<SearchHit> everyPage = search("n*");
    EXPECT_EQ(everyPage.size(), 200u);
    // Whole hit lists are compared, not just their sizes, so repeating a term may not change the
    // order of the results either.
    EXPECT_EQ(search(repeated("n*", 3400)), everyPage);
    EXPECT_EQ(search(repeated("n*", 1000, " OR ")), everyPage);

    const std::vector<SearchHit> oneWord = search("n7x");
    ASSERT_FALSE(oneWord.empty());
    EXPECT_EQ(search(repeated("n7x", 1700)), oneWord);
    const StructuredSearchQuery manyTimes { std::vector<std::string>(1000, "n7x"), {} };
    EXPECT_EQ(SearchService::searchStructured(index, manyTimes, options, std::nullopt, files), oneWord);
}

TEST_F(HostileSearch, QueriesOfTooManyTermsFailWithTheirCount)
{
    struct Case {
        std::string query;
        const char* message;
    };
    // A thousand different prefix terms, none of which can be folded into another.
    std::string distinct;
    for (int i = 0; i < 1000; ++i)
        distinct += "n" + std::to_string(i) + "x* ";
    // Inside NEAR or a quoted phrase, position matters, so repeated words are not folded there:
    // 2000 copies of one word count as 2000 terms.
    const Case cases[] = {
        { "NEAR(" + repeated("n7x", 2000) + ")", "sqlite: step: query too long: 2000 terms (at most 64)" },
        { distinct, "sqlite: step: query too long: 1000 terms (at most 64)" },
        { "\"" + repeated("n7x", 100) + "\"", "sqlite: step: query too long: 100 terms (at most 64)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.substr(0, 40));
        EXPECT_THAT([&] { search(c.query); }, ThrowsMessage<OneNoteExportError>(StrEq(c.message)));
    }
}

TEST_F(HostileSearch, APageOfOneWordRepeatedGetsItsSnippet)
{
    // A separate index keeps this long page out of the shared one, where other tests expect
    // exactly 200 matches.
    const std::filesystem::path own = folder->path() / "repeated" / "index.sqlite";
    {
        // The inner scope destroys the writer before the search opens the same file.
        SQLiteIndexWriter store;
        store.open(own);
        store.beginCorpus({ "notes", std::nullopt });
        store.upsertSource(source("nb/r"), parseInfo(), std::nullopt,
            { page(0, "Alphas", repeated("alpha", 70000), "Notebook") }, {});
    }
    const std::vector<SearchHit> hits = SearchService::search(own, "alpha", options, std::nullopt, files);
    ASSERT_EQ(hits.size(), 1u);
    // The snippet stops after 24 words, each marked because the page holds nothing but matches,
    // and the ellipsis shows that text was cut at the end.
    EXPECT_EQ(hits[0].snippet, repeated("[[alpha]]", 24) + "…");
}

TEST_F(HostileSearch, WordsJoinedByMarksTheTokenizerSplitsCountAsTerms)
{
    // The FTS5 parser accepts non-ASCII characters such as the no-break space and the middle dot
    // within a word, but the tokenizer splits there. What parses as one word thus becomes 1 + 9999
    // = 10000 terms, and the limit has to count those.
    for (const char* joiner : { "\u00A0", "\u00B7" }) {
        SCOPED_TRACE(joiner);
        std::string joined = "n0x";
        for (int i = 1; i < 10000; ++i)
            joined += joiner + ("n" + std::to_string(i % 60) + "x");
        EXPECT_THAT([&] { search(joined); },
            ThrowsMessage<OneNoteExportError>(
                StrEq("sqlite: step: query too long: 10000 terms (at most 64)")));
        const StructuredSearchQuery typed { { joined }, {} };
        EXPECT_THAT([&] { SearchService::searchStructured(index, typed, options, std::nullopt, files); },
            ThrowsMessage<OneNoteExportError>(
                StrEq("sqlite: step: query too long: 10000 terms (at most 64)")));
    }
}

TEST_F(HostileSearch, ASearchPastItsBudgetIsInterrupted)
{
    SQLiteIndexWriter store;
    store.open(index);
    const TaxonomyResolver resolver;
    // With no time allowed, any search overruns, so the interruption does not depend on the speed
    // of the machine.
    store.setSearchBudget(std::chrono::milliseconds(0));
    const char* interrupted = "sqlite: step: interrupted: the search took longer than 0 s";
    EXPECT_THAT([&] { store.search("n*", options, resolver); },
        ThrowsMessage<OneNoteExportError>(StrEq(interrupted)));
    EXPECT_THAT(
        [&] { store.browse(options, resolver); }, ThrowsMessage<OneNoteExportError>(StrEq(interrupted)));
    // The same connection must work again after being interrupted, once it has its normal budget
    // back.
    store.setSearchBudget(SQLiteIndexWriter::defaultSearchBudget);
    EXPECT_EQ(store.search("n*", options, resolver).size(), 200u);
}
