/*
 * Checks the write side of the index: creating and upgrading the file, replacing and pruning
 * sources, rebuilding the taxonomy, and what is left after a failure. A test usually drives the
 * store and then looks at the tables through a raw connection of its own, so the stored rows are
 * judged apart from the store's own queries. The store has to be opened first, then given a
 * corpus, and then sources; endCorpus rebuilds that corpus's taxonomy from its documents. Other
 * tests cover a file that cannot be written, a writer that has not committed, and readers running
 * beside a writer.
 */
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"

#include "CorpusTesting.h"
#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

using namespace KorvidKit;
using namespace CorpusTesting;
using testing::ElementsAre;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Reads in binary mode so that the bytes arrive unchanged. A file that cannot be opened gives an
// empty string, not an error.
std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The limit is well above the number of rows in these tests, so a missing hit is never due to
// paging.
SearchQueryOptions allHits()
{
    SearchQueryOptions options;
    options.limit = 1000;
    return options;
}

// The store is declared after the folder and so is destroyed before it. The index path is built
// from the folder and has to stay below it for the same reason of order.
class CorpusStore : public testing::Test {
protected:
    // Most tests need a current corpus before they write. Those that test opening by itself, or
    // writing without a corpus, call store.open directly.
    void openStore()
    {
        store.open(indexPath);
        store.beginCorpus({ "notes", "/backup" });
    }

    TestSupport::TemporaryFolder folder { "korvid-store" };
    // Neither "data" nor "index" exists at first, so open has to create both levels.
    std::filesystem::path indexPath = folder.path() / "data" / "index" / "index.sqlite";
    SQLiteIndexWriter store;
    TaxonomyResolver resolver;
};

} // namespace

TEST_F(CorpusStore, OpenCreatesTheFolderChainAndTheSchema)
{
    // No corpus is begun here, so the schema and its version row come from open alone.
    store.open(indexPath);
    store.close();
    RawDatabase raw(indexPath);
    EXPECT_EQ(raw.value("SELECT value FROM meta WHERE key = 'schema_version'"), "6");
    // The two patterns leave out SQLite's own objects and the shadow tables that FTS5 keeps beside
    // its table. The full-text table itself stays in the list, because the second pattern asks for
    // more characters after "fts".
    EXPECT_THAT(raw.rows("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' "
                         "AND name NOT LIKE 'text_documents_fts_%' ORDER BY type, name"),
        ElementsAre("index idx_assets_document", "index idx_assets_sha256", "index idx_links_document",
            "table asset_blobs", "table assets", "table corpus", "table links", "table meta", "table sources",
            "table taxonomy", "table text_documents", "table text_documents_fts", "trigger text_documents_ad",
            "trigger text_documents_ai", "trigger text_documents_au"));
    // SQLite keeps each statement without "IF NOT EXISTS" and the final ";".
    EXPECT_EQ(raw.value("SELECT sql FROM sqlite_master WHERE name = 'links'"),
        "CREATE TABLE links (\n  id INTEGER PRIMARY KEY,\n  source_document_id INTEGER NOT NULL REFERENCES "
        "text_documents(id) ON DELETE CASCADE,\n  href TEXT NOT NULL,\n  link_text TEXT NOT NULL\n)");
    // With the "content" option the full-text table keeps no copy of the text and reads it from
    // text_documents by id. It does not follow that table by itself, which is why the three
    // triggers are part of the schema.
    EXPECT_EQ(raw.value("SELECT sql FROM sqlite_master WHERE name = 'text_documents_fts'"),
        "CREATE VIRTUAL TABLE text_documents_fts USING fts5(\n  title,\n  body,\n  taxonomy_path,\n"
        "  content='text_documents',\n  content_rowid='id'\n)");
    // FTS5 removes an entry from such an index through the 'delete' command, which needs the old
    // values exactly as they were indexed. The trigger therefore deletes with the old row before
    // it inserts the new one.
    EXPECT_EQ(raw.value("SELECT sql FROM sqlite_master WHERE name = 'text_documents_au'"),
        "CREATE TRIGGER text_documents_au AFTER UPDATE ON text_documents BEGIN\n"
        "  INSERT INTO text_documents_fts(text_documents_fts, rowid, title, body, taxonomy_path)\n"
        "  VALUES('delete', old.id, old.title, old.body, old.taxonomy_path);\n"
        "  INSERT INTO text_documents_fts(rowid, title, body, taxonomy_path)\n"
        "  VALUES (new.id, new.title, new.body, new.taxonomy_path);\nEND");
    EXPECT_EQ(raw.value("SELECT sql FROM sqlite_master WHERE name = 'idx_assets_sha256'"),
        "CREATE INDEX idx_assets_sha256 ON assets(sha256)");
}

