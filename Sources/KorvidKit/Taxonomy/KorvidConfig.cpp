/*
 * Builds the alias table from a small subset of TOML: "key = value" lines under an "[aliases]"
 * header. load reads one file and hands its text to parseTOML; resolveAliases calls load for each
 * place in turn and lays the results over one another, so the order of those calls decides which
 * value wins. load answers a missing, unreadable or non-UTF-8 file with no aliases, and parseTOML
 * passes over lines it cannot use.
 */
#include "KorvidKit/Taxonomy/KorvidConfig.h"

#include "KorvidKit/Indexing/KorvidPaths.h"
#include "KorvidKit/detail/Characters.h"
#include "Platform/FileManager.h"
#include "Platform/Unicode.h"

#include <cstdlib>

#include <vector>

namespace KorvidKit {

namespace {

bool isLineBreak(char32_t scalar)
{
    return scalar == U'\n' || scalar == U'\r' || scalar == U'\v' || scalar == U'\f' || scalar == 0x85
        || scalar == 0x2028 || scalar == 0x2029;
}

// Takes off one matching pair of quotes and handles no escapes; a value with unlike quotes at its
// ends comes back unchanged.
std::string_view unquoted(std::string_view value)
{
    if (value.size() >= 2
        && ((value.front() == '"' && value.back() == '"') || (value.front() == '\'' && value.back() == '\'')))
        return value.substr(1, value.size() - 2);
    // A lone quote both begins and ends the value, and leaves nothing.
    if (value.size() == 1 && (value == "\"" || value == "'"))
        return {};
    return value;
}

} // namespace

std::map<std::string, std::string> KorvidConfig::parseTOML(std::string_view text)
{
    std::map<std::string, std::string> aliases;
    bool inAliases = false;
    for (const std::string_view rawLine : detail::splitAtScalars(text, isLineBreak)) {
        const std::string_view line = Platform::trimmedHorizontalWhitespace(rawLine);
        if (line.empty() || line.front() == '#')
            continue;
        // A header of any name ends the table before it. The whole line is compared, so
        // "[Aliases]" opens the table but "[ aliases ]" does not.
        if (line.front() == '[') {
            inAliases = Platform::lowercased(line) == "[aliases]";
            continue;
        }
        if (!inAliases)
            continue;
        // Only the first "=" divides the line: "a = b=c" gives the key "a" and the value "b=c".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = Platform::trimmedHorizontalWhitespace(line.substr(0, equals));
        const std::string_view value
            = unquoted(Platform::trimmedHorizontalWhitespace(line.substr(equals + 1)));
        // The test follows the unquoting, so x = "" is dropped as well and cannot blank an alias
        // set by an earlier file.
        if (key.empty() || value.empty())
            continue;
        aliases.insert_or_assign(std::string(key), std::string(value));
    }
    return aliases;
}

} // namespace KorvidKit

namespace KorvidKit {

KorvidConfig KorvidConfig::load(const std::filesystem::path& from, const Platform::FileManager& fileManager)
{
    try {
        if (!fileManager.fileExists(from))
            return {};
        const std::vector<std::uint8_t> bytes = fileManager.contents(from);
        // The view borrows from `bytes`, which must stay alive until parseTOML has copied the keys
        // and values out.
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (!Platform::isValidUtf8(text))
            return {};
        return { parseTOML(text) };
    } catch (const std::exception&) { // an unreadable file counts as an empty one
        return {};
    }
}

KorvidConfig KorvidConfig::resolveAliases(
    const std::optional<std::filesystem::path>& dataRoot, const Platform::FileManager& fileManager)
{
    KorvidConfig merged;
    // Replaces the values of repeated keys and keeps keys that the later file does not mention.
    const auto merge = [&merged](const KorvidConfig& other) {
        for (const auto& [key, value] : other.aliases)
            merged.aliases.insert_or_assign(key, value);
    };
    // getenv gives null for an unset variable; one holding only white space is treated the same
    // way.
    if (const char* value = std::getenv("KORVID_CONFIG")) {
        const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(value);
        if (!trimmed.empty())
            merge(load(KorvidPaths::resolveURL(trimmed, fileManager), fileManager));
    }
    merge(load(
        fileManager.homeDirectory() / KorvidPaths::defaultDataDirectoryName / "korvid.toml", fileManager));
    if (dataRoot)
        merge(load(*dataRoot / "korvid.toml", fileManager));
    return merged;
}

} // namespace KorvidKit
