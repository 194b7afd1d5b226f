#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace KorvidKit {

struct KorvidConfig;

// Parses, normalises and compares taxonomy paths, and turns a user's prefix into a stored path
// through the configured aliases.
struct TaxonomyResolver {
    static constexpr std::string_view separator = " / ";

    std::map<std::string, std::string> aliases {};

    TaxonomyResolver() = default;
    explicit TaxonomyResolver(std::map<std::string, std::string> aliasMap)
        : aliases(std::move(aliasMap))
    {
    }
    explicit TaxonomyResolver(const KorvidConfig& config);

    // A path written with bare slashes in the stored " / " form; a path that holds " / " stays.
    static std::string normalizePath(std::string_view path);
    static std::vector<std::string> splitPath(std::string_view path);
    // The segments joined by "/", as listings show them.
    static std::string compactPath(std::string_view path);

    std::string resolvePrefix(std::string_view prefix) const;

    struct MatchPatterns {
        std::string exact;
        std::string child; // for LIKE: every path below `exact`

        bool operator==(const MatchPatterns&) const = default;
    };
    MatchPatterns matchPatterns(std::string_view prefix) const;

    bool operator==(const TaxonomyResolver&) const = default;
};

} // namespace KorvidKit
