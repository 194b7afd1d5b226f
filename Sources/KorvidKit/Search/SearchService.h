#pragma once

#include "KorvidKit/Search/FTSQueryBuilder.h"
#include "KorvidKit/Search/SearchRecords.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace Platform {
class FileManager;
}

// The query entry point: each call resolves the aliases, opens the index, runs one query and
// closes it again. Failures are OneNoteExportError: a match text FTS5 cannot read, one of more
// than FTSQueryBounds::maxTerms terms once its repeats merge, and a query that runs past the
// store's search budget.
namespace KorvidKit::SearchService {

// `query` is an FTS5 expression; words a user typed go through searchStructured instead.
std::vector<SearchHit> search(const std::filesystem::path& at, std::string_view query,
    const SearchQueryOptions& options, const std::optional<std::filesystem::path>& dataRoot,
    const Platform::FileManager& fileManager);
std::vector<SearchHit> browse(const std::filesystem::path& at, const SearchQueryOptions& options,
    const std::optional<std::filesystem::path>& dataRoot, const Platform::FileManager& fileManager);
// Each term quoted; no usable term browses.
std::vector<SearchHit> searchStructured(const std::filesystem::path& at, const StructuredSearchQuery& query,
    const SearchQueryOptions& options, const std::optional<std::filesystem::path>& dataRoot,
    const Platform::FileManager& fileManager);

} // namespace KorvidKit::SearchService
