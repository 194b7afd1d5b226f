#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace KorvidKit {

struct TaxonomyNode {
    std::string name {};
    std::string path {}; // segments from the top joined by " / "
    std::int64_t documentCount = 0; // listed paths at or below this node
    std::vector<TaxonomyNode> children {};

    bool operator==(const TaxonomyNode&) const = default;
};

// The tree of an index's taxonomy paths, siblings in the user's case-insensitive order.
namespace TaxonomyService {

// Opens the index for this call only; throws OneNoteExportError.
std::vector<TaxonomyNode> tree(const std::filesystem::path& at, const std::optional<std::string>& corpusName);
std::vector<TaxonomyNode> buildTree(const std::vector<std::string>& paths);

} // namespace TaxonomyService

} // namespace KorvidKit
