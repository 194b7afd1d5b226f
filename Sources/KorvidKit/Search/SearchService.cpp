/*
 * Runs one search or browse per call against the index at a given path. Each call builds a
 * taxonomy resolver from the alias settings first, then opens a store of its own and hands it that
 * resolver, so this code carries no state from one call to the next. A structured query is turned
 * into match text and then follows one of the two plain routes.
 */
#include "KorvidKit/Search/SearchService.h"

#include "KorvidKit/Indexing/KorvidPaths.h"
#include "KorvidKit/Indexing/SQLiteIndexWriter.h"
#include "KorvidKit/Taxonomy/KorvidConfig.h"
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"
#include "Platform/FileManager.h"

namespace KorvidKit::SearchService {

namespace {

TaxonomyResolver resolverFor(const std::filesystem::path& at,
    const std::optional<std::filesystem::path>& dataRoot, const Platform::FileManager& fileManager)
{
    std::optional<std::filesystem::path> root = dataRoot;
    // A root passed by the caller wins; only without one is it looked up from `at`.
    if (!root) {
        try {
            root = KorvidPaths::resolveDataPaths(at, std::nullopt, fileManager).dataRoot;
        } catch (const std::exception&) { // no data root: the other alias files still count
        }
    }
    // Stands outside the try block, so an exception raised while the aliases are read reaches the
    // caller, unlike one from the root lookup.
    return TaxonomyResolver(KorvidConfig::resolveAliases(root, fileManager));
}

} // namespace

std::vector<SearchHit> search(const std::filesystem::path& at, std::string_view query,
    const SearchQueryOptions& options, const std::optional<std::filesystem::path>& dataRoot,
    const Platform::FileManager& fileManager)
{
    const TaxonomyResolver resolver = resolverFor(at, dataRoot, fileManager);
    SQLiteIndexWriter store; // closed on every way out
    store.openForSearch(at);
    return store.search(query, options, resolver);
}

std::vector<SearchHit> browse(const std::filesystem::path& at, const SearchQueryOptions& options,
    const std::optional<std::filesystem::path>& dataRoot, const Platform::FileManager& fileManager)
{
    const TaxonomyResolver resolver = resolverFor(at, dataRoot, fileManager);
    SQLiteIndexWriter store;
    store.openForSearch(at);
    return store.browse(options, resolver);
}

std::vector<SearchHit> searchStructured(const std::filesystem::path& at, const StructuredSearchQuery& query,
    const SearchQueryOptions& options, const std::optional<std::filesystem::path>& dataRoot,
    const Platform::FileManager& fileManager)
{
    if (const std::optional<std::string> built = FTSQueryBuilder::build(query))
        return search(at, *built, options, dataRoot, fileManager);
    return browse(at, options, dataRoot, fileManager);
}

} // namespace KorvidKit::SearchService
