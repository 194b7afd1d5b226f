#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Overviews of an index, with their JSON form (keys are the field names, every key present).
namespace KorvidKit {

struct IndexStatsCount {
    std::string name {};
    std::int64_t count = 0;

    bool operator==(const IndexStatsCount&) const = default;
};

struct IndexStats {
    std::string indexPath {};
    std::int64_t corpusCount = 0;
    std::int64_t sourceCount = 0;
    std::int64_t documentCount = 0;
    std::int64_t assetCount = 0; // references, one per asset per document
    std::int64_t linkCount = 0;
    std::vector<IndexStatsCount> corpora {};
    std::vector<IndexStatsCount> sourceKinds {};
    std::vector<IndexStatsCount> documentKinds {};
    std::vector<IndexStatsCount> taxonomyRoots {};
    std::vector<IndexStatsCount> taxonomyBranches {};
    std::vector<IndexStatsCount> taxonomyPaths {};

    bool operator==(const IndexStats&) const = default;
};

struct AttachmentReuseStats {
    std::string filename {};
    std::string sha256 {};
    std::int64_t messageCount = 0; // distinct documents that refer to the content

    bool operator==(const AttachmentReuseStats&) const = default;
};

struct AttachmentIndexStats {
    std::int64_t blobCount = 0;
    std::int64_t referenceCount = 0;
    std::vector<AttachmentReuseStats> topReused {};

    bool operator==(const AttachmentIndexStats&) const = default;
};

// Pretty JSON with sorted keys in the platform writer's layout.
std::string encodeJson(const IndexStats& stats);
std::string encodeJson(const AttachmentIndexStats& stats);
// Strict JSON with every key present; a missing or wrongly typed member throws
// Platform::JsonReadError.
IndexStats decodeIndexStatsJson(std::string_view text);
AttachmentIndexStats decodeAttachmentIndexStatsJson(std::string_view text);

} // namespace KorvidKit
