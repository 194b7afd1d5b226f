/*
 * Turns search hits or a taxonomy tree into one string for display or for other programs. `format`
 * sends the hits to one of four private formatters; those for text, table and Markdown collect
 * lines and let `joinedLines` put them together, while the JSON one builds a document and
 * serializes it. Hits keep the order they come in, and their printed numbers are positions in this
 * list, counted from 1. `formatTaxonomy` works apart from these and calls itself for each level of
 * the tree.
 */
#include "KorvidKit/Search/SearchResultFormatter.h"

#include "KorvidKit/Taxonomy/TaxonomyResolver.h"
#include "Platform/JsonWriter.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>

namespace KorvidKit::SearchResultFormatter {

namespace {

// Prefers the display text and falls back to the first ten characters of the ISO form, which keep
// the day and drop a time after it. An empty string counts as absent.
std::optional<std::string> shortDate(const SearchHit& hit)
{
    if (hit.dateText && !hit.dateText->empty())
        return *hit.dateText;
    if (hit.dateISO && !hit.dateISO->empty())
        return std::string(Platform::graphemePrefix(*hit.dateISO, 10));
    return std::nullopt;
}

// Puts line breaks only between lines, so the result ends in one only when the last line is empty.
std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

std::string formatText(const std::vector<SearchHit>& hits)
{
    if (hits.empty())
        return "No matches.";
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const SearchHit& hit = hits[i];
        lines.push_back(std::to_string(i + 1) + ". " + hit.title);
        lines.push_back("   " + hit.taxonomyPath);
        lines.push_back("   #" + std::to_string(hit.id) + "  " + hit.locationLink());
        if (const auto date = shortDate(hit))
            lines.push_back("   Modified: " + *date);
        if (!hit.snippet.empty())
            lines.push_back("   " + hit.snippet);
        // A blank line parts two hits, and none follows the last.
        if (i + 1 < hits.size())
            lines.emplace_back();
    }
    return joinedLines(lines);
}

// Works in two passes, because the column widths are known only when all cells exist: it fills the
// rows, measures them, and then pads each cell to its column.
std::string formatTable(const std::vector<SearchHit>& hits)
{
    if (hits.empty())
        return "No matches.";
    using Row = std::array<std::string, 6>;
    std::vector<Row> rows { { "#", "id", "title", "taxonomy", "location", "modified" } };
    for (std::size_t i = 0; i < hits.size(); ++i)
        rows.push_back({ std::to_string(i + 1), std::to_string(hits[i].id), hits[i].title,
            hits[i].taxonomyPath, hits[i].locationLink(), shortDate(hits[i]).value_or("") });
    std::array<std::int64_t, 6> widths {};
    // Counts graphemes and not bytes, so an accented letter of two bytes takes one place. The
    // header row is measured too, which keeps a column at least as wide as its title.
    for (const Row& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], Platform::graphemeCount(row[column]));
    const auto line = [&](const Row& row) {
        std::string text;
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (column > 0)
                text += "  ";
            text += row[column];
            // Every row was measured, so the difference is not negative: "ab" in a column 5 wide
            // gets 3 spaces. The last column is padded as well.
            text.append(static_cast<std::size_t>(widths[column] - Platform::graphemeCount(row[column])), ' ');
        }
        return text;
    };
    std::vector<std::string> lines { line(rows.front()) };
    Row rule;
    // The dashes fill each column's width exactly, so `line` adds only the gaps between the
    // columns.
    for (std::size_t column = 0; column < rule.size(); ++column)
        rule[column] = std::string(static_cast<std::size_t>(widths[column]), '-');
    lines.push_back(line(rule));
    for (std::size_t i = 1; i < rows.size(); ++i)
        lines.push_back(line(rows[i]));
    return joinedLines(lines);
}

