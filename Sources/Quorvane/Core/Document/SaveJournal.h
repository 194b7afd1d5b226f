#pragma once

#include "Platform/FileLock.h"
#include "Platform/FileSystem.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Quorvane {

// Records of saves that write a user's file in place (to keep its hard links, owner or mount),
// kept in the folder "Saving" beside the session. A record is written whole before the first byte
// of the file is and removed once the file is whole again; it names the file (and which file it
// was: its device, inode and the path it resolved to), a complete copy of the new content and a
// copy of the file as it was. A record whose writer is gone tells a later launch that a save was
// cut off, and where both versions are. A later save of the same file retires the record: it is
// still told about, but nothing is written from it.
class SaveJournal {
public:
    // ${XDG_DATA_HOME:-~/.local/share}/Quorvane/Saving by default; made at the first record.
    explicit SaveJournal(std::filesystem::path folder = defaultFolder());

    static std::filesystem::path defaultFolder();
    const std::filesystem::path& folder() const { return folder_; }

    // `base` with a record kept around every in-place write, and this folder tried first for the
    // copy of the file as it was. A write whose record cannot be made is refused.
    Platform::WriteOptions writeOptions(Platform::WriteOptions base = {}) const;

    // A save whose process ended while it wrote in place, held by this object: no other window or
    // launch asks about it meanwhile, and a process that dies lets go of it.
    struct Interrupted {
        enum class State {
            completed, // the file holds the new content whole: the save ended after all
            untouched, // the file is as it was
            torn, // neither: each byte is old or new
            changed, // the file is not what the save left (see `change`): nothing may be written
        };
        enum class Change {
            none,
            rewritten, // the same file holds something else
            replaced, // the path leads to another file
            link, // the path is a symbolic link now (to `linkTarget`)
            missing, // no file at the path
            savedSince, // a later save of the file retired the record
            copyMissing, // a copy the record names is gone: nothing to check the file against
            unrecorded, // a record of an earlier version, which did not say which file it was
            unreadable, // the file could not be read (`reason`)
        };
        struct Identity {
            std::uint64_t device = 0;
            std::uint64_t inode = 0;
            std::filesystem::path resolved; // the path with every link on the way followed
        };
        std::filesystem::path record;
        Platform::InPlaceWrite write;
        std::optional<Identity> identity;
        State state = State::torn;
        Change change = Change::none;
        std::filesystem::path linkTarget;
        std::string reason;
        // The lock on the record itself, held while it is asked about.
        Platform::FileLock claim;
    };
    // The records whose writers are gone and that no one else holds, oldest first, each looked at
    // (examine) and held.
    std::vector<Interrupted> interrupted() const;
    // Looks at the file again and says what it holds now.
    static void examine(Interrupted& save);
    // Writes the complete new content into the file when it still is what the save left, checked
    // through the descriptor it writes with; removes the record and both copies after. False when
    // it is not (`save` then says what changed, and nothing was written); throws a FileError when
    // the write itself failed (the record stays, true of the file still).
    static bool restore(Interrupted& save);
    // Removes the record, and with `copies` the two copies it names.
    static void dismiss(const Interrupted& save, bool copies);
    // After a successful save of `path`: the records of earlier saves of that file are retired.
    // Records of saves still under way are left to their writers.
    void retireRecordsOf(const std::filesystem::path& path) const;

private:
    std::filesystem::path folder_;
};

} // namespace Quorvane
