#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace Platform {
class FileManager;
}

// Where the corpus data lives: the data home, the index file in it and the HTML export root.
// Folders are paths without a trailing separator.
namespace KorvidKit::KorvidPaths {

constexpr std::string_view defaultDataDirectoryName = ".korvid";
constexpr std::string_view indexSubdirectoryName = "index";
constexpr std::string_view defaultIndexFileName = "index.sqlite";

struct ResolvedDataPaths {
    std::filesystem::path dataRoot; // the alias file korvid.toml is looked for here
    std::filesystem::path indexURL;
    std::filesystem::path htmlExportRoot;

    bool operator==(const ResolvedDataPaths&) const = default;
};

// Overrides first, then KORVID_DATA, then ~/.korvid when it exists; otherwise throws
// OneNoteExportError::dataHomeNotConfigured. Overrides are used as given.
ResolvedDataPaths resolveDataPaths(const std::optional<std::filesystem::path>& indexOverride,
    const std::optional<std::filesystem::path>& htmlExportOverride, const Platform::FileManager& fileManager);
std::filesystem::path resolveIndexURL(
    const std::optional<std::filesystem::path>& indexOverride, const Platform::FileManager& fileManager);
// R/index/index.sqlite
std::filesystem::path indexURL(const std::filesystem::path& in);
// A path typed by a user: "~" and "~/…" expanded, a relative path taken from the current
// folder, "." and ".." resolved. A folder and a file come out alike, with no trailing separator.
std::filesystem::path resolveURL(std::string_view path, const Platform::FileManager& fileManager);

} // namespace KorvidKit::KorvidPaths
