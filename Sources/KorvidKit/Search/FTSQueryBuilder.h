#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KorvidKit {

// Terms a front end collects: every hit contains each required term and none of the excluded.
struct StructuredSearchQuery {
    std::vector<std::string> required {};
    std::vector<std::string> excluded {};

    // Counts raw entries: blank ones make a query that is not empty but builds to nothing.
    bool isEmpty() const { return required.empty() && excluded.empty(); }

    bool operator==(const StructuredSearchQuery&) const = default;
};

// Match expressions in FTS5's query language. Pure functions; nothing fails.
namespace FTSQueryBuilder {

// Each term quoted as an FTS5 string, required ones joined by AND, excluded ones after NOT; none
// when no term is left after trimming. Exclusions alone give a text FTS5 rejects, so such a
// search fails with the engine's message rather than listing the excluded documents.
std::optional<std::string> build(const StructuredSearchQuery& query);
// The text's pieces between runs of white space.
std::vector<std::string> plainTerms(std::string_view text);
// The raw FTS5 text, trimmed, when it is not blank; otherwise the built expression.
std::optional<std::string> resolve(const std::vector<std::string>& required,
    const std::vector<std::string>& excluded, const std::optional<std::string>& rawFTS);

} // namespace FTSQueryBuilder

} // namespace KorvidKit
