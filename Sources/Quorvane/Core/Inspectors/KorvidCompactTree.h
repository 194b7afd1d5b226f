#pragma once

#include "ZephCore/StructuredParsers/JSONNode.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quorvane {

// One row of the compact view of the format engine's result JSON: a decoded node (labelled by a
// short path of names) or one of its fields ("name: value").
struct CompactDisplayNode {
    std::string id; // always jsonPath
    std::string jsonPath; // the path of the JSON object the row comes from
    std::string displayLabel;
    std::optional<std::string> fullValue;
    bool isTruncated = false;
    std::vector<CompactDisplayNode> children;

    bool operator==(const CompactDisplayNode&) const = default;
};

struct CompactValue {
    std::string display;
    bool truncated = false;
    std::string full;

    bool operator==(const CompactValue&) const = default;
};

// Hides the JSON plumbing (name, type, length, fields, children) of the engine's result tree.
class KorvidCompactTree {
public:
    static std::vector<CompactDisplayNode> compact(const ZephCore::JSONNode& root);
    // The rows of a JSON text; none when it does not parse.
    static std::vector<CompactDisplayNode> compact(std::string_view json);
    static std::vector<CompactDisplayNode> transformContainer(
        const ZephCore::JSONNode& node, std::string_view logicalPath);
    static bool isKorvidContainer(const ZephCore::JSONNode& node);
    static const ZephCore::JSONNode* objectProperty(const ZephCore::JSONNode& node, std::string_view key);
    static std::optional<std::string> stringValue(const ZephCore::JSONNode* node);
    static std::string extractAtomName(const ZephCore::JSONNode& node);
    // Values over 72 grapheme clusters are cut with "…"; one already cut counts as truncated.
    static CompactValue truncate(const std::string& value);
};

} // namespace Quorvane
