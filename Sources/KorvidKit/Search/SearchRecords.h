#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The records the corpus queries and their consumers exchange.
namespace KorvidKit {

enum class SearchOutputFormat { text, table, json, markdown };
std::string_view rawValue(SearchOutputFormat format);
std::optional<SearchOutputFormat> searchOutputFormatFromRawValue(std::string_view text);

struct SearchQueryOptions {
    enum class Sort { relevance, participants, subject, sentDateNewest, sentDateOldest };
    static constexpr std::array<Sort, 5> allSorts { Sort::relevance, Sort::participants, Sort::subject,
        Sort::sentDateNewest, Sort::sentDateOldest };

    std::optional<std::string> under {}; // taxonomy prefix, resolved through the aliases
    std::optional<std::string> after {}; // lower date bound, the start of its day
    std::optional<std::string> before {}; // upper date bound, the end of its day
    std::optional<std::string> kind {};
    std::optional<bool> hasAttachments {};
    Sort sort = Sort::relevance;
    std::int64_t limit = 0; // below 1 counts as 1
    std::int64_t offset = 0; // below 0 counts as 0
    SearchOutputFormat outputFormat = SearchOutputFormat::text;

    bool operator==(const SearchQueryOptions&) const = default;
};
std::string_view rawValue(SearchQueryOptions::Sort sort);
std::optional<SearchQueryOptions::Sort> sortFromRawValue(std::string_view text);

struct SearchHit {
    std::int64_t id = 0;
    std::string corpusName {};
    std::string sourceDisplayName {};
    std::string taxonomyPath {};
    std::string title {};
    std::string anchor {};
    std::string htmlPath {};
    std::string snippet {};
    double rank = 0; // bm25, smaller is better; 0 in a browse
    std::optional<std::string> dateText {};
    std::optional<std::string> dateISO {};

    // Where the hit opens: the page path, "#" and the anchor, as far as they are present.
    std::string locationLink() const;
    // The path's pieces between "/" characters, trimmed of blanks, empty pieces dropped.
    std::vector<std::string> taxonomySegments() const;

    bool operator==(const SearchHit&) const = default;
};

struct IndexedDocument {
    std::int64_t id = 0;
    std::string title {};
    std::string body {};
    std::string taxonomyPath {};
    std::string anchor {};
    std::string htmlPath {};
    std::string sourcePath {};
    std::optional<std::string> dateText {};
    std::optional<std::string> dateISO {};
    std::string documentKind {};

    bool operator==(const IndexedDocument&) const = default;
};

struct IndexedAsset {
    std::int64_t id = 0;
    std::int64_t documentID = 0;
    std::string sha256 {};
    std::string mimeType {};
    std::string relativePath {};
    std::int64_t byteSize = 0;
    std::string filename {};

    bool operator==(const IndexedAsset&) const = default;
};

struct AssetUsage {
    std::int64_t id = 0;
    std::string title {};
    std::string taxonomyPath {};
    std::optional<std::string> dateText {};
    std::optional<std::string> dateISO {};
    std::string sourcePath {};
    std::string filename {};

    bool operator==(const AssetUsage&) const = default;
};

} // namespace KorvidKit
