#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {
class FileManager;
}

namespace KorvidKit {

// The taxonomy aliases, read from the "[aliases]" table of up to three small TOML files. Reading
// never fails: a missing or unreadable file counts as an empty one.
struct KorvidConfig {
    std::map<std::string, std::string> aliases {};

    static std::map<std::string, std::string> parseTOML(std::string_view text);
    static KorvidConfig load(const std::filesystem::path& from, const Platform::FileManager& fileManager);
    // The file named by KORVID_CONFIG, then ~/.korvid/korvid.toml, then the data root's
    // korvid.toml; a later file's key wins.
    static KorvidConfig resolveAliases(
        const std::optional<std::filesystem::path>& dataRoot, const Platform::FileManager& fileManager);

    bool operator==(const KorvidConfig&) const = default;
};

} // namespace KorvidKit
