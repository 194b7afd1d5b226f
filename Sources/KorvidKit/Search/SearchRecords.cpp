/*
 * Translates output formats and sort orders to and from their text names, and derives a hit's link
 * and its taxonomy pieces. Each enum has one table of names that serves both directions, so a name
 * that is written can be read back.
 */
#include "KorvidKit/Search/SearchRecords.h"

#include "Platform/Unicode.h"

#include <utility>

namespace KorvidKit {

namespace {

constexpr std::array<std::pair<SearchOutputFormat, std::string_view>, 4> formatNames { {
    { SearchOutputFormat::text, "text" },
    { SearchOutputFormat::table, "table" },
    { SearchOutputFormat::json, "json" },
    { SearchOutputFormat::markdown, "markdown" },
} };

constexpr std::array<std::pair<SearchQueryOptions::Sort, std::string_view>, 5> sortNames { {
    { SearchQueryOptions::Sort::relevance, "relevance" },
    { SearchQueryOptions::Sort::participants, "participants" },
    { SearchQueryOptions::Sort::subject, "subject" },
    { SearchQueryOptions::Sort::sentDateNewest, "sentDateNewest" },
    { SearchQueryOptions::Sort::sentDateOldest, "sentDateOldest" },
} };

// Gives an empty view for a value that is not in the table, so a new enumerator needs its entry
// there.
template <typename Enum, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Enum, std::string_view>, N>& names, Enum value)
{
    for (const auto& [candidate, name] : names)
        if (candidate == value)
            return name;
    return {};
}

// Matches the whole name with case counted; an unknown name gives nullopt, which leaves the choice
// of a default to the caller.
template <typename Enum, std::size_t N>
std::optional<Enum> valueNamed(
    const std::array<std::pair<Enum, std::string_view>, N>& names, std::string_view text)
{
    for (const auto& [candidate, name] : names)
        if (name == text)
            return candidate;
    return std::nullopt;
}

} // namespace

std::string_view rawValue(SearchOutputFormat format)
{
    return nameOf(formatNames, format);
}

std::optional<SearchOutputFormat> searchOutputFormatFromRawValue(std::string_view text)
{
    return valueNamed(formatNames, text);
}

std::string_view rawValue(SearchQueryOptions::Sort sort)
{
    return nameOf(sortNames, sort);
}

std::optional<SearchQueryOptions::Sort> sortFromRawValue(std::string_view text)
{
    return valueNamed(sortNames, text);
}

std::string SearchHit::locationLink() const
{
    if (htmlPath.empty())
        return anchor;
    if (anchor.empty())
        return htmlPath;
    return htmlPath + "#" + anchor;
}

std::vector<std::string> SearchHit::taxonomySegments() const
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    // The bound includes the size, so an empty last piece is visited and then dropped. "A/ /B" is
    // cut at 1, 3 and 5, its blank middle piece is dropped, and start 6 ends the loop with "A" and
    // "B".
    while (start <= taxonomyPath.size()) {
        const std::size_t slash = std::min(taxonomyPath.find('/', start), taxonomyPath.size());
        const std::string_view piece = Platform::trimmedHorizontalWhitespace(
            std::string_view(taxonomyPath).substr(start, slash - start));
        if (!piece.empty())
            segments.emplace_back(piece);
        start = slash + 1;
    }
    return segments;
}

} // namespace KorvidKit
