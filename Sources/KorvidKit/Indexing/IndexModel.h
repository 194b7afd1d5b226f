/*
 * Defines value types that describe a corpus, its sources, their parsed documents and the options
 * and outcome of an indexing run. A KorvidSource, a ParseInfo and a list of IndexedTextDocument
 * together form what IndexWriter::upsertSource stores for one source. The records own their
 * strings and lists and compare member by member.
 */
#pragma once

#include "KorvidKit/Indexing/OneNoteIndexRecords.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plain records the corpus index layer passes between its parts.
namespace KorvidKit {

// A new kind also needs a row in the name table of IndexModel.cpp; without it, rawValue gives
// "unknown" and the kind is lost on the way back.
enum class SourceKind { file, directory, onenoteNotebook, onenoteSection, graphMailMessage, unknown };
std::string_view rawValue(SourceKind kind);
// The match is exact and case-sensitive; other text gives none, not SourceKind::unknown.
std::optional<SourceKind> sourceKindFromRawValue(std::string_view text);

enum class ParseView { metadata, content };
std::string_view rawValue(ParseView view);
std::optional<ParseView> parseViewFromRawValue(std::string_view text);

struct CorpusInfo {
    std::string name {};
    std::optional<std::string> rootPath {};

    bool operator==(const CorpusInfo&) const = default;
};

// The identity of one indexed source within its corpus.
struct KorvidSource {
    // IndexWriter::storedSourceHash looks a source up by canonicalPath, not by this path.
    std::filesystem::path url {};
    std::string displayName {};
    std::string canonicalPath {}; // the source's key within its corpus
    SourceKind sourceKind = SourceKind::unknown;
    std::optional<std::string> format {};
    // A source stored without a digest is still found by IndexWriter::storedSourceHash, which then
    // returns an empty text.
    std::optional<std::string> sha256 {}; // digest of the file's bytes, to skip unchanged sources

    bool operator==(const KorvidSource&) const = default;
};

struct ParseInfo {
    std::string format {};
    ParseView view = ParseView::content;
    std::string parserVersion {};

    bool operator==(const ParseInfo&) const = default;
};

// One searchable document; for OneNote, one page.
struct IndexedTextDocument {
    std::string documentKind {};
    std::string title {};
    std::string body {};
    std::string taxonomyPath {}; // segments joined by " / "
    std::string anchor {};
    std::int64_t ordinal = 0; // unique within the source
    std::int64_t pageLevel = 1;
    std::optional<std::string> parentTitle {};
    std::optional<std::string> pageGuid {};
    std::string contentHash {};
    std::optional<std::string> dateText {};
    std::vector<OneNoteIndexedAsset> assets {};
    std::vector<OneNoteIndexedLink> links {};

    bool operator==(const IndexedTextDocument&) const = default;
};

// The const members are set once, at initialisation; a summary can be copied and compared but not
// assigned to.
struct IndexSummary {
    const std::int64_t indexed = 0;
    const std::int64_t skipped = 0;
    const std::int64_t failed = 0;
    const std::string indexPath {};

    bool operator==(const IndexSummary&) const = default;
};

struct IndexOptions {
    bool rebuild = false;
    bool incremental = false;
    bool writeHTML = false;
    std::optional<std::filesystem::path> htmlExportRoot {};
    std::optional<std::string> notebookName {};

    bool operator==(const IndexOptions&) const = default;
};

struct IndexContext {
    std::string corpusName {};
    std::vector<std::string> taxonomyPrefix {};
    std::optional<std::filesystem::path> exportRoot {};
    std::optional<std::string> htmlPath {};
    std::filesystem::path sourceURL {};
    std::string format {};
    ParseView view = ParseView::content;
    // A copy of the options, so later changes to the caller's own do not reach this context.
    IndexOptions options {};

    bool operator==(const IndexContext&) const = default;
};

} // namespace KorvidKit