TEST_F(CorpusStore, OldVersionsAreUpgradedKeepingTheirColumns)
{
    struct Case {
        const char* name;
        const char* versionRow; // none: no row at all
    };
    // The version is pasted into the SQL as a literal, so each value brings its own quotes. A
    // missing or unreadable version must lead to the same upgrade as version 5.
    const Case cases[]
        = { { "version 5", "'5'" }, { "no version row", nullptr }, { "not a number", "'six'" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from an empty folder, otherwise the file upgraded in the round before
        // would be found again.
        std::filesystem::remove_all(folder.path() / "data");
        std::filesystem::create_directories(indexPath.parent_path());
        {
            RawDatabase raw(indexPath);
            // The old file has no full-text table, triggers, assets, links or taxonomy, and its
            // corpus table has an extra column, "legacy". The upgrade has to add what is missing
            // around rows that are already there.
            raw.exec(
                "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                "CREATE TABLE corpus (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, root_path TEXT,"
                " created_at TEXT NOT NULL, updated_at TEXT NOT NULL, legacy TEXT);"
                "INSERT INTO corpus VALUES (1, 'old', NULL, 'x', 'x', 'kept');"
                "CREATE TABLE sources (id INTEGER PRIMARY KEY, corpus_id INTEGER NOT NULL, source_path TEXT "
                "NOT NULL,"
                " canonical_path TEXT NOT NULL, display_name TEXT NOT NULL, source_kind TEXT NOT NULL, "
                "format TEXT,"
                " sha256 TEXT, html_path TEXT, exported_at TEXT, parse_view TEXT, parser_version TEXT,"
                " UNIQUE(corpus_id, canonical_path));"
                "INSERT INTO sources VALUES (1, 1, '/s.one', 'nb/s', 's', 'onenoteSection', NULL, NULL, NULL,"
                " '2024-01-01T00:00:00Z', 'content', '0.1');"
                "CREATE TABLE text_documents (id INTEGER PRIMARY KEY, source_id INTEGER NOT NULL,"
                " document_kind TEXT NOT NULL, title TEXT NOT NULL, body TEXT NOT NULL, taxonomy_path TEXT "
                "NOT NULL,"
                " anchor TEXT NOT NULL, ordinal INTEGER NOT NULL, page_level INTEGER NOT NULL DEFAULT 1,"
                " parent_title TEXT, page_guid TEXT, content_hash TEXT NOT NULL, date_text TEXT, date_iso "
                "TEXT,"
                " html_path TEXT, UNIQUE(source_id, ordinal));"
                "INSERT INTO text_documents (source_id, document_kind, title, body, taxonomy_path, anchor, "
                "ordinal,"
                " content_hash) VALUES (1, 'onenotePage', 'Old page', 'ancient words', 'nb / s', 'page-0', "
                "0, 'h');");
            if (c.versionRow)
                raw.exec(std::string("INSERT INTO meta VALUES ('schema_version', ") + c.versionRow + ")");
        }
        store.open(indexPath);
        // The old page was stored before a full-text index existed, so finding it shows that open
        // indexed the existing rows.
        EXPECT_THAT(titles(store.search("ancient", allHits(), resolver)), ElementsAre("Old page"));
        store.close();
        RawDatabase raw(indexPath);
        EXPECT_EQ(raw.value("SELECT value FROM meta WHERE key = 'schema_version'"), "6");
        // The extra column is still filled, so the table was kept and not dropped and built anew.
        EXPECT_EQ(raw.value("SELECT legacy FROM corpus"), "kept");
    }
}

TEST_F(CorpusStore, ASecondOpenLeavesTheFileByteIdentical)
{
    openStore();
    store.upsertSource(
        source("nb/a"), parseInfo(), std::nullopt, { page(0, "One", "first words", "nb / a / One") }, {});
    store.endCorpus();
    EXPECT_EQ(store.search("first", allHits(), resolver).size(), 1u);
    store.close();
    store.open(indexPath); // the first close may gather planner statistics
    store.close();
    const std::string before = fileBytes(indexPath);
    // This open finds the schema and the full-text index up to date. Neither it nor the search may
    // write, or the comparison below would fail.
    store.open(indexPath);
    EXPECT_EQ(store.search("first", allHits(), resolver).size(), 1u);
    store.close();
    EXPECT_EQ(fileBytes(indexPath), before);
}

TEST_F(CorpusStore, AnEmptiedFullTextIndexIsRefilledOnOpen)
{
    openStore();
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt,
        { page(0, "One", "refill me", "nb / a"), page(1, "Two", "and me", "nb / a") }, {});
    store.close();
    // The 'delete-all' command empties the index but leaves the rows of text_documents alone. The
    // raw connection is a temporary, so it is gone before the store opens the file.
    RawDatabase(indexPath).exec("INSERT INTO text_documents_fts(text_documents_fts) VALUES('delete-all')");
    store.open(indexPath);
    EXPECT_THAT(titles(store.search("me", allHits(), resolver)), ElementsAre("One", "Two"));
}

// The file is made read-only and so is its folder, so nothing can be created beside it either. The
// folders above are opened to other users, because the unprivileged reader has to pass through
// them to reach the file.
TEST_F(CorpusStore, AReadOnlyFileOpensAndAnswers)
{
    openStore();
    store.upsertSource(
        source("nb/a"), parseInfo(), std::nullopt, { page(0, "One", "readable words", "nb / a") }, {});
    store.close();
    store.open(indexPath); // settles the planner statistics, so the read-only open has nothing to add
    store.close();
    ::chmod(folder.path().c_str(), 0755);
    ::chmod(indexPath.parent_path().parent_path().c_str(), 0755);
    ::chmod(indexPath.c_str(), 0444);
    ::chmod(indexPath.parent_path().c_str(), 0555);
    // Root may write anywhere, so the reader drops to an unprivileged user first.
    const TestSupport::ProcessRun run = TestSupport::runForked([&] {
        // The group must be dropped before the user, since a process that has given up root may no
        // longer change its group. If the tests do not run as root, the first condition is false
        // and nothing is changed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            throw std::runtime_error("cannot drop privileges");
        // Makes sure the test means something: if the file could still be written, a successful
        // open would say nothing about read-only files.
        if (::access(indexPath.c_str(), W_OK) == 0)
            throw std::runtime_error("file still writable");
        try {
            SQLiteIndexWriter reader;
            reader.open(indexPath);
            if (reader.search("readable", allHits(), TaxonomyResolver()).size() != 1)
                throw std::runtime_error("no hit");
        } catch (const std::exception& failure) {
            // The exception cannot cross from the forked process to the test, so its text goes to
            // stderr for the failure message below, and throwing it again makes the run fail.
            std::fprintf(stderr, "%s", failure.what());
            throw;
        }
    });
    ::chmod(indexPath.parent_path().c_str(), 0755);
    ::chmod(indexPath.c_str(), 0644);
    // The permissions are put back before the result is checked, so that the temporary folder can
    // be removed whether or not the reader succeeded.
    EXPECT_EQ(run.status, 0) << run.error;
}

TEST_F(CorpusStore, OpenAndSearchGoPastAnUncommittedWriter)
{
    openStore();
    store.upsertSource(
        source("nb/a"), parseInfo(), std::nullopt, { page(0, "Committed", "shared word", "nb / a") }, {});
    store.close();
    RawDatabase writer(indexPath);
    // BEGIN IMMEDIATE takes the write lock at once, and it is held until the rollback at the end.
    writer.exec("BEGIN IMMEDIATE");
    // The source stored above is the first row of its table, hence source_id 1. The page takes
    // ordinal 1 because 0 is in use and the pair must be unique.
    writer.exec(
        "INSERT INTO text_documents (source_id, document_kind, title, body, taxonomy_path, anchor, ordinal,"
        " content_hash) VALUES (1, 'onenotePage', 'Uncommitted', 'shared word', 'nb / a', 'page-1', 1, 'h')");
    const auto start = std::chrono::steady_clock::now();
    SQLiteIndexWriter reader;
    // Opening an up-to-date file must not wait for the write lock. The reader then sees the last
    // committed state, so "Uncommitted" is not found although it holds the same words.
    reader.open(indexPath);
    EXPECT_THAT(titles(reader.search("shared", allHits(), resolver)), ElementsAre("Committed"));
    reader.close();
    // The limit covers opening, searching and closing together, so a reader that sat waiting for
    // the writer would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    writer.exec("ROLLBACK");
}

TEST_F(CorpusStore, BeginCorpusKeepsTheRowAndMovesTheUpdateTime)
{
    openStore();
    const std::int64_t first = store.corpusID();
    RawDatabase raw(indexPath);
    // Puts a recognizable marker in both times, so the test can tell which one is rewritten
    // without comparing clocks.
    raw.exec("UPDATE corpus SET created_at = 'then', updated_at = 'then'");
    // The same name finds the same row. Its creation time stays, its update time moves, and its
    // root path is overwritten even by nothing: "/backup" becomes NULL.
    store.beginCorpus({ "notes", std::nullopt });
    EXPECT_EQ(store.corpusID(), first);
    EXPECT_EQ(
        raw.value("SELECT created_at || '|' || (updated_at != 'then') || '|' || IFNULL(root_path, 'NULL') "
                  "FROM corpus"),
        "then|1|NULL");
    store.beginCorpus({ "other", std::nullopt });
    EXPECT_NE(store.corpusID(), first);
    // Opening again forgets the current corpus, and the id is 0 until beginCorpus is called.
    store.open(indexPath);
    EXPECT_EQ(store.corpusID(), 0);
}

TEST_F(CorpusStore, StoredSourceHashTellsAbsentEmptyAndDigest)
{
    openStore();
    // The three answers differ: nothing for an unknown source, an empty string for one stored
    // without a digest, and otherwise the digest. A caller can thus tell "never stored" from
    // "stored, hash unknown".
    EXPECT_EQ(store.storedSourceHash("nb/a"), std::nullopt);
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, {}, {});
    EXPECT_EQ(store.storedSourceHash("nb/a"), "");
    store.upsertSource(source("nb/a", "abc"), parseInfo(), std::nullopt, {}, {});
    EXPECT_EQ(store.storedSourceHash("nb/a"), "abc");
    // The lookup goes by corpus and path together, so the same path is unknown in another corpus.
    store.beginCorpus({ "other", std::nullopt });
    EXPECT_EQ(store.storedSourceHash("nb/a"), std::nullopt);
}

