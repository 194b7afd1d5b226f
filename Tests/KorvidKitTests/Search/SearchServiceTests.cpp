#include "KorvidKit/Search/SearchService.h"

#include "../Indexing/CorpusTesting.h"
#include "../Indexing/TestFileManager.h"
#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace KorvidKit;
using namespace CorpusTesting;
using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// A data root with its index and alias file; no KORVID_CONFIG, a home without aliases.
class SearchServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        SQLiteIndexWriter store;
        store.open(index);
        store.beginCorpus({"notes", std::nullopt});
        store.upsertSource(source("nb/a"), parseInfo(), "nb/a/a.html",
                           {page(0, "Mail page", "Send an e-mail about c++ and don't wait", "Work / Mail"),
                            page(1, "Other", "nothing to see here, e mail c", "Home")},
                           {});
        std::ofstream(folder.path() / "korvid.toml") << "[aliases]\nwk = Work\n";
        options.limit = 50;
        options.sort = SearchQueryOptions::Sort::subject;
    }

    TestSupport::TemporaryFolder folder{"korvid-search"};
    std::filesystem::path index = folder.path() / "index" / "index.sqlite";
    TestFileManager files{folder.path() / "home", folder.path()};
    ScopedEnvironment noConfig{"KORVID_CONFIG", std::nullopt};
    SearchQueryOptions options;
};

} // namespace

TEST_F(SearchServiceTest, PlainWordsFindTheirPageThroughTheBuilder)
{
    const StructuredSearchQuery words{FTSQueryBuilder::plainTerms("e-mail c++ don't"), {}};
    EXPECT_THAT(titles(SearchService::searchStructured(index, words, options, std::nullopt, files)),
                ElementsAre("Mail page"));
    struct Case {
        const char* raw;
        const char* message;
    };
    const Case cases[] = {
        {"e-mail", "sqlite: step: no such column: mail"},
        {"c++", "sqlite: step: fts5: syntax error near \"+\""},
        {"don't", "sqlite: step: fts5: syntax error near \"'\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_THAT([&] { SearchService::search(index, c.raw, options, std::nullopt, files); },
                    ThrowsMessage<OneNoteExportError>(StrEq(c.message)));
    }
    EXPECT_THAT([&] { SearchService::searchStructured(index, {{}, {"mail"}}, options, std::nullopt, files); },
                ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: fts5: syntax error near \"NOT\"")));
}

TEST_F(SearchServiceTest, BlankOrTermlessQueriesBrowse)
{
    const std::vector<SearchHit> browsed = SearchService::browse(index, options, std::nullopt, files);
    ASSERT_EQ(browsed.size(), 2u);
    EXPECT_EQ(browsed[0].rank, 0.0);
    EXPECT_EQ(browsed[0].snippet, "Send an e-mail about c++ and don't wait");
    EXPECT_EQ(SearchService::search(index, " \n ", options, std::nullopt, files), browsed);
    EXPECT_EQ(SearchService::searchStructured(index, {{"  "}, {}}, options, std::nullopt, files), browsed);
    SearchQueryOptions paged = options;
    paged.limit = 0;
    paged.offset = -4;
    EXPECT_THAT(titles(SearchService::browse(index, paged, std::nullopt, files)), ElementsAre("Mail page"));
}

TEST_F(SearchServiceTest, AliasesComeFromTheDataRootOfTheIndex)
{
    SearchQueryOptions underAlias = options;
    underAlias.under = "wk";
    EXPECT_THAT(titles(SearchService::browse(index, underAlias, std::nullopt, files)), ElementsAre("Mail page"));
    EXPECT_THAT(titles(SearchService::browse(index, underAlias, folder.path() / "home", files)), ElementsAre());
}

TEST_F(SearchServiceTest, AMissingDatabaseIsCreatedEmpty)
{
    const std::filesystem::path fresh = folder.path() / "new" / "index" / "index.sqlite";
    EXPECT_TRUE(SearchService::search(fresh, "anything", options, std::nullopt, files).empty());
    EXPECT_TRUE(std::filesystem::exists(fresh));
}

TEST_F(SearchServiceTest, ASearchBesideAnOpenWriteTransactionSeesTheCommittedRows)
{
    RawDatabase writer(index);
    writer.exec("BEGIN IMMEDIATE");
    writer.exec("DELETE FROM text_documents");
    EXPECT_THAT(titles(SearchService::search(index, "mail", options, std::nullopt, files)),
                ElementsAre("Mail page", "Other"));
    writer.exec("ROLLBACK");
}
