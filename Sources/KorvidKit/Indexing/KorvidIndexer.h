#pragma once

#include "KorvidKit/Indexing/IndexModel.h"

#include <filesystem>
#include <optional>
#include <string>

namespace Platform {
class FileManager;
}

namespace KorvidKit {

struct KorvidIndexOptions {
    std::filesystem::path sourcesRoot {};
    std::filesystem::path indexURL {};
    std::optional<std::filesystem::path> exportRoot {}; // absent: the index file's folder
    std::string corpusName {};
    bool rebuild = false; // extract and write every section again
    bool incremental = false; // skip a section whose stored digest equals its file's
    bool writeHTML = false; // export each indexed section as a page with its images

    bool operator==(const KorvidIndexOptions&) const = default;
};

// Indexes a OneNote backup folder into one corpus. A section that fails is reported on standard
// error ("korvid: index failed for …") and counted, and the run goes on; every other failure
// ends the run.
namespace KorvidIndexer {

IndexSummary indexOneNote(const KorvidIndexOptions& options, const Platform::FileManager& fileManager);

} // namespace KorvidIndexer

} // namespace KorvidKit
