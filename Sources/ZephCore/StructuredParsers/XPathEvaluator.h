#pragma once

#include "ZephCore/StructuredParsers/XMLStructuredNode.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ZephCore {

struct XPathError {
    std::string message;
    // Counted in user-perceived characters of the expression, from 0.
    std::int64_t location = 0;

    bool operator==(const XPathError&) const = default;
};

// The matching elements, borrowed from the tree the expression ran against.
using XPathResult = std::variant<std::vector<const XMLStructuredNode*>, XPathError>;

namespace XPathEvaluator {

// Most nodes one evaluation may look at, counting each element once per predicate that tests it,
// and each attribute an attribute predicate reads past an element's first (one more per KiB).
constexpr std::uint64_t maxVisits = 10'000'000;

// Selects elements under `root` (the document node) with absolute child steps by name, each
// filtered by "[k]" (1-based, per parent) or "[@name='value']" in the order written. Element
// paths of the XML parser are valid expressions. An evaluation past `visitLimit` fails with an
// error at the step it stopped in. Never throws.
XPathResult evaluate(
    std::string_view expression, const XMLStructuredNode& root, std::uint64_t visitLimit = maxVisits);

} // namespace XPathEvaluator

} // namespace ZephCore