TEST_F(CorpusStore, ASecondUpsertReplacesDocumentsAssetsAndLinks)
{
    openStore();
    IndexedTextDocument one = page(0, "One", "alpha words", "nb / a");
    // "shared" is also used by the second source below, while "onlyold" belongs to this document
    // alone. The difference decides which content row outlives the replacement.
    one.assets = { asset("shared", 10), asset("onlyold", 20) };
    one.links = { { "https://example.com/", "example" } };
    IndexedTextDocument two = page(1, "Two", "beta words", "nb / a");
    two.assets = { asset("shared", 11) };
    store.upsertSource(
        source("nb/a"), parseInfo(), "nb/a/a.html", { one, two }, { { "shared", "nb/a/assets/shared.png" } });
    store.upsertSource(source("nb/b"), parseInfo(), std::nullopt, { [] {
        IndexedTextDocument other = page(0, "Other", "gamma", "nb / b");
        other.assets = { asset("shared", 12) };
        return other;
    }() },
        {});
    RawDatabase raw(indexPath);
    // One content row per digest, holding the last reference's values; a reference without a
    // mapped path takes its file name.
    EXPECT_THAT(raw.rows("SELECT sha256, relative_path, byte_size FROM asset_blobs ORDER BY sha256"),
        ElementsAre("onlyold|onlyold.png|20", "shared|shared.png|12"));
    // Each reference keeps the path it was stored with, even though the content row has since
    // taken the values of the last one.
    EXPECT_THAT(raw.rows("SELECT sha256, relative_path FROM assets ORDER BY id"),
        ElementsAre("shared|nb/a/assets/shared.png", "onlyold|onlyold.png", "shared|nb/a/assets/shared.png",
            "shared|shared.png"));

    // Replacing the source removes the last reference to "onlyold", so its content row goes too.
    // "shared" is still referenced from "nb/b" and stays.
    store.upsertSource(
        source("nb/a"), parseInfo(), std::nullopt, { page(0, "New", "delta words", "nb / a") }, {});
    // "New" comes after "Other" by id, so the replaced documents were deleted and inserted afresh
    // and did not keep their ids. An id from before an upsert must not be relied on afterwards.
    EXPECT_THAT(raw.rows("SELECT title FROM text_documents ORDER BY id"), ElementsAre("Other", "New"));
    EXPECT_THAT(raw.rows("SELECT sha256 FROM asset_blobs"), ElementsAre("shared"));
    EXPECT_EQ(raw.value("SELECT COUNT(*) FROM links"), "0");
    // The old words must leave the full-text index together with their rows.
    EXPECT_TRUE(store.search("alpha OR beta", allHits(), resolver).empty());
    EXPECT_THAT(titles(store.search("words", allHits(), resolver)), ElementsAre("New"));
}

