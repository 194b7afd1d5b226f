/*
 * Maintains a SQLite index of note sources, their text documents, assets and links, with a full
 * text table beside it. Opening a connection picks a lock waiting policy, switches foreign keys on
 * and brings the schema up to date before anything else uses the handle. A run then goes
 * beginCorpus, upsertSource for the sources to write, pruneSources for those that are gone, and
 * endCorpus, which derives the taxonomy from the stored documents. These steps share corpusID_,
 * which beginCorpus sets and close clears. Deletes lean on the schema: cascades remove dependent
 * rows, triggers update the full text index, and a separate sweep drops asset content without
 * references.
 */
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"

#include "KorvidKit/Indexing/KorvidDate.h"
#include "KorvidKit/Indexing/SqliteStatement.h"
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"

#include <map>
#include <thread>
#include <utility>

namespace KorvidKit {

using detail::Statement;

namespace {

// Kept apart from the main schema because migrate reads the stored version from this table before
// it creates the others.
constexpr const char* metaTable
    = "CREATE TABLE IF NOT EXISTS meta (\n  key TEXT PRIMARY KEY,\n  value TEXT NOT NULL\n);";

// Cascades run from corpus to sources to text_documents to assets and links, so deleting a source
// clears what hangs below it. The reference from assets to asset_blobs has no cascade: one content
// row can serve many documents, and it cannot be deleted while an asset row names it.
constexpr const char* schemaScript
    = "CREATE TABLE IF NOT EXISTS corpus (\n  id INTEGER PRIMARY KEY,\n  name TEXT NOT NULL UNIQUE,\n  "
      "root_path TEXT,\n"
      "  created_at TEXT NOT NULL,\n  updated_at TEXT NOT NULL\n);"
      "\n\n"
      "CREATE TABLE IF NOT EXISTS sources (\n  id INTEGER PRIMARY KEY,\n"
      "  corpus_id INTEGER NOT NULL REFERENCES corpus(id) ON DELETE CASCADE,\n  source_path TEXT NOT NULL,\n"
      "  canonical_path TEXT NOT NULL,\n  display_name TEXT NOT NULL,\n  source_kind TEXT NOT NULL,\n  "
      "format TEXT,\n"
      "  sha256 TEXT,\n  html_path TEXT,\n  exported_at TEXT,\n  parse_view TEXT,\n  parser_version TEXT,\n"
      "  UNIQUE(corpus_id, canonical_path)\n);"
      "\n\n"
      "CREATE TABLE IF NOT EXISTS text_documents (\n  id INTEGER PRIMARY KEY,\n"
      "  source_id INTEGER NOT NULL REFERENCES sources(id) ON DELETE CASCADE,\n  document_kind TEXT NOT "
      "NULL,\n"
      "  title TEXT NOT NULL,\n  body TEXT NOT NULL,\n  taxonomy_path TEXT NOT NULL,\n  anchor TEXT NOT "
      "NULL,\n"
      "  ordinal INTEGER NOT NULL,\n  page_level INTEGER NOT NULL DEFAULT 1,\n  parent_title TEXT,\n"
      "  page_guid TEXT,\n  content_hash TEXT NOT NULL,\n  date_text TEXT,\n  date_iso TEXT,\n  html_path "
      "TEXT,\n"
      "  UNIQUE(source_id, ordinal)\n);"
      "\n\n"
      "CREATE TABLE IF NOT EXISTS taxonomy (\n  id INTEGER PRIMARY KEY,\n"
      "  corpus_id INTEGER NOT NULL REFERENCES corpus(id) ON DELETE CASCADE,\n"
      "  parent_id INTEGER REFERENCES taxonomy(id),\n  name TEXT NOT NULL,\n  path TEXT NOT NULL,\n"
      "  ordinal INTEGER,\n  UNIQUE(corpus_id, path)\n);"
      "\n\n"
      "CREATE TABLE IF NOT EXISTS asset_blobs (\n  sha256 TEXT PRIMARY KEY,\n  mime_type TEXT NOT NULL,\n"
      "  relative_path TEXT NOT NULL,\n  byte_size INTEGER NOT NULL,\n  preferred_filename TEXT NOT NULL\n);"
      "\n\n"
      "CREATE TABLE IF NOT EXISTS assets (\n  id INTEGER PRIMARY KEY,\n"
      "  document_id INTEGER NOT NULL REFERENCES text_documents(id) ON DELETE CASCADE,\n"
      "  sha256 TEXT NOT NULL REFERENCES asset_blobs(sha256),\n  mime_type TEXT NOT NULL,\n"
      "  relative_path TEXT NOT NULL,\n  byte_size INTEGER NOT NULL,\n  filename TEXT NOT NULL\n);"
      "\n\n"
      "CREATE TABLE IF NOT EXISTS links (\n  id INTEGER PRIMARY KEY,\n"
      "  source_document_id INTEGER NOT NULL REFERENCES text_documents(id) ON DELETE CASCADE,\n"
      "  href TEXT NOT NULL,\n  link_text TEXT NOT NULL\n);"
      "\n\n"
      "CREATE INDEX IF NOT EXISTS idx_assets_sha256 ON assets(sha256);\n"
      "CREATE INDEX IF NOT EXISTS idx_assets_document ON assets(document_id);\n"
      "CREATE INDEX IF NOT EXISTS idx_links_document ON links(source_document_id);";

// An external content table: it holds only the search index and reads column values from
// text_documents, matching its rowid to id. SQLite does not keep the two in step by itself, which
// is why the triggers below exist.
constexpr const char* fullTextTable = "CREATE VIRTUAL TABLE IF NOT EXISTS text_documents_fts USING fts5(\n  "
                                      "title,\n  body,\n  taxonomy_path,\n"
                                      "  content='text_documents',\n  content_rowid='id'\n);";

// Removing an entry takes the special 'delete' command with the old column values, since the index
// has no copy of the text to find its terms by. An update therefore removes the old entry first
// and then adds the new one. Rows deleted by a foreign key cascade fire the delete trigger too.
constexpr const char* triggerScript
    = "CREATE TRIGGER IF NOT EXISTS text_documents_ai AFTER INSERT ON text_documents BEGIN\n"
      "  INSERT INTO text_documents_fts(rowid, title, body, taxonomy_path)\n"
      "  VALUES (new.id, new.title, new.body, new.taxonomy_path);\nEND;"
      "\n"
      "CREATE TRIGGER IF NOT EXISTS text_documents_ad AFTER DELETE ON text_documents BEGIN\n"
      "  INSERT INTO text_documents_fts(text_documents_fts, rowid, title, body, taxonomy_path)\n"
      "  VALUES('delete', old.id, old.title, old.body, old.taxonomy_path);\nEND;"
      "\n"
      "CREATE TRIGGER IF NOT EXISTS text_documents_au AFTER UPDATE ON text_documents BEGIN\n"
      "  INSERT INTO text_documents_fts(text_documents_fts, rowid, title, body, taxonomy_path)\n"
      "  VALUES('delete', old.id, old.title, old.body, old.taxonomy_path);\n"
      "  INSERT INTO text_documents_fts(rowid, title, body, taxonomy_path)\n"
      "  VALUES (new.id, new.title, new.body, new.taxonomy_path);\nEND;";

// Makes one content row per hash from the asset rows. Each MAX is taken separately, so the result
// can mix rows: a.png with 20 bytes and b.png with 10 under one hash give b.png with 20. OR IGNORE
// leaves existing content rows as they are.
constexpr const char* assetContentBackfill
    = "INSERT OR IGNORE INTO asset_blobs(sha256, mime_type, relative_path, byte_size, preferred_filename)\n"
      "SELECT sha256,\n       COALESCE(MAX(mime_type), 'application/octet-stream'),\n"
      "       COALESCE(MAX(relative_path), ''),\n       COALESCE(MAX(byte_size), 0),\n"
      "       COALESCE(MAX(filename), sha256)\nFROM assets\nGROUP BY sha256;";

// An INSERT takes the write lock even when it inserts nothing, so the backfill runs only when
// some reference lacks its content row.
constexpr const char* referenceWithoutContent = "SELECT 1 FROM assets a WHERE NOT EXISTS (SELECT 1 FROM "
                                                "asset_blobs b WHERE b.sha256 = a.sha256) LIMIT 1";

// COUNT(*) on an external-content table counts the content table, so the index's own rows are
// probed in its size table.
constexpr const char* fullTextHasRows = "SELECT 1 FROM text_documents_fts_docsize LIMIT 1";
// Used together with the probe above: documents without any index rows mean that the full text
// table has yet to be filled.
constexpr const char* documentsHaveRows = "SELECT 1 FROM text_documents LIMIT 1";

// Looks at the assets of every corpus, because content rows are shared between corpora and carry
// no corpus id.
constexpr const char* orphanContents = "DELETE FROM asset_blobs\nWHERE NOT EXISTS (\n  SELECT 1 FROM assets "
                                       "WHERE assets.sha256 = asset_blobs.sha256\n)";

// BEGIN IMMEDIATE ... COMMIT; rolled back when it goes uncommitted.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, so a wait for another writer happens here and
    // not halfway through the work. If it throws, the object was never constructed and no ROLLBACK
    // follows. SQLite does not nest BEGIN, so only one of these may be live on a connection.
    explicit Transaction(const std::function<void(const char*)>& exec)
        : exec_(exec)
    {
        exec_("BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        // The destructor may run while another exception unwinds the stack, where a second one
        // escaping would end the program.
        if (!committed_) {
            try {
                exec_("ROLLBACK");
            } catch (...) { // the first failure is the one reported
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        committed_ = true; // a failed COMMIT leaves the transaction open; roll it back all the same
        try {
            exec_("COMMIT");
        } catch (...) {
            committed_ = false;
            throw;
        }
    }

private:
    // Only a reference is held, so the function must be a named object declared before the
    // transaction. A lambda passed straight to the constructor would become a temporary
    // std::function, gone before COMMIT or ROLLBACK could call it.
    const std::function<void(const char*)>& exec_;
    bool committed_ = false;
};

} // namespace

// The v2 form tolerates statements that are not yet finalized: SQLite then frees the connection
// when the last of them goes.
void SQLiteIndexWriter::ReleaseDatabase::operator()(sqlite3* handle) const noexcept
{
    sqlite3_close_v2(handle);
}

SQLiteIndexWriter::SQLiteIndexWriter() = default;

SQLiteIndexWriter::~SQLiteIndexWriter()
{
    close();
}

// Runs a script of one or more statements without parameters. It stops at the first error, and
// outside a transaction the statements before that one stay in effect.
void SQLiteIndexWriter::exec(const char* script) const
{
    char* raw = nullptr;
    const int status = sqlite3_exec(db_.get(), script, nullptr, nullptr, &raw);
    // SQLite allocates the message, so it has to go back through sqlite3_free, also when the line
    // below throws.
    const Platform::UniqueHandle<char, sqlite3_free> message(raw);
    if (status != SQLITE_OK)
        throw OneNoteExportError::sqlite(message && *message ? message.get() : "unknown error");
}

// The callback runs before this method returns, so callers may capture locals by reference.
// Parameter positions count from 1.
void SQLiteIndexWriter::run(std::string_view sql, const std::function<void(Statement&)>& bind) const
{
    Statement statement(db_.get(), sql);
    bind(statement);
    statement.run();
}

// An empty result means that no row came back, which lets callers use it as an existence test:
// with SELECT 1 they check whether a value is present, not what it is.
std::optional<std::int64_t> SQLiteIndexWriter::queryInt(std::string_view sql) const
{
    Statement statement(db_.get(), sql);
    if (!statement.step())
        return std::nullopt;
    return statement.int64(0);
}

// Like queryInt, but with bound parameters and a text column; no row gives an empty result.
std::optional<std::string> SQLiteIndexWriter::queryString(
    std::string_view sql, const std::function<void(Statement&)>& bind) const
{
    Statement statement(db_.get(), sql);
    bind(statement);
    if (!statement.step())
        return std::nullopt;
    return statement.text(0);
}

// Clears any search deadline before connecting, since openConnection chooses its waiting policy by
// whether one is set.
void SQLiteIndexWriter::open(const std::filesystem::path& at)
{
    close();
    openedForSearchUntil_.reset();
    openConnection(at);
}

// Shared by open and openForSearch, which must set or clear openedForSearchUntil_ first. The file
// and its parent directories are created when absent.
void SQLiteIndexWriter::openConnection(const std::filesystem::path& at)
{
    const std::filesystem::path path = at.lexically_normal();
    // A bare file name such as index.db has no parent, and create_directories must not be given an
    // empty path.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    sqlite3* raw = nullptr;
    const int status
        = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is stored before the status check because SQLite usually returns one even when
    // opening fails. It must still be closed, and the error text is read from it.
    db_.reset(raw);
    if (status != SQLITE_OK)
        throw OneNoteExportError::sqlite("open " + path.string() + ": " + detail::sqliteMessage(raw));
    if (openedForSearchUntil_)
        sqlite3_busy_handler(db_.get(), &SQLiteIndexWriter::waitWithinDeadline, this);
    else
        exec("PRAGMA busy_timeout = 30000;");
    exec("PRAGMA foreign_keys = ON;\nPRAGMA journal_mode = DELETE;");
    migrate();
}

// Opens with one deadline for all lock waits together, not a fresh allowance for each. With a
// budget of 100 ms, a first wait of 70 ms leaves 30 ms for later ones. The deadline stays in force
// after opening, so once it has passed, a busy lock is no longer waited for.
void SQLiteIndexWriter::openForSearch(const std::filesystem::path& at)
{
    close();
    openedForSearchUntil_ = Clock::now() + searchBudget_;
    try {
        openConnection(at);
    } catch (...) {
        close();
        throw;
    }
}

// Busy callback for SQLite: 0 gives up and the statement fails as busy, 1 tries the lock again.
// The unnamed argument is the retry count, not needed because the limit is a point in time.
int SQLiteIndexWriter::waitWithinDeadline(void* writer, int)
{
    const auto& self = *static_cast<const SQLiteIndexWriter*>(writer);
    const Clock::time_point now = Clock::now();
    if (!self.openedForSearchUntil_ || now >= *self.openedForSearchUntil_)
        return 0;
    // Sleeps 5 ms at most and not past the deadline: with 3 ms left it sleeps 3, SQLite tries once
    // more, and the next call returns 0.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(*self.openedForSearchUntil_ - now, std::chrono::milliseconds(5)));
    return 1;
}

// Runs on every open. The version is read before anything is changed, the tables come before the
// full text table that draws on them, and the triggers come last because they write to it.
void SQLiteIndexWriter::migrate()
{
    exec(metaTable);
    const std::optional<std::int64_t> version
        = queryInt("SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'schema_version'");
    // Creating what exists already writes nothing, so an index at the current version opens
    // read-only and beside a writer's open transaction.
    exec(schemaScript);
    // Tests whether a row came back; the 1 it holds does not matter.
    if (queryInt(referenceWithoutContent))
        exec(assetContentBackfill);
    // A fresh database has no version row and takes the same path as one whose number differs.
    const bool needsUpgrade = !version || *version != schemaVersion;
    if (needsUpgrade)
        run("INSERT INTO meta(key, value) VALUES('schema_version', ?)\n"
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            [](Statement& statement) { statement.bindText(1, std::to_string(schemaVersion)); });
    exec(fullTextTable);
    exec(triggerScript);
    // After a version change the index is rebuilt from text_documents, whatever it held. Otherwise
    // it is filled only when it is empty while documents exist, as with rows stored before the
    // triggers. The plain insert depends on that emptiness, since it would add a second entry for
    // rows already indexed.
    if (needsUpgrade)
        exec("INSERT INTO text_documents_fts(text_documents_fts) VALUES('rebuild')");
    else if (queryInt(documentsHaveRows) && !queryInt(fullTextHasRows))
        exec("INSERT INTO text_documents_fts(rowid, title, body, taxonomy_path)\n"
             "SELECT id, title, body, taxonomy_path FROM text_documents");
}

// Can be called repeatedly or with nothing open. It calls sqlite3_exec directly because exec
// throws, which would end the program in a noexcept method. With corpusID_ back at 0, beginCorpus
// is needed again after reopening. The search deadline is left alone for the open methods to
// handle.
void SQLiteIndexWriter::close() noexcept
{
    if (db_) {
        // Refreshes the planner's statistics; a read-only file refuses, which does no harm.
        sqlite3_exec(db_.get(), "PRAGMA optimize", nullptr, nullptr, nullptr);
        db_.reset();
    }
    corpusID_ = 0;
}

// Selects the corpus by name for the calls that follow. An existing corpus keeps its id, and so
// its sources, and also its created_at, because the conflict branch updates only the root path and
// updated_at.
void SQLiteIndexWriter::beginCorpus(const CorpusInfo& corpus)
{
    const std::string timestamp = KorvidDate::now();
    run("INSERT INTO corpus(name, root_path, created_at, updated_at)\nVALUES(?, ?, ?, ?)\n"
        "ON CONFLICT(name) DO UPDATE SET\n  root_path = excluded.root_path,\n  updated_at = "
        "excluded.updated_at",
        [&](Statement& statement) {
            statement.bindText(1, corpus.name);
            statement.bindText(2, corpus.rootPath);
            statement.bindText(3, timestamp);
            statement.bindText(4, timestamp);
        });
    // The id is looked up because an upsert that ends as an update does not set SQLite's last
    // insert rowid.
    Statement select(db_.get(), "SELECT id FROM corpus WHERE name = ? LIMIT 1");
    select.bindText(1, corpus.name);
    corpusID_ = select.step() ? select.int64(0) : 0;
}

// Gives the hash saved by the last upsertSource for this path. The lookup is limited to the
// current corpus, so the same path in another one is not found.
std::optional<std::string> SQLiteIndexWriter::storedSourceHash(std::string_view canonicalPath)
{
    return queryString("SELECT sha256 FROM sources\nWHERE corpus_id = ? AND canonical_path = ?\nLIMIT 1",
        [&](Statement& statement) {
            statement.bindInt64(1, corpusID_);
            statement.bindText(2, std::string(canonicalPath));
        });
}

// Returns 0 when the current corpus has no such source.
std::int64_t SQLiteIndexWriter::sourceID(std::string_view canonicalPath) const
{
    Statement statement(
        db_.get(), "SELECT id FROM sources WHERE corpus_id = ? AND canonical_path = ? LIMIT 1");
    statement.bindInt64(1, corpusID_);
    statement.bindText(2, std::string(canonicalPath));
    return statement.step() ? statement.int64(0) : 0;
}

// Replaces all that is stored for one source in a single transaction, so a failure at any document
// leaves the earlier state. It needs beginCorpus first: a corpus id of 0 has no parent row and
// fails the foreign key. Two documents with the same ordinal break the unique constraint and undo
// the whole call.
void SQLiteIndexWriter::upsertSource(const KorvidSource& source, const ParseInfo& parseInfo,
    const std::optional<std::string>& htmlPath, const std::vector<IndexedTextDocument>& documents,
    const std::map<std::string, std::string>& assetRelativePaths)
{
    const std::string exportedAt = KorvidDate::now();
    // Declared before the transaction so that it is destroyed after it; the rollback in the
    // destructor still calls it.
    const std::function<void(const char*)> execute = [this](const char* script) { exec(script); };
    Transaction transaction(execute);
    run("INSERT INTO sources(corpus_id, source_path, canonical_path, display_name,\n"
        "                    source_kind, format, sha256, html_path, exported_at,\n"
        "                    parse_view, parser_version)\n"
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(corpus_id, canonical_path) DO UPDATE SET\n"
        "  source_path = excluded.source_path,\n  display_name = excluded.display_name,\n"
        "  source_kind = excluded.source_kind,\n  format = excluded.format,\n  sha256 = excluded.sha256,\n"
        "  html_path = excluded.html_path,\n  exported_at = excluded.exported_at,\n"
        "  parse_view = excluded.parse_view,\n  parser_version = excluded.parser_version",
        [&](Statement& statement) {
            statement.bindInt64(1, corpusID_);
            statement.bindText(2, source.url.string());
            statement.bindText(3, source.canonicalPath);
            statement.bindText(4, source.displayName);
            statement.bindText(5, std::string(rawValue(source.sourceKind)));
            statement.bindText(6, source.format);
            statement.bindText(7, source.sha256);
            statement.bindText(8, htmlPath);
            statement.bindText(9, exportedAt);
            statement.bindText(10, std::string(rawValue(parseInfo.view)));
            statement.bindText(11, parseInfo.parserVersion);
        });
    // Read back by path, because the row may have been updated and not inserted. The update keeps
    // the id stable across exports.
    const std::int64_t sourceRow = sourceID(source.canonicalPath);
    // Old documents must go before the new ones arrive, or their ordinals would collide under
    // UNIQUE(source_id, ordinal). Their assets and links go by cascade, their search entries by
    // trigger.
    run("DELETE FROM text_documents WHERE source_id = ?",
        [&](Statement& statement) { statement.bindInt64(1, sourceRow); });
    for (const IndexedTextDocument& document : documents) {
        run("INSERT INTO text_documents(source_id, document_kind, title, body, taxonomy_path,\n"
            "                           anchor, ordinal, page_level, parent_title, page_guid,\n"
            "                           content_hash, date_text, date_iso, html_path)\n"
            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            [&](Statement& statement) {
                statement.bindInt64(1, sourceRow);
                statement.bindText(2, document.documentKind);
                statement.bindText(3, document.title);
                statement.bindText(4, document.body);
                statement.bindText(5, document.taxonomyPath);
                statement.bindText(6, document.anchor);
                // The columns hold 64 bits, so nothing is cut at 32.
                statement.bindInt64(7, document.ordinal);
                statement.bindInt64(8, document.pageLevel);
                statement.bindText(9, document.parentTitle);
                statement.bindText(10, document.pageGuid);
                statement.bindText(11, document.contentHash);
                statement.bindText(12, document.dateText);
                // Normalizes only when there is a date text, since an empty optional must not be
                // dereferenced. The original text is kept beside it in date_text.
                statement.bindText(13,
                    document.dateText ? KorvidDate::normalize(*document.dateText)
                                      : std::optional<std::string>());
                statement.bindText(14, htmlPath);
            });
        // Must be read before the asset and link inserts below, which change it. The trigger's
        // insert into the full text table does not, as SQLite restores the value when a trigger
        // ends.
        const std::int64_t documentID = sqlite3_last_insert_rowid(db_.get());
        for (const OneNoteIndexedAsset& asset : document.assets) {
            // An asset without an entry in the map is stored under its plain file name as relative
            // path.
            const auto mapped = assetRelativePaths.find(asset.sha256);
            const std::string& relativePath
                = mapped != assetRelativePaths.end() ? mapped->second : asset.filename;
            // The content row comes first because the asset row references it. The conflict branch
            // updates in place, as deleting and reinserting would hit references from other
            // documents. If one hash arrives as a.png and then b.png, there is one content row
            // preferring b.png and two asset rows with their own names.
            run("INSERT INTO asset_blobs(sha256, mime_type, relative_path, byte_size, preferred_filename)\n"
                "VALUES(?, ?, ?, ?, ?)\nON CONFLICT(sha256) DO UPDATE SET\n  mime_type = "
                "excluded.mime_type,\n"
                "  relative_path = excluded.relative_path,\n  byte_size = excluded.byte_size,\n"
                "  preferred_filename = excluded.preferred_filename",
                [&](Statement& statement) {
                    statement.bindText(1, asset.sha256);
                    statement.bindText(2, asset.mimeType);
                    statement.bindText(3, relativePath);
                    statement.bindInt64(4, asset.byteSize);
                    statement.bindText(5, asset.filename);
                });
            run("INSERT INTO assets(document_id, sha256, mime_type, relative_path, byte_size, filename)\n"
                "VALUES(?, ?, ?, ?, ?, ?)",
                [&](Statement& statement) {
                    statement.bindInt64(1, documentID);
                    statement.bindText(2, asset.sha256);
                    statement.bindText(3, asset.mimeType);
                    statement.bindText(4, relativePath);
                    statement.bindInt64(5, asset.byteSize);
                    statement.bindText(6, asset.filename);
                });
        }
        for (const OneNoteIndexedLink& link : document.links)
            run("INSERT INTO links(source_document_id, href, link_text)\nVALUES(?, ?, ?)",
                [&](Statement& statement) {
                    statement.bindInt64(1, documentID);
                    statement.bindText(2, link.href);
                    statement.bindText(3, link.linkText);
                });
    }
    // Runs once the new references are in place, so content that the source still uses keeps its
    // row and only what it dropped is removed.
    exec(orphanContents);
    transaction.commit();
}

// Rebuilds the current corpus's taxonomy from its stored documents. Call it after the last
// upsertSource and pruneSources, since neither touches the taxonomy and nodes of removed documents
// stay until this runs.
void SQLiteIndexWriter::endCorpus()
{
    // One transaction: readers never see a half-built taxonomy, a failure leaves the old one,
    // and the nodes cost one commit.
    const std::function<void(const char*)> execute = [this](const char* script) { exec(script); };
    Transaction transaction(execute);
    // One statement removes parents and children together. SQLite checks these references when the
    // statement ends, so the order of the rows does not matter, whereas deleting a parent alone
    // would fail.
    run("DELETE FROM taxonomy WHERE corpus_id = ?",
        [&](Statement& statement) { statement.bindInt64(1, corpusID_); });
    // Only this corpus's documents, so each corpus keeps a taxonomy of its own.
    std::vector<std::string> paths;
    {
        // DISTINCT gives a path shared by several documents once, and the ordering makes the
        // ordinals the same on each rebuild of the same data.
        Statement statement(db_.get(),
            "SELECT DISTINCT d.taxonomy_path FROM text_documents d\n"
            "JOIN sources s ON s.id = d.source_id\nWHERE s.corpus_id = ?\n"
            "ORDER BY d.taxonomy_path");
        statement.bindInt64(1, corpusID_);
        while (statement.step())
            paths.push_back(statement.text(0));
    }
    // Maps each full node path to its row id across all paths, so a common prefix is inserted
    // once. For the split paths A, B and A, C the nodes are A with ordinal 0 and no parent, A-B
    // with 1 and A-C with 2, both under A.
    std::map<std::string, std::int64_t> created;
    std::int64_t counter = 0;
    for (const std::string& path : paths) {
        std::optional<std::int64_t> parent;
        std::string nodePath;
        for (const std::string& segment : TaxonomyResolver::splitPath(path)) {
            if (!nodePath.empty())
                nodePath += TaxonomyResolver::separator;
            nodePath += segment;
            // Looks up the path so far and not the segment alone, so equal names under different
            // parents become separate nodes.
            auto found = created.find(nodePath);
            if (found == created.end()) {
                run("INSERT INTO taxonomy(corpus_id, parent_id, name, path, ordinal)\nVALUES(?, ?, ?, ?, ?)",
                    [&](Statement& statement) {
                        statement.bindInt64(1, corpusID_);
                        if (parent)
                            statement.bindInt64(2, *parent);
                        else
                            statement.bindNull(2);
                        statement.bindText(3, segment);
                        statement.bindText(4, nodePath);
                        statement.bindInt64(5, counter);
                    });
                // Counts over the whole corpus, not per parent, so a parent has a lower ordinal
                // than its children.
                ++counter;
                found = created.emplace(nodePath, sqlite3_last_insert_rowid(db_.get())).first;
            }
            // The node just found or inserted becomes the parent of the next segment; the outer
            // loop starts again from none.
            parent = found->second;
        }
    }
    transaction.commit();
}

// Deletes the current corpus's sources whose canonical path is not in the set, with their
// documents, assets and links by cascade. An empty set deletes all its sources; the corpus row
// itself stays.
void SQLiteIndexWriter::pruneSources(const std::set<std::string>& keepingCanonicalPaths)
{
    std::string sql;
    if (keepingCanonicalPaths.empty()) {
        sql = "DELETE FROM sources WHERE corpus_id = ?";
    } else {
        sql = "DELETE FROM sources\nWHERE corpus_id = ?\n  AND canonical_path NOT IN (";
        // Adds one placeholder per path, so paths are bound and not pasted into the SQL. Two paths
        // give NOT IN (?,?).
        for (std::size_t i = 0; i < keepingCanonicalPaths.size(); ++i)
            sql += i == 0 ? "?" : ",?";
        sql += ")";
    }
    run(sql, [&](Statement& statement) {
        statement.bindInt64(1, corpusID_);
        // Position 1 is the corpus id, so two paths take positions 2 and 3. The set is not changed
        // in between, which keeps placeholders and values equal in number.
        int position = 2;
        for (const std::string& path : keepingCanonicalPaths)
            statement.bindText(position++, path);
    });
    // Cascades end at the asset rows, so content left without a reference is swept here.
    exec(orphanContents);
}

} // namespace KorvidKit
