/*
 * Converts the index model's enum values to text and back; both directions for source kinds read
 * one table, so they cannot disagree.
 */
#include "KorvidKit/Indexing/IndexModel.h"

#include <array>
#include <utility>

namespace KorvidKit {

namespace {

constexpr std::array<std::pair<SourceKind, std::string_view>, 6> sourceKindNames { {
    { SourceKind::file, "file" },
    { SourceKind::directory, "directory" },
    { SourceKind::onenoteNotebook, "onenoteNotebook" },
    { SourceKind::onenoteSection, "onenoteSection" },
    { SourceKind::graphMailMessage, "graph.mail.message" },
    { SourceKind::unknown, "unknown" },
} };

} // namespace

std::string_view rawValue(SourceKind kind)
{
    for (const auto& [value, name] : sourceKindNames)
        if (value == kind)
            return name;
    // Reached only by a value without a table row. The reverse lookup gives none for unmatched
    // text, while the text "unknown" itself is a valid kind.
    return "unknown";
}

std::optional<SourceKind> sourceKindFromRawValue(std::string_view text)
{
    for (const auto& [value, name] : sourceKindNames)
        if (name == text)
            return value;
    return std::nullopt;
}

std::string_view rawValue(ParseView view)
{
    // Every value but metadata gives "content", so a further view would need its own case here.
    return view == ParseView::metadata ? "metadata" : "content";
}

std::optional<ParseView> parseViewFromRawValue(std::string_view text)
{
    if (text == "metadata")
        return ParseView::metadata;
    if (text == "content")
        return ParseView::content;
    return std::nullopt;
}

} // namespace KorvidKit
