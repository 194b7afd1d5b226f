/*
 * Converts taxonomy paths between bare-slash and " / " spelling and expands a prefix through the
 * aliases. normalizePath is the common base: splitPath and resolvePrefix pass their input through
 * it, compactPath joins what splitPath returns, and matchPatterns extends what resolvePrefix
 * returns. Only the last two depend on the alias map; the others are static.
 */
#include "KorvidKit/Taxonomy/TaxonomyResolver.h"

#include "KorvidKit/Taxonomy/KorvidConfig.h"
#include "Platform/Unicode.h"

namespace KorvidKit {

namespace {

// Blanks are spaces and tabs only.
std::string_view trimmedBlanks(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The pieces between "/" characters, empty ones dropped, each trimmed of blanks.
std::vector<std::string_view> slashPieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        // A missing slash counts as one at the end of the text; `start` then becomes size + 1,
        // which ends the loop.
        const std::size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start)
            pieces.push_back(trimmedBlanks(text.substr(start, slash - start)));
        start = slash + 1;
    }
    return pieces;
}

} // namespace

TaxonomyResolver::TaxonomyResolver(const KorvidConfig& config)
    : aliases(config.aliases)
{
}

std::string TaxonomyResolver::normalizePath(std::string_view path)
{
    const std::string_view trimmed = Platform::trimmedWhiteSpace(path);
    // A path already holding " / " is only trimmed, so "a/b / c" keeps its bare slash, while "a/b"
    // becomes "a / b".
    if (trimmed.empty() || trimmed.find(separator) != std::string_view::npos)
        return std::string(trimmed);
    std::string joined;
    for (const std::string_view piece : slashPieces(trimmed)) {
        if (!joined.empty())
            joined += separator;
        joined += piece;
    }
    return joined;
}

std::vector<std::string> TaxonomyResolver::splitPath(std::string_view path)
{
    std::vector<std::string> segments;
    const std::string normalized = normalizePath(path);
    // slashPieces tests for emptiness before it trims, so a piece of blanks arrives here as an
    // empty view: "a/ /b" yields "a", "" and "b", and the middle one is dropped.
    for (const std::string_view piece : slashPieces(normalized))
        if (!piece.empty())
            segments.emplace_back(piece);
    return segments;
}

std::string TaxonomyResolver::compactPath(std::string_view path)
{
    std::string joined;
    for (const std::string& segment : splitPath(path)) {
        if (!joined.empty())
            joined += '/';
        joined += segment;
    }
    return joined;
}

std::string TaxonomyResolver::resolvePrefix(std::string_view prefix) const
{
    const std::string trimmed(Platform::trimmedWhiteSpace(prefix));
    // The exact spelling is tried before the lower-cased one, so an alias key with capitals is
    // found only when typed the same way. The alias value is normalised but not looked up again:
    // aliases do not chain.
    if (const auto found = aliases.find(trimmed); found != aliases.end())
        return normalizePath(found->second);
    if (const auto found = aliases.find(Platform::lowercased(trimmed)); found != aliases.end())
        return normalizePath(found->second);
    return normalizePath(trimmed);
}

TaxonomyResolver::MatchPatterns TaxonomyResolver::matchPatterns(std::string_view prefix) const
{
    std::string exact = resolvePrefix(prefix);
    // For "a/b" without an alias, `exact` is "a / b" and `child` is "a / b / %". The child must be
    // built before `exact` is moved from.
    std::string child = exact + " / %";
    return { std::move(exact), std::move(child) };
}

} // namespace KorvidKit
