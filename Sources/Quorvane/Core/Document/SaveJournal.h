#pragma once

#include "Platform/FileSystem.h"

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

namespace Quorvane {

// Records of saves that write a user's file in place (to keep its hard links, owner or mount),
// kept in the folder "Saving" beside the session. A record is written whole before the first byte
// of the file is and removed once the file is whole again; it names the file, a complete copy of
// the new content and a copy of the file as it was. A record whose writer is gone tells a later
// launch that a save was cut off, and where both versions are.
class SaveJournal {
public:
    // ${XDG_DATA_HOME:-~/.local/share}/Quorvane/Saving by default; made at the first record.
    explicit SaveJournal(std::filesystem::path folder = defaultFolder());

    static std::filesystem::path defaultFolder();
    const std::filesystem::path& folder() const { return folder_; }

    // `base` with a record kept around every in-place write, and this folder tried first for the
    // copy of the file as it was. A write whose record cannot be made is refused.
    Platform::WriteOptions writeOptions(Platform::WriteOptions base = {}) const;

    // A save whose process ended while it wrote in place.
    struct Interrupted {
        enum class State {
            completed, // the file holds the new content whole: the save ended after all
            untouched, // the file is as it was
            torn, // neither: part new, part old
        };
        std::filesystem::path record;
        Platform::InPlaceWrite write;
        State state = State::torn;
    };
    // The records whose writers are gone, oldest first. Compares each file with its copies.
    std::vector<Interrupted> interrupted() const;
    // Removes the record, and with `copies` the two copies it names.
    static void dismiss(const Interrupted& save, bool copies);

private:
    std::filesystem::path folder_;
};

} // namespace Quorvane