TEST_F(CorpusStore, DocumentColumnsKeepDatesWideIntegersAndTextUpToNul)
{
    openStore();
    // The length of 7 is needed to get the NUL and the text after it into the string, since a
    // plain literal would end at "Cut". The stored title reads back as "Cut".
    IndexedTextDocument dated = page(0, std::string("Cut\0off", 7), "x", "nb / a");
    dated.dateText = "March 5, 2024";
    // These values need more than 32 bits: 1 << 40 is 1099511627776 and (1 << 33) + 2 is
    // 8589934594. Cut to 32 bits they would be 0 and 2, and the 0 would collide with the first
    // page's ordinal.
    IndexedTextDocument undated = page(std::int64_t { 1 } << 40, "Wide", "y", "nb / a");
    undated.pageLevel = (std::int64_t { 1 } << 33) + 2;
    // A date that cannot be read keeps its text, and its ISO column is NULL.
    undated.dateText = "sometime";
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, { dated, undated }, {});
    RawDatabase raw(indexPath);
    EXPECT_THAT(
        raw.rows("SELECT title, ordinal, page_level, date_text, date_iso FROM text_documents ORDER BY id"),
        ElementsAre(
            "Cut|0|1|March 5, 2024|2024-03-05T00:00:00Z", "Wide|1099511627776|8589934594|sometime|NULL"));
}

