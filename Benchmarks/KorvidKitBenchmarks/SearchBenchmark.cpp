// search-bench FOLDER: writes a generated 100,000-page corpus through the store (once; kept in
// FOLDER), then times each query through SearchService::search, which opens the index per call,
// and the same statement on one kept raw connection.
#include "CorpusGenerator.h"

#include "KorvidKit/Indexing/SQLiteIndexWriter.h"
#include "KorvidKit/Search/SearchService.h"
#include "Platform/FileManager.h"

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

using namespace CorpusGenerator;
using Clock = std::chrono::steady_clock;

namespace {

// bm25 gives better matches lower values, so the ascending order on rank further down puts the
// best hit first. The snippet is cut from column 1, counted from 0, and holds at most 24 tokens.
constexpr const char* hitSelect
    = "SELECT d.id, c.name, s.display_name, d.taxonomy_path, d.title, d.anchor, d.html_path,\n"
      "       snippet(text_documents_fts, 1, '[[', ']]', '…', 24) AS snip,\n"
      "       bm25(text_documents_fts) AS rank, d.date_text, d.date_iso\nFROM text_documents_fts\n"
      "JOIN text_documents d ON d.id = text_documents_fts.rowid\nJOIN sources s ON s.id = d.source_id\n"
      "JOIN corpus c ON c.id = s.corpus_id\nWHERE text_documents_fts MATCH ?";
// Takes four values: the path itself, a pattern for what lies below it, and the earliest date
// twice. A page without an ISO date is judged by its source's export time instead.
constexpr const char* filterClauses = " AND (d.taxonomy_path = ? OR d.taxonomy_path LIKE ?) AND ((d.date_iso "
                                      "IS NOT NULL AND d.date_iso >= ?)\n"
                                      " OR (d.date_iso IS NULL AND s.exported_at >= ?))";
// DESC belongs to the date alone: among equal ranks the newest page comes first, then titles run
// from A to Z.
constexpr const char* orderAndPage = "\nORDER BY rank, COALESCE(d.date_iso, d.date_text, s.exported_at, '') "
                                     "DESC, lower(d.title)\nLIMIT ? OFFSET ?";

struct Query {
    std::string name;
    std::string match;
    bool filtered = false;
};

// The same statement text the store runs, on a connection kept open across runs.
double rawRun(sqlite3* db, const Query& query, int limit)
{
    const std::string sql = std::string(hitSelect) + (query.filtered ? filterClauses : "") + orderAndPage;
    // The clock starts before the statement is prepared, so each run pays for compiling the SQL
    // but not for opening the file.
    const auto start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    // Positions count up in the order of the question marks in the joined text, so a change to the
    // clauses needs the same change here.
    int position = 1;
    sqlite3_bind_text(statement, position++, query.match.c_str(), -1, SQLITE_TRANSIENT);
    if (query.filtered) {
        sqlite3_bind_text(statement, position++, "Notebook 3", -1, SQLITE_TRANSIENT);
        // The separator before the percent sign keeps a path such as "Notebook 30" from matching.
        sqlite3_bind_text(statement, position++, "Notebook 3 / %", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, position++, "2024-01-01T00:00:00Z", -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, position++, "2024-01-01T00:00:00Z", -1, SQLITE_TRANSIENT);
    }
    sqlite3_bind_int64(statement, position++, limit);
    sqlite3_bind_int64(statement, position, 0);
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    (void)rows;
    return milliseconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: search-bench FOLDER\n");
        return 2;
    }
    const std::filesystem::path index = std::filesystem::path(argv[1]) / "index" / "index.sqlite";
    // An index found here is used as it stands. After a change to the generator, delete it, or the
    // old corpus is measured.
    if (!std::filesystem::exists(index)) {
        Generator generator;
        writeCorpus(index, sourceCount, [&](int source) { return generator.pages(source); });
        KorvidKit::SQLiteIndexWriter store;
        // Settle the planner statistics the first searches gather.
        for (int i = 0; i < 2; ++i) {
            store.open(index);
            store.close();
        }
    }

    const Platform::LocalFileManager files;
    // A lower rank is a more frequent word, so the first three queries run from many matches to
    // few: "wa", "wkp" and "wgpdb".
    const std::vector<Query> queries {
        { "frequent word", word(0) },
        { "mid-frequency word", word(400) },
        { "rare word", word(20000) },
        { "AND of two words", word(1) + " AND " + word(2) },
        { "phrase", "\"" + word(0) + " " + word(1) + "\"" },
        { "under + after filters", word(40), true },
    };
    sqlite3* db = nullptr;
    sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(db, 30000);

    KorvidKit::SearchQueryOptions options;
    options.limit = 20;
    std::printf("%-24s %6s %10s %10s %10s %10s %8s\n", "query", "runs", "raw p50", "raw p95", "svc p50",
        "svc p95", "ratio");
    for (const Query& query : queries) {
        KorvidKit::SearchQueryOptions queryOptions = options;
        // The same limits that rawRun binds, so both sides answer one question. Notebook 3 holds
        // 100 of the 1,000 sources, and generated dates cover 2023 and 2024, so the date cuts off
        // about half.
        if (query.filtered) {
            queryOptions.under = "Notebook 3";
            queryOptions.after = "2024-01-01";
        }
        const double probe = rawRun(db, query, 20);
        // Slow queries get fewer runs: a probe of 60 ms gives 15, one of 20 ms gives 60 and one of
        // 1 ms gives 300. The probe's own time is not among the results.
        const int runs = probe > 50 ? 15 : probe > 5 ? 60 : 300;
        std::vector<double> raw;
        std::vector<double> service;
        // Raw and service runs take turns, so a change in the machine's load or caches falls on
        // both sides alike.
        for (int i = 0; i < runs; ++i) {
            raw.push_back(rawRun(db, query, 20));
            const auto start = Clock::now();
            const auto hits
                = KorvidKit::SearchService::search(index, query.match, queryOptions, std::nullopt, files);
            service.push_back(milliseconds(Clock::now() - start));
            // A query without hits would give a time that says nothing about searching, so it
            // stops the program.
            if (hits.empty())
                throw std::runtime_error("no hits for " + query.name);
        }
        // With medians of 2.00 ms raw and 3.50 ms through the service, the line shows a ratio of
        // 1.75 and a fixed cost of 1.50 ms.
        const double rawMedian = percentile(raw, 0.5);
        const double serviceMedian = percentile(service, 0.5);
        std::printf("%-24s %6d %10.2f %10.2f %10.2f %10.2f %8.2f   fixed cost %.2f ms\n", query.name.c_str(),
            runs, rawMedian, percentile(raw, 0.95), serviceMedian, percentile(service, 0.95),
            serviceMedian / rawMedian, serviceMedian - rawMedian);
    }
    sqlite3_close_v2(db);
    return 0;
}
