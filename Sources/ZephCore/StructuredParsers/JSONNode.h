#pragma once

#include "ZephCore/StructuredParsers/SourceRange.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

enum class JSONValueKind { object, array, string, number, boolean, null };

// The case names: "object", "array", "string", "number", "bool", "null".
std::string_view rawValue(JSONValueKind kind);
// Exactly the six case names.
std::optional<JSONValueKind> jsonValueKindFromRawValue(std::string_view raw);

// One value of a parsed JSON text, kept for display and navigation rather than data binding.
struct JSONNode {
    JSONValueKind kind = JSONValueKind::null;
    // The decoded member name; absent for the root and for array elements.
    std::optional<std::string> key;
    // Display text of a scalar: a string quoted and cut to 60 characters, a number as written.
    std::optional<std::string> value;
    // The whole value in the source, in UTF-16 code units.
    SourceRange range;
    // An object member's key in the source, quotes included.
    std::optional<SourceRange> keyRange;
    std::vector<JSONNode> children;
    // "$", "$.list[0].x", "$['a b']": a path the JSONPath evaluator selects this node by.
    std::string path;

    // Identity in lists; members with the same key in one object share it.
    const std::string& id() const { return path; }
    // "name: {3}", "items: [2]", "key: value", or the same without the key.
    std::string label() const;

    bool operator==(const JSONNode&) const = default;
};

} // namespace ZephCore