TEST_F(CorpusStore, AFailureAtTheTenthDocumentLeavesEveryRowAsBefore)
{
    openStore();
    store.upsertSource(
        source("nb/a"), parseInfo(), "a.html", { page(0, "Kept", "kept words", "nb / a") }, {});
    store.endCorpus();
    // Taken after endCorpus, so the snapshot holds the taxonomy as well as the source and its
    // documents.
    const auto before = everyRow(indexPath);
    std::vector<IndexedTextDocument> documents;
    for (int i = 0; i < 10; ++i) {
        documents.push_back(page(i, "New " + std::to_string(i), "new words", "nb / a"));
        documents.back().assets = { asset("digest" + std::to_string(i), 1) };
    }
    // Ordinal 3 already belongs to the fourth document, so the unique pair of source and ordinal
    // fails at the last of the ten, with nine new documents ahead of it to be undone.
    documents[9].ordinal = 3;
    EXPECT_THAT([&] { store.upsertSource(source("nb/a", "new"), parseInfo(), std::nullopt, documents, {}); },
        ThrowsMessage<OneNoteExportError>(StrEq(
            "sqlite: step: UNIQUE constraint failed: text_documents.source_id, text_documents.ordinal")));
    // The old document, the old source hash and the missing asset rows must all be as before, so
    // the whole replacement has to be one transaction.
    EXPECT_EQ(everyRow(indexPath), before);
    EXPECT_THAT(titles(store.search("kept", allHits(), resolver)), ElementsAre("Kept"));
}

