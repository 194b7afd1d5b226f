#pragma once

#include "Platform/FileManager.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KorvidKit {

// One section file of a OneNote backup folder.
struct OneNoteSectionSource {
    std::string notebookName {};
    std::string sectionPath {}; // sub-folders and title below the notebook, joined by "/"
    std::string sectionTitle {};
    std::filesystem::path sourceURL {};
    std::optional<std::chrono::sys_seconds> sourceDate {}; // the backup date in the file name

    bool operator==(const OneNoteSectionSource&) const = default;
};

// The newest copy of each section of a OneNote backup folder, by notebook and section path. Reads
// names and folder listings only; a linked folder is never entered.
namespace OneNoteSectionCatalog {

// Throws OneNoteExportError::sourcesNotFound for a missing folder and passes file-system
// errors on unchanged.
std::vector<OneNoteSectionSource> scan(
    const std::filesystem::path& sourcesRoot, const Platform::FileManager& fileManager);

// The title and backup date of a name "Title (On M-D-YY).one", in the default time zone; none for
// another name.
std::optional<std::pair<std::string, std::optional<std::chrono::sys_seconds>>> parseFilename(
    std::string_view name);

} // namespace OneNoteSectionCatalog

} // namespace KorvidKit
