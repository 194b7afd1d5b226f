#pragma once

#include "ZephCore/StructuredParsers/JSONNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ZephCore {

struct JSONPathError {
    std::string message;
    // Counted in user-perceived characters of the expression, from 0.
    std::int64_t location = 0;

    bool operator==(const JSONPathError&) const = default;
};

// The matching nodes, borrowed from the tree the expression ran against.
using JSONPathResult = std::variant<std::vector<const JSONNode*>, JSONPathError>;

namespace JSONPathEvaluator {

// Most nodes one evaluation may list; chained descents could otherwise grow without bound.
constexpr std::size_t maxMatchCount = 10'000'000;

// Most nodes one evaluation may look at.
constexpr std::uint64_t maxVisits = 10'000'000;

// Selects nodes under `root` with "$", ".name", "['name']" (with \' and \\ escapes), "[index]"
// (negative counts from the end), ".*", "[*]", "..name" and "..*". A path the JSON parser gives
// a node selects that node. Lists a node once per way it is reached. An evaluation past
// `visitLimit` fails with an error at the step it stopped in. Never throws.
JSONPathResult evaluate(
    std::string_view expression, const JSONNode& root, std::uint64_t visitLimit = maxVisits);

} // namespace JSONPathEvaluator

} // namespace ZephCore