TEST_F(CorpusStore, UpsertBeforeAnyCorpusFailsOnTheForeignKey)
{
    // No corpus has begun, so the source row would point to a corpus that does not exist. The
    // foreign key refuses it, and no row is left behind.
    store.open(indexPath);
    EXPECT_THAT([&] { store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, {}, {}); },
        ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: FOREIGN KEY constraint failed")));
    EXPECT_EQ(RawDatabase(indexPath).value("SELECT COUNT(*) FROM sources"), "0");
}

TEST_F(CorpusStore, EndCorpusBuildsTheTaxonomyNodesInOrder)
{
    openStore();
    // The pages name the nodes "A / B / C" (twice) and "A / D". The nodes "A" and "A / B" have no
    // page of their own and are made because their children need them.
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt,
        { page(0, "C", "x", "A / B / C"), page(1, "D", "y", "A / D"), page(2, "C2", "z", "A / B / C") }, {});
    store.endCorpus();
    RawDatabase raw(indexPath);
    // Ordinals count the nodes depth first, each parent before its children: A is 0, B is 1, C is
    // 2, and D follows as 3 once the branch under B is done. The path used by two pages gives one
    // node.
    EXPECT_THAT(raw.rows("SELECT t.ordinal, t.name, t.path, IFNULL(p.path, 'NULL') FROM taxonomy t "
                         "LEFT JOIN taxonomy p ON p.id = t.parent_id ORDER BY t.ordinal"),
        ElementsAre("0|A|A|NULL", "1|B|A / B|A", "2|C|A / B / C|A / B", "3|D|A / D|A"));
}

TEST_F(CorpusStore, AFailedTaxonomyRebuildLeavesTheOldTaxonomy)
{
    openStore();
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, { page(0, "C", "x", "A / B") }, {});
    store.endCorpus();
    const auto before = everyRow(indexPath);
    store.upsertSource(
        source("nb/a"), parseInfo(), std::nullopt, { page(0, "C", "x", "A / B / Refused") }, {});
    // The trigger is set after the first rebuild and fires on the third node. By then the rebuild
    // has had "A" and "B" to deal with, so stopping there would leave a partial taxonomy if it
    // were not undone.
    RawDatabase(indexPath).exec("CREATE TRIGGER refuse BEFORE INSERT ON taxonomy WHEN new.name = 'Refused' "
                                "BEGIN SELECT RAISE(ABORT, 'refused node'); END");
    EXPECT_THAT(
        [&] { store.endCorpus(); }, ThrowsMessage<OneNoteExportError>(StrEq("sqlite: step: refused node")));
    // Only this table is compared, because the upsert before the failed rebuild was a change of
    // its own and stays.
    EXPECT_EQ(everyRow(indexPath)["taxonomy"], before.at("taxonomy"));
}

TEST_F(CorpusStore, EachCorpusKeepsItsOwnTaxonomy)
{
    openStore();
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, { page(0, "P", "x", "Work / P") }, {});
    store.endCorpus();
    store.beginCorpus({ "mail", std::nullopt });
    store.upsertSource(source("box/b"), parseInfo(), std::nullopt, { page(0, "Q", "y", "Inbox / Q") }, {});
    store.endCorpus();
    // Going back to "notes" and rebuilding it once more must neither double its nodes nor touch
    // those of "mail".
    store.beginCorpus({ "notes", std::nullopt });
    store.endCorpus();
    RawDatabase raw(indexPath);
    EXPECT_THAT(raw.rows("SELECT c.name, t.path FROM taxonomy t JOIN corpus c ON c.id = t.corpus_id "
                         "ORDER BY c.name, t.ordinal"),
        ElementsAre("mail|Inbox", "mail|Inbox / Q", "notes|Work", "notes|Work / P"));
}

