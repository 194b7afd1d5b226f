// corpus-store-bench FOLDER: writes a generated 100,000-page corpus through the store and through
// a raw SQLite connection with the same schema, triggers and per-source transactions, then times
// the taxonomy rebuild and opening the finished index.
#include "CorpusGenerator.h"

#include "KorvidKit/Indexing/KorvidDate.h"
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace CorpusGenerator;
using Clock = std::chrono::steady_clock;

namespace {

// Accepts the success codes of exec, prepare and step, so one helper serves them all. The message
// is the connection's latest, so check before anything else uses db.
void check(int status, sqlite3* db)
{
    if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Owns one statement for its scope. When preparing fails, the constructor throws and the
// destructor does not run, but SQLite has then left the pointer null, with nothing to finalize.
struct Prepared {
    Prepared(sqlite3* db, const char* sql)
    {
        check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db);
    }
    ~Prepared() { sqlite3_finalize(statement); }
    sqlite3_stmt* statement = nullptr;
};

void text(sqlite3_stmt* statement, int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once. Callers pass temporaries, such as the
    // result of KorvidDate::now(), that are gone before the statement runs.
    sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_TRANSIENT);
}

void runOnce(sqlite3* db, sqlite3_stmt* statement)
{
    // One step completes a statement that returns no rows. The reset lets it run again but keeps
    // the old bindings, so a caller must bind again whatever changes.
    const int status = sqlite3_step(statement);
    check(status, db);
    sqlite3_reset(statement);
}

// The same rows as upsertSource writes, on one connection with statements prepared once.
double writeRaw(const std::filesystem::path& path,
    const std::vector<std::vector<KorvidKit::IndexedTextDocument>>& corpus,
    const std::vector<std::vector<std::string>>& isoDates)
{
    {
        // The store sets up the schema and the corpus that the rows below belong to. The inner
        // block ends its life before the raw connection opens the file.
        KorvidKit::SQLiteIndexWriter schema;
        schema.open(path);
        schema.beginCorpus({ "bench", "/backup" });
    }
    sqlite3* db = nullptr;
    check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), db);
    // SQLite keeps foreign_keys and busy_timeout per connection, so whatever the store set on its
    // own does not carry over.
    check(
        sqlite3_exec(db, "PRAGMA foreign_keys = ON;PRAGMA busy_timeout = 30000;PRAGMA journal_mode = DELETE;",
            nullptr, nullptr, nullptr),
        db);
    {
        // The upsert keeps the row and its id when the corpus and canonical path exist already.
        // Here each path is new, so the insert branch runs.
        Prepared upsert(db,
            "INSERT INTO sources(corpus_id, source_path, canonical_path, display_name, source_kind, "
            "format, sha256, html_path, exported_at, parse_view, parser_version) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(corpus_id, canonical_path) DO UPDATE SET "
            "source_path = excluded.source_path, display_name = excluded.display_name, "
            "source_kind = excluded.source_kind, format = excluded.format, sha256 = excluded.sha256, "
            "html_path = excluded.html_path, exported_at = excluded.exported_at, "
            "parse_view = excluded.parse_view, parser_version = excluded.parser_version");
        // Looks the id up by key, as sqlite3_last_insert_rowid would not report a row that the
        // upsert merely updated.
        Prepared sourceID(db, "SELECT id FROM sources WHERE corpus_id = ? AND canonical_path = ? LIMIT 1");
        Prepared remove(db, "DELETE FROM text_documents WHERE source_id = ?");
        Prepared insert(db,
            "INSERT INTO text_documents(source_id, document_kind, title, body, taxonomy_path, anchor, "
            "ordinal, page_level, parent_title, page_guid, content_hash, date_text, date_iso, html_path) "
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // No assets are written on this side, so this finds nothing to delete, but its cost still
        // counts once per source.
        Prepared orphans(db,
            "DELETE FROM asset_blobs WHERE NOT EXISTS "
            "(SELECT 1 FROM assets WHERE assets.sha256 = asset_blobs.sha256)");
        // Creating the schema and preparing the statements stay outside the measured time.
        const auto start = Clock::now();
        for (std::size_t s = 0; s < corpus.size(); ++s) {
            const KorvidKit::KorvidSource source = Generator::source(static_cast<int>(s));
            // Takes the write lock now, not at the first write. Each source is one transaction, so
            // 1,000 sources mean 1,000 commits of 100 pages.
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            sqlite3_bind_int64(upsert.statement, 1, 1);
            text(upsert.statement, 2, source.url.string());
            text(upsert.statement, 3, source.canonicalPath);
            text(upsert.statement, 4, source.displayName);
            text(upsert.statement, 5, "onenoteSection");
            text(upsert.statement, 6, *source.format);
            text(upsert.statement, 7, *source.sha256);
            sqlite3_bind_null(upsert.statement, 8);
            text(upsert.statement, 9, KorvidKit::KorvidDate::now());
            text(upsert.statement, 10, "content");
            text(upsert.statement, 11, "0.2.0");
            runOnce(db, upsert.statement);
            sqlite3_bind_int64(sourceID.statement, 1, 1);
            text(sourceID.statement, 2, source.canonicalPath);
            check(sqlite3_step(sourceID.statement), db);
            // The id has to be read before the reset, which ends access to the row.
            const sqlite3_int64 id = sqlite3_column_int64(sourceID.statement, 0);
            sqlite3_reset(sourceID.statement);
            sqlite3_bind_int64(remove.statement, 1, id);
            runOnce(db, remove.statement);
            for (std::size_t d = 0; d < corpus[s].size(); ++d) {
                const KorvidKit::IndexedTextDocument& document = corpus[s][d];
                sqlite3_stmt* row = insert.statement;
                sqlite3_bind_int64(row, 1, id);
                text(row, 2, document.documentKind);
                text(row, 3, document.title);
                text(row, 4, document.body);
                text(row, 5, document.taxonomyPath);
                text(row, 6, document.anchor);
                sqlite3_bind_int64(row, 7, document.ordinal);
                sqlite3_bind_int64(row, 8, document.pageLevel);
                sqlite3_bind_null(row, 9);
                sqlite3_bind_null(row, 10);
                text(row, 11, document.contentHash);
                text(row, 12, *document.dateText);
                // Normalised in main before the clock started. The dates are found by the same two
                // positions as the pages, so both vectors must stay parallel.
                text(row, 13, isoDates[s][d]);
                sqlite3_bind_null(row, 14);
                runOnce(db, row);
            }
            runOnce(db, orphans.statement);
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
        }
        const double elapsed = milliseconds(Clock::now() - start);
        // The Prepared objects are finalized when the block ends, after this call. sqlite3_close
        // would refuse while statements are open; sqlite3_close_v2 puts off the release until the
        // last one is gone.
        sqlite3_close_v2(db);
        return elapsed;
    }
}

