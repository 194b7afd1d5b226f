#pragma once

#include "KorvidKit/Indexing/IndexModel.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KorvidKit {

// What the corpus indexer drives: open, one corpus begun, sources replaced one by one, the
// corpus ended, closed. SQLite failures are thrown as OneNoteExportError.
class IndexWriter {
public:
    virtual ~IndexWriter() = default;

    // Creates the file's folder chain and the file when missing, and brings the schema up to date.
    virtual void open(const std::filesystem::path& at) = 0;
    virtual void close() noexcept = 0;
    // Creates or updates the corpus row and makes it current.
    virtual void beginCorpus(const CorpusInfo& corpus) = 0;
    // The digest stored for the source in the current corpus: none without such a source, empty
    // when it was stored without one.
    virtual std::optional<std::string> storedSourceHash(std::string_view canonicalPath) = 0;
    // Replaces the source and everything hanging from it, in one transaction.
    virtual void upsertSource(const KorvidSource& source, const ParseInfo& parseInfo,
        const std::optional<std::string>& htmlPath, const std::vector<IndexedTextDocument>& documents,
        const std::map<std::string, std::string>& assetRelativePaths)
        = 0;
    // Rebuilds the current corpus's taxonomy table from its documents.
    virtual void endCorpus() = 0;
};

} // namespace KorvidKit