TEST_F(CorpusStore, PruneSourcesKeepsTheNamedOnesOfTheCurrentCorpus)
{
    openStore();
    for (const char* path : { "nb/a", "nb/b", "nb/c" }) {
        IndexedTextDocument document = page(0, path, "x", "nb");
        // Each source has a digest of its own, so the content rows that remain show which sources
        // were kept.
        document.assets = { asset(std::string("digest-") + path, 1) };
        store.upsertSource(source(path), parseInfo(), std::nullopt, { document }, {});
    }
    store.beginCorpus({ "other", std::nullopt });
    // The same path as in "notes" but in another corpus: pruning by path alone would delete it
    // too.
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, { page(0, "foreign", "x", "nb") }, {});
    store.beginCorpus({ "notes", std::nullopt });
    // The list names the sources to keep, and it applies to the current corpus, which is why
    // "notes" is begun again first.
    store.pruneSources({ "nb/b" });
    RawDatabase raw(indexPath);
    EXPECT_THAT(raw.rows("SELECT title FROM text_documents ORDER BY title"), ElementsAre("foreign", "nb/b"));
    EXPECT_THAT(raw.rows("SELECT sha256 FROM asset_blobs"), ElementsAre("digest-nb/b"));
    // An empty list keeps nothing, so it clears the current corpus. The other corpus is still
    // untouched.
    store.pruneSources({});
    EXPECT_THAT(raw.rows("SELECT title FROM text_documents"), ElementsAre("foreign"));
    // The delete trigger took the pruned documents out of the full-text index too.
    EXPECT_THAT(titles(store.search("x", allHits(), resolver)), ElementsAre("foreign"));
    // A reference needs its content row.
    raw.exec("PRAGMA foreign_keys = ON");
    EXPECT_THROW(
        raw.exec("INSERT INTO assets(document_id, sha256, mime_type, relative_path, byte_size, filename) "
                 "SELECT id, 'unknown', 'image/png', 'x', 1, 'x' FROM text_documents"),
        std::runtime_error);
}

TEST_F(CorpusStore, ReadersSeeEachSourceWholeWhileAWriterReplacesIt)
{
    openStore();
    // The five pages of a round share one title, and the body is the same in every round. A search
    // for "steady" should thus give five hits, and their titles tell which round they came from.
    const auto generation = [](int round) {
        std::vector<IndexedTextDocument> documents;
        for (int i = 0; i < 5; ++i)
            documents.push_back(page(i, "gen" + std::to_string(round), "steady words", "nb / a"));
        return documents;
    };
    store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, generation(0), {});
    std::atomic<bool> done { false };
    // While this thread runs it is the only one to use the fixture's store; the readers open their
    // own on the same file. Every tenth round also rebuilds the taxonomy, so readers meet that
    // write as well.
    std::thread writer([&] {
        for (int round = 1; round <= 60; ++round) {
            store.upsertSource(source("nb/a"), parseInfo(), std::nullopt, generation(round), {});
            if (round % 10 == 0)
                store.endCorpus();
        }
        done = true;
    });
    std::atomic<int> searches { 0 };
    std::vector<std::string> problems;
    std::mutex problemsLock;
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            // The store is opened anew for each search, so opening is tried beside the writer as
            // often as searching is.
            while (!done) {
                try {
                    SQLiteIndexWriter reader;
                    reader.open(indexPath);
                    const std::vector<SearchHit> hits
                        = reader.search("steady", allHits(), TaxonomyResolver());
                    std::set<std::string> generations;
                    for (const SearchHit& hit : hits)
                        generations.insert(hit.title);
                    // Fewer or more than five hits would mean a replacement seen half done, and
                    // two titles a mix of two rounds.
                    if (hits.size() != 5 || generations.size() != 1)
                        throw std::runtime_error("a mix of " + std::to_string(hits.size()) + " hits");
                    ++searches;
                } catch (const std::exception& failure) {
                    // An exception that left a thread would end the whole program, so failures are
                    // gathered here and checked after the join. The lock is needed because three
                    // readers share the list.
                    const std::lock_guard lock(problemsLock);
                    problems.push_back(failure.what());
                }
            }
        });
    // The writer is joined first, because the readers loop until it has set the flag.
    writer.join();
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_THAT(problems, testing::IsEmpty());
    // Without at least one finished search, an empty list of problems would mean nothing.
    EXPECT_GT(searches.load(), 0);
}