// The first 100 bytes of a SQLite file are its header. It includes a change counter, which a
// rollback-journal transaction that alters the file moves on.
std::string header(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes(100, '\0');
    in.read(bytes.data(), 100);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: corpus-store-bench FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Rows left from an earlier run would turn the inserts into updates. Removing a file that does
    // not exist is no error.
    std::filesystem::remove(folder / "store.sqlite");
    std::filesystem::remove(folder / "raw.sqlite");

    // The pages are made and held in memory first, so that both writers get the same input and
    // neither time includes generating it.
    Generator generator;
    std::vector<std::vector<KorvidKit::IndexedTextDocument>> corpus;
    std::vector<std::vector<std::string>> isoDates;
    for (int s = 0; s < sourceCount; ++s) {
        corpus.push_back(generator.pages(s));
        isoDates.emplace_back();
        for (const auto& document : corpus.back())
            isoDates.back().push_back(*KorvidKit::KorvidDate::normalize(*document.dateText));
    }

    KorvidKit::SQLiteIndexWriter store;
    store.open(folder / "store.sqlite");
    store.beginCorpus({ "bench", "/backup" });
    auto start = Clock::now();
    for (int s = 0; s < sourceCount; ++s)
        store.upsertSource(Generator::source(s), { "onenote", KorvidKit::ParseView::content, "0.2.0" },
            std::nullopt, corpus[static_cast<std::size_t>(s)], {});
    // Stops before endCorpus, which is timed by itself because writeRaw has no such step; the
    // ratio compares the source writes alone.
    const double storeTime = milliseconds(Clock::now() - start);
    start = Clock::now();
    store.endCorpus();
    const double endCorpusTime = milliseconds(Clock::now() - start);
    store.close();

    const double rawTime = writeRaw(folder / "raw.sqlite", corpus, isoDates);

    std::printf(
        "writing %d pages (%d sources x %d)\n", sourceCount * pagesPerSource, sourceCount, pagesPerSource);
    std::printf("  upsertSource      %10.0f ms\n", storeTime);
    std::printf("  raw connection    %10.0f ms\n", rawTime);
    std::printf("  ratio             %10.2f   (target <= 1.3)\n", storeTime / rawTime);
    std::printf("  endCorpus         %10.0f ms\n", endCorpusTime);

    // The first close after writing may gather planner statistics; settle them first.
    store.open(folder / "store.sqlite");
    store.close();
    // Read after the settling close and compared after the 300 opens, so a write by one of those
    // opens or closes shows as a changed header.
    const std::string before = header(folder / "store.sqlite");
    std::vector<double> opens;
    for (int i = 0; i < 300; ++i) {
        start = Clock::now();
        store.open(folder / "store.sqlite");
        opens.push_back(milliseconds(Clock::now() - start));
        store.close();
    }
    std::printf("opening at version 6 (300 opens)\n");
    std::printf("  p50               %10.3f ms   (target < 2)\n", percentile(opens, 0.5));
    std::printf("  p95               %10.3f ms\n", percentile(opens, 0.95));
    std::printf("  file header unchanged: %s\n", header(folder / "store.sqlite") == before ? "yes" : "NO");
    return 0;
}
