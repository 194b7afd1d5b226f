/*
 * Turns overrides, the environment and the home folder into the data root, the index file and the
 * export root. resolveDataPaths tries its inputs in a fixed order and returns at the first that
 * applies; resolveIndexURL runs the same search and keeps the index file alone. The KORVID_DATA
 * value passes through resolveURL, overrides do not.
 */
#include "KorvidKit/Indexing/KorvidPaths.h"

#include "KorvidKit/Indexing/OneNoteExportError.h"
#include "Platform/FileManager.h"
#include "Platform/Unicode.h"

#include <cstdlib>
#include <string>

namespace KorvidKit::KorvidPaths {

namespace {

std::filesystem::path standardized(const std::filesystem::path& path)
{
    // Normalizing works on the text alone and can leave a separator at the end: a/b/.. becomes a/
    // and is cut to a. The size check keeps the root folder / whole.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

ResolvedDataPaths inDataHome(const std::filesystem::path& root)
{
    return { root, indexURL(root), root };
}

} // namespace

std::filesystem::path indexURL(const std::filesystem::path& in)
{
    return in / indexSubdirectoryName / defaultIndexFileName;
}

std::filesystem::path resolveURL(std::string_view path, const Platform::FileManager& fileManager)
{
    std::string expanded(path);
    // substr(1) keeps the slash, so ~/x becomes the home folder plus /x. A form such as ~ann/x is
    // not expanded and counts as a relative path.
    if (path == "~")
        expanded = fileManager.homeDirectory().string();
    else if (path.starts_with("~/"))
        expanded = fileManager.homeDirectory().string() + std::string(path.substr(1));
    const std::filesystem::path candidate(expanded);
    if (candidate.is_absolute())
        return standardized(candidate);
    return standardized(fileManager.currentDirectory() / candidate);
}

ResolvedDataPaths resolveDataPaths(const std::optional<std::filesystem::path>& indexOverride,
    const std::optional<std::filesystem::path>& htmlExportOverride, const Platform::FileManager& fileManager)
{
    if (indexOverride) {
        std::filesystem::path base;
        if (htmlExportOverride) {
            base = *htmlExportOverride;
        } else {
            // Undoes the layout indexURL builds: /d/index/my.sqlite gives /d, and so does
            // /d/my.sqlite.
            base = indexOverride->parent_path();
            if (base.filename() == indexSubdirectoryName)
                base = base.parent_path();
        }
        return { base, *indexOverride, htmlExportOverride ? *htmlExportOverride : base };
    }
    if (htmlExportOverride)
        return inDataHome(*htmlExportOverride);
    if (const char* value = std::getenv("KORVID_DATA")) {
        const std::string_view trimmed = Platform::trimmedWhitespaceAndNewlines(value);
        // A blank value counts as unset and falls through to the home folder.
        if (!trimmed.empty())
            return inDataHome(resolveURL(trimmed, fileManager));
    }
    const std::filesystem::path home = fileManager.homeDirectory() / defaultDataDirectoryName;
    if (!fileManager.fileExists(home))
        throw OneNoteExportError::dataHomeNotConfigured();
    return inDataHome(home);
}

std::filesystem::path resolveIndexURL(
    const std::optional<std::filesystem::path>& indexOverride, const Platform::FileManager& fileManager)
{
    return resolveDataPaths(indexOverride, std::nullopt, fileManager).indexURL;
}

} // namespace KorvidKit::KorvidPaths
