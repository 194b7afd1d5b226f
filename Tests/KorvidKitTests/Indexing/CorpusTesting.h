/*
 * Builds sample records for an index and reads the resulting SQLite file back with plain SQL. The
 * builder functions fill in fixed details so that a test states only what it cares about.
 * RawDatabase opens a connection of its own, independent of the code that wrote the file, and
 * returns rows as text that can be compared directly. everyRow uses it to capture the listed
 * tables, so that two captures show whether an operation changed anything.
 */
#pragma once

#include "KorvidKit/Indexing/IndexModel.h"
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Helpers for tests that write a corpus through the store and look at it with plain SQL.
namespace CorpusTesting {

inline KorvidKit::IndexedTextDocument page(
    std::int64_t ordinal, std::string title, std::string body, std::string taxonomyPath)
{
    KorvidKit::IndexedTextDocument document;
    document.documentKind = "onenotePage";
    document.title = std::move(title);
    document.body = std::move(body);
    document.taxonomyPath = std::move(taxonomyPath);
    // The anchor follows from the ordinal, so pages need different ordinals to have different
    // anchors.
    document.anchor = "page-" + std::to_string(ordinal);
    document.ordinal = ordinal;
    // The same for each page whatever its body, so a changed body does not show up in the hash.
    document.contentHash = std::string(64, 'a');
    return document;
}

// Keeps the order and any duplicates of the hits, so ranking can be checked too.
inline std::vector<std::string> titles(const std::vector<KorvidKit::SearchHit>& hits)
{
    std::vector<std::string> result;
    for (const KorvidKit::SearchHit& hit : hits)
        result.push_back(hit.title);
    return result;
}

inline KorvidKit::KorvidSource source(
    const std::string& canonicalPath, std::optional<std::string> sha256 = {})
{
    KorvidKit::KorvidSource result;
    // Only a string made from the canonical path; no file is created for it.
    result.url = "/backup/" + canonicalPath + ".one";
    result.displayName = canonicalPath;
    result.canonicalPath = canonicalPath;
    result.sourceKind = KorvidKit::SourceKind::onenoteSection;
    result.format = "onenote";
    result.sha256 = std::move(sha256);
    return result;
}

inline KorvidKit::ParseInfo parseInfo()
{
    return { "onenote", KorvidKit::ParseView::content, "0.2.0" };
}

// Describes an image without supplying its bytes: the hash and size are taken from the caller as
// given.
inline KorvidKit::OneNoteIndexedAsset asset(const std::string& sha256, std::int64_t byteSize)
{
    KorvidKit::OneNoteIndexedAsset result;
    result.sha256 = sha256;
    result.mimeType = "image/png";
    result.byteSize = byteSize;
    result.filename = sha256 + ".png";
    return result;
}

// A plain connection beside the store's, closed when it goes.
class RawDatabase {
public:
    explicit RawDatabase(const std::filesystem::path& path)
    {
        sqlite3* raw = nullptr;
        // A missing file is created as an empty database, so a wrong path shows up only when a
        // query finds no table.
        const int status
            = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // Taken over before the status is checked, because SQLite usually hands back a handle even
        // when opening fails, and that one must be closed as well.
        db_.reset(raw);
        if (status != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.string());
        // Waits up to 30 seconds for a lock held by another connection before reporting that the
        // database is busy.
        sqlite3_busy_timeout(raw, 30000);
    }

    // Runs one or more statements separated by semicolons and throws SQLite's message at the first
    // that fails.
    void exec(const std::string& sql)
    {
        char* message = nullptr;
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // Copied first, since the buffer belongs to SQLite and is released before the throw.
            const std::string text = message ? message : "unknown";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }

    // Every row as its columns' texts joined by "|" (NULL as "NULL").
    std::vector<std::string> rows(const std::string& sql)
    {
        sqlite3_stmt* raw = nullptr;
        // Compiles only the first statement in the text; no pointer is passed to learn where it
        // ended.
        if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db_.get()));
        // Finalizes the statement on each way out, including an exception while rows are
        // collected.
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw, &sqlite3_finalize);
        std::vector<std::string> result;
        while (sqlite3_step(raw) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(raw); ++column) {
                if (column > 0)
                    row += "|";
                // The text is valid only until the next step, so it is copied into the row at
                // once.
                const auto* text = sqlite3_column_text(raw, column);
                row += text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            result.push_back(row);
        }
        return result;
    }

    std::string value(const std::string& sql)
    {
        const std::vector<std::string> all = rows(sql);
        return all.empty() ? std::string("<none>") : all.front();
    }

private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

// Every row of every table of the corpus schema, for before-and-after comparisons.
inline std::map<std::string, std::vector<std::string>> everyRow(const std::filesystem::path& path)
{
    RawDatabase raw(path);
    std::map<std::string, std::vector<std::string>> tables;
    // Sorting by the first column makes the result independent of storage order. The docsize table
    // belongs to the full-text index and has a row per indexed document, so additions and removals
    // there are seen as well.
    for (const char* table : { "meta", "corpus", "sources", "text_documents", "taxonomy", "asset_blobs",
             "assets", "links", "text_documents_fts_docsize" })
        tables[table] = raw.rows(std::string("SELECT * FROM ") + table + " ORDER BY 1");
    return tables;
}

} // namespace CorpusTesting
