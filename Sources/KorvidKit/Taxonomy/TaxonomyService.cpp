/*
 * Turns a flat list of taxonomy paths into a sorted tree. tree reads the distinct paths from the
 * index and passes them to buildTree, which merges shared leading segments into Builder nodes;
 * finished then copies those, level by level, into sorted TaxonomyNode lists.
 */
#include "KorvidKit/Taxonomy/TaxonomyService.h"

#include "KorvidKit/Indexing/SQLiteIndexWriter.h"
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"
#include "Platform/Collator.h"

#include <algorithm>
#include <map>
#include <memory>

namespace KorvidKit::TaxonomyService {

namespace {

// The map merges equal segments while the paths are read. Children sit behind pointers because
// Builder is still incomplete inside its own definition.
struct Builder {
    std::string name;
    std::string path;
    std::int64_t count = 0;
    std::map<std::string, std::unique_ptr<Builder>> children;
};

std::vector<TaxonomyNode> finished(const Builder& parent, const Platform::Collator& collator)
{
    std::vector<TaxonomyNode> nodes;
    nodes.reserve(parent.children.size());
    for (const auto& [name, child] : parent.children)
        nodes.push_back({ child->name, child->path, child->count, finished(*child, collator) });
    // Names the collator holds equal keep the map's byte order, so the result does not depend on
    // the order of the input.
    std::stable_sort(nodes.begin(), nodes.end(), [&](const TaxonomyNode& lhs, const TaxonomyNode& rhs) {
        return collator.compare(lhs.name, rhs.name) < 0;
    });
    return nodes;
}

} // namespace

std::vector<TaxonomyNode> buildTree(const std::vector<std::string>& paths)
{
    // The root only holds the top level and is not returned; a path without segments leaves it
    // unchanged.
    Builder root;
    for (const std::string& path : paths) {
        Builder* node = &root;
        std::string nodePath;
        for (const std::string& segment : TaxonomyResolver::splitPath(path)) {
            if (!nodePath.empty())
                nodePath += TaxonomyResolver::separator;
            nodePath += segment;
            std::unique_ptr<Builder>& child = node->children[segment];
            if (!child)
                child = std::make_unique<Builder>(Builder { segment, nodePath, 0, {} });
            node = child.get();
            // Each node along the path is counted, not just the last: "a / b" and "a / c" give "a"
            // 2 and "b" and "c" 1 each.
            ++node->count;
        }
    }
    const Platform::Collator collator(Platform::Collator::Digits::asText);
    return finished(root, collator);
}

std::vector<TaxonomyNode> tree(const std::filesystem::path& at, const std::optional<std::string>& corpusName)
{
    SQLiteIndexWriter store; // closes the connection on every way out
    store.open(at);
    return buildTree(store.distinctTaxonomyPaths(corpusName));
}

} // namespace KorvidKit::TaxonomyService
