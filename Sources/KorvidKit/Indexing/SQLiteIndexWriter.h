#pragma once

#include "KorvidKit/Indexing/IndexStats.h"
#include "KorvidKit/Indexing/IndexWriter.h"
#include "KorvidKit/Search/FTSQueryBounds.h"
#include "KorvidKit/Search/SearchRecords.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace KorvidKit {

struct TaxonomyResolver;

namespace detail {
class Statement;
}

// The one owner of a corpus database connection: schema, writing and queries. Statements are
// prepared per use; reads run in autocommit mode and write nothing. One thread at a time.
class SQLiteIndexWriter final : public IndexWriter {
public:
    static constexpr int schemaVersion = 6;
    // How long one search or browse may run before it is interrupted with an error.
    static constexpr std::chrono::milliseconds defaultSearchBudget { 1500 };
    static constexpr std::int64_t snippetCharacters = 20000;

    SQLiteIndexWriter();
    ~SQLiteIndexWriter() override;
    SQLiteIndexWriter(const SQLiteIndexWriter&) = delete;
    SQLiteIndexWriter& operator=(const SQLiteIndexWriter&) = delete;

    void open(const std::filesystem::path& at) override;
    // Opens for one search: the search budget starts now, and every wait for another
    // connection's lock, the opening's included, ends with "database is locked" when it is spent.
    void openForSearch(const std::filesystem::path& at);
    void close() noexcept override;
    void beginCorpus(const CorpusInfo& corpus) override;
    std::optional<std::string> storedSourceHash(std::string_view canonicalPath) override;
    void upsertSource(const KorvidSource& source, const ParseInfo& parseInfo,
        const std::optional<std::string>& htmlPath, const std::vector<IndexedTextDocument>& documents,
        const std::map<std::string, std::string>& assetRelativePaths) override;
    void endCorpus() override;

    // Deletes the current corpus's sources not named in the set, then unreferenced asset contents.
    void pruneSources(const std::set<std::string>& keepingCanonicalPaths);

    std::int64_t corpusID() const { return corpusID_; }

    void setSearchBudget(std::chrono::milliseconds budget) { searchBudget_ = budget; }

    // Full-text search in FTS5 query syntax; a blank query browses. Repeated terms are merged. A
    // query FTS5 cannot read, one of more than FTSQueryBounds::maxTerms terms and one that runs
    // past the search budget fail with the step failure. Snippets are made for the hits returned,
    // from the first snippetCharacters of their bodies.
    std::vector<SearchHit> search(
        std::string_view query, const SearchQueryOptions& options, const TaxonomyResolver& resolver) const;
    std::vector<SearchHit> browse(const SearchQueryOptions& options, const TaxonomyResolver& resolver) const;
    std::optional<SearchHit> searchHit(std::int64_t id) const;
    std::optional<IndexedDocument> document(std::int64_t id) const;
    std::vector<IndexedAsset> assets(std::int64_t documentID) const;
    std::vector<AssetUsage> assetUsages(
        std::string_view sha256, std::optional<std::int64_t> excludingDocumentID) const;
    std::vector<std::string> distinctTaxonomyPaths(const std::optional<std::string>& corpusName) const;
    IndexStats stats(const std::filesystem::path& indexURL, std::int64_t top) const;
    AttachmentIndexStats attachmentStats(std::int64_t top) const;

private:
    struct Binding;

    void exec(const char* script) const;
    void run(std::string_view sql, const std::function<void(detail::Statement&)>& bind) const;
    std::optional<std::int64_t> queryInt(std::string_view sql) const;
    std::optional<std::string> queryString(
        std::string_view sql, const std::function<void(detail::Statement&)>& bind) const;
    void openConnection(const std::filesystem::path& at);
    void migrate();
    std::int64_t sourceID(std::string_view canonicalPath) const;

    using Clock = std::chrono::steady_clock;
    std::vector<SearchHit> searchHits(std::string_view sql, const std::vector<Binding>& binds,
        const SearchQueryOptions& options, Clock::time_point deadline) const;
    std::vector<SearchHit> searchHits(
        std::string_view sql, const std::vector<Binding>& binds, const SearchQueryOptions& options) const;
    Clock::time_point searchDeadline() const;
    void addSnippets(std::vector<SearchHit>& hits, const std::vector<FTSQueryBounds::Phrase>& phrases,
        Clock::time_point deadline) const;
    static int waitWithinDeadline(void* writer, int attempts);
    std::vector<IndexStatsCount> counts(const char* sql, std::optional<std::int64_t> limit) const;
    std::vector<IndexStatsCount> taxonomyRootCounts(std::int64_t limit) const;
    std::vector<IndexStatsCount> taxonomyBranchCounts(std::int64_t limit) const;

    struct ReleaseDatabase {
        void operator()(sqlite3* handle) const noexcept;
    };
    std::unique_ptr<sqlite3, ReleaseDatabase> db_;
    std::int64_t corpusID_ = 0;
    std::chrono::milliseconds searchBudget_ = defaultSearchBudget;
    std::optional<Clock::time_point> openedForSearchUntil_;
};

} // namespace KorvidKit