std::string formatJson(std::string_view query, const std::vector<SearchHit>& hits)
{
    nlohmann::json results = nlohmann::json::array();
    for (const SearchHit& hit : hits) {
        nlohmann::json result = {
            { "id", hit.id },
            { "title", hit.title },
            { "taxonomyPath", hit.taxonomySegments() },
            { "htmlPath", hit.htmlPath },
            { "anchor", hit.anchor },
            { "snippetText", hit.snippet },
            { "rank", hit.rank },
        };
        // Unlike `shortDate`, this takes a display text that is present but empty, and it gives
        // the ISO form uncut. With neither of them the key is left out.
        if (hit.dateText)
            result["dateText"] = *hit.dateText;
        else if (hit.dateISO)
            result["dateText"] = *hit.dateISO;
        results.push_back(std::move(result));
    }
    const nlohmann::json document
        = { { "query", query }, { "count", hits.size() }, { "results", std::move(results) } };
    try {
        return Platform::JsonWriter::write(document, { .pretty = true, .escapeSlashes = true });
    } catch (const std::exception&) { // text that is not UTF-8, or a rank that is not a number
        // Falls back to a valid document with no results. The query may itself be what failed, so
        // invalid bytes in it are replaced here instead of throwing again.
        return "{\"query\":"
            + nlohmann::json(query).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            + ",\"count\":0,\"results\":[]}";
    }
}

std::string formatMarkdown(std::string_view query, const std::vector<SearchHit>& hits)
{
    if (hits.empty())
        return "_No matches._";
    std::vector<std::string> lines { "# Search: " + std::string(query), "" };
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const SearchHit& hit = hits[i];
        lines.push_back("## " + std::to_string(i + 1) + ". " + hit.title);
        lines.emplace_back();
        // The two spaces at the end are a hard line break in Markdown; without them the fields
        // would run together into one paragraph.
        lines.push_back("**Path:** " + hit.taxonomyPath + "  ");
        lines.push_back("**Source:** `" + hit.locationLink() + "`  ");
        lines.push_back("**ID:** " + std::to_string(hit.id) + "  ");
        if (const auto date = shortDate(hit))
            lines.push_back("**Modified:** " + *date + "  ");
        lines.emplace_back();
        if (!hit.snippet.empty()) {
            lines.push_back("> " + hit.snippet);
            lines.emplace_back();
        }
    }
    return joinedLines(lines);
}

} // namespace

std::string format(std::string_view query, const std::vector<SearchHit>& hits, SearchOutputFormat as)
{
    switch (as) {
    case SearchOutputFormat::text:
        return formatText(hits);
    case SearchOutputFormat::table:
        return formatTable(hits);
    case SearchOutputFormat::json:
        return formatJson(query, hits);
    case SearchOutputFormat::markdown:
        return formatMarkdown(query, hits);
    }
    // Falls back to text for a value outside the enum.
    return formatText(hits);
}

// Renders a node's line and then its children one level deeper, two spaces for each level. The
// recursion goes as deep as the tree, and `counts` and `bare` hold for all levels.
std::string formatTaxonomy(const std::vector<TaxonomyNode>& nodes, bool counts, bool bare, int indent)
{
    std::string prefix;
    for (int level = 0; level < indent; ++level)
        prefix += "  ";
    std::vector<std::string> elements;
    for (const TaxonomyNode& node : nodes) {
        std::string label = node.name;
        const std::string count = std::to_string(node.documentCount);
        // For a node "Work" with 3 documents, bare with counts gives "Work (3)" and bare alone
        // "Work"; otherwise the compact path stands in the brackets, followed by ", 3" when counts
        // are asked for.
        if (!bare)
            label += " (" + TaxonomyResolver::compactPath(node.path) + (counts ? ", " + count : "") + ")";
        else if (counts)
            label += " (" + count + ")";
        elements.push_back(prefix + label);
        elements.push_back(formatTaxonomy(node.children, counts, bare, indent + 1));
    }
    return joinedLines(elements);
}

} // namespace KorvidKit::SearchResultFormatter
