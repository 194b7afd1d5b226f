/*
 * Indexes the sections of a backup folder one by one into the SQLite store, on request with an
 * HTML page and its image files. The catalog scan runs before the index is opened, so a missing
 * sources folder ends the run before the index file is opened. A section goes from file bytes to
 * digest, content tree, optional export and documents, and ends in a single upsert between
 * beginCorpus and endCorpus. Exceptions are caught per section, so one that cannot be read costs
 * only its own entry and adds to the failed count.
 */
#include "KorvidKit/Indexing/KorvidIndexer.h"

#include "KorvidKit/Indexing/OneNoteContentIndex.h"
#include "KorvidKit/Indexing/OneNoteSectionCatalog.h"
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"
#include "KorvidKit/OneNote/OneNoteContentExtractor.h"
#include "KorvidKit/Serializer.h"
#include "Platform/FileManager.h"

#include <cstdio>
#include <set>

namespace KorvidKit::KorvidIndexer {

namespace {

constexpr const char* parserVersion = "0.2.0";

// The span borrows the text's memory, so the text has to outlive the call that reads it.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// Returns true when the section was written, false when it was skipped as unchanged.
bool indexSection(const OneNoteSectionSource& section, const KorvidIndexOptions& options,
    const std::filesystem::path& exportRoot, IndexWriter& writer, const Platform::FileManager& fileManager)
{
    const ByteBuffer bytes(fileManager.contents(section.sourceURL));
    // Taken over the raw file, so the change test below needs no parsing; the same value is stored
    // as the source's hash for the next run.
    const std::string digest = OneNoteContentIndex::sha256Hex(bytes.span());
    const std::string canonicalPath = section.notebookName + "/" + section.sectionPath;
    // rebuild wins over incremental. A match returns before extraction, so the section's rows and
    // its exported page both stay as they are. A section without a stored hash is indexed.
    if (options.incremental && !options.rebuild) {
        const std::optional<std::string> stored = writer.storedSourceHash(canonicalPath);
        if (stored && *stored == digest)
            return false;
    }
    const Node root = OneNoteContentExtractor::shared().extract(bytes, section.sectionTitle);
    const std::string pageName = section.sectionTitle + ".html";
    const std::string relativeFolder = section.notebookName + "/" + section.sectionPath;
    std::optional<std::string> htmlPath;
    if (options.writeHTML) {
        const std::string page = Serializer::html(root);
        const std::filesystem::path sectionFolder = exportRoot / section.notebookName / section.sectionPath;
        const std::filesystem::path assetsFolder = sectionFolder / "assets";
        fileManager.createDirectory(assetsFolder);
        // Atomic writes: an interrupted export never leaves a cut file, which for an asset (named
        // by its digest, so never written again) would stay cut for good.
        fileManager.writeAtomically(sectionFolder / pageName, bytesOf(page));
        // Relative to the export root: title Roadmap at section path Plans/Roadmap in notebook
        // Work gives Work/Plans/Roadmap/Roadmap.html. Without an export the value stays empty.
        htmlPath = relativeFolder + "/" + pageName;
        // An image can occur several times in a section; the set lets the first occurrence of a
        // digest through and saves the file check for the rest.
        std::set<std::string> written;
        for (const OneNoteIndexedPage& indexedPage : OneNoteContentIndex::pages(root)) {
            for (const OneNoteIndexedAsset& asset : indexedPage.assets) {
                if (!written.insert(asset.sha256).second)
                    continue;
                const std::filesystem::path file = assetsFolder / asset.filename;
                if (!fileManager.fileExists(file))
                    fileManager.writeAtomically(file, asset.data.span());
            }
        }
    }
    const std::vector<IndexedTextDocument> documents
        = OneNoteContentIndex::documents(root, { section.notebookName, section.sectionTitle });
    // Keyed by digest, so documents that share an image share one path, and try_emplace keeps the
    // first.
    std::map<std::string, std::string> assetPaths;
    for (const IndexedTextDocument& document : documents)
        for (const OneNoteIndexedAsset& asset : document.assets)
            assetPaths.try_emplace(asset.sha256, relativeFolder + "/assets/" + asset.filename);
    KorvidSource source;
    source.url = section.sourceURL;
    source.displayName = section.sectionTitle;
    source.canonicalPath = canonicalPath;
    source.sourceKind = SourceKind::onenoteSection;
    source.format = "onenote";
    source.sha256 = digest;
    writer.upsertSource(
        source, { "onenote", ParseView::content, parserVersion }, htmlPath, documents, assetPaths);
    return true;
}

} // namespace

IndexSummary indexOneNote(const KorvidIndexOptions& options, const Platform::FileManager& fileManager)
{
    const std::vector<OneNoteSectionSource> sections
        = OneNoteSectionCatalog::scan(options.sourcesRoot, fileManager);
    const std::filesystem::path exportRoot = options.exportRoot.value_or(options.indexURL.parent_path());
    if (options.writeHTML)
        fileManager.createDirectory(exportRoot);
    SQLiteIndexWriter writer; // closed on every way out
    writer.open(options.indexURL);
    writer.beginCorpus({ options.corpusName, options.sourcesRoot.string() });
    std::int64_t indexed = 0;
    std::int64_t skipped = 0;
    std::int64_t failed = 0;
    for (const OneNoteSectionSource& section : sections) {
        try {
            if (indexSection(section, options, exportRoot, writer, fileManager))
                ++indexed;
            else
                ++skipped;
        } catch (const std::exception& failure) {
            ++failed;
            std::fprintf(
                stderr, "korvid: index failed for %s: %s\n", section.sourceURL.c_str(), failure.what());
        }
    }
    // Reached even when sections failed, because their exceptions end inside the loop; an error
    // from opening the index or beginCorpus leaves before this point.
    writer.endCorpus();
    writer.close();
    return { indexed, skipped, failed, options.indexURL.string() };
}

} // namespace KorvidKit::KorvidIndexer
