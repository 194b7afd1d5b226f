#pragma once

#include "Platform/FileLock.h"
#include "Platform/FileSystem.h"
#include "Quorvane/Core/Document/SaveRecord.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Quorvane {

// Records of saves that write a user's file in place (to keep its hard links, owner or mount),
// kept in the folder "Saving" beside the session. A record is written whole before the first byte
// of the file is and removed once the file is whole again; it names the file (and which file it
// was: its device, inode and the path it resolved to), a complete copy of the new content and a
// copy of the file as it was, with the size and digest of each copy. It is made before the new
// content's temporary file is written, names the copies as they are made, and goes with a write
// that replaces the file whole. A record whose writer is gone tells a
// later launch that a save was cut off, and where both versions are. A later save of the same file
// retires the record, as does a later cut-off save of it: it is still told about, but nothing is
// written from it.
class SaveJournal {
public:
    // ${XDG_DATA_HOME:-~/.local/share}/Quorvane/Saving by default; made at the first record.
    explicit SaveJournal(std::filesystem::path folder = defaultFolder());

    static std::filesystem::path defaultFolder();
    const std::filesystem::path& folder() const { return folder_; }

    // `base` with a record kept around every in-place write of `content`, and this folder tried
    // first for the copy of the file as it was. A write whose record cannot be made is refused.
    Platform::WriteOptions writeOptions(
        Platform::WriteOptions base, std::span<const std::uint8_t> content) const;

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
            reachedOtherWay, // the same file, reached through a link now (as `linkTarget`)
            missing, // no file at the path
            folderMissing, // the file's folder is not there now (moved, renamed or deleted)
            savedSince, // a later save of the file retired the record
            laterSave, // a later save of the file was cut off too: that one is offered
            copyMissing, // a copy the record names is gone: nothing to check the file against
            copyDamaged, // a copy no longer holds what the save put there, and the file is not whole
            unrecorded, // a record of the first version, which did not say which file it was
            unchecked, // a record of the second version, which did not say what its copies held
            damagedRecord, // the record could not be read whole: `write` holds what it still names
            notBegun, // cut off before the file was touched: its copies are only tidied away
            unreadable, // the file could not be read (`reason`)
        };
        using Identity = SavedFileIdentity;
        std::filesystem::path record;
        Platform::InPlaceWrite write;
        std::optional<Identity> identity;
        int version = 3;
        std::optional<CopyCheck> newCheck;
        std::optional<CopyCheck> originalCheck;
        State state = State::torn;
        Change change = Change::none;
        // How each copy was found when last looked at: a damaged one is never written, and a
        // missing one leaves only the digests to tell what the file holds.
        bool newCopyDamaged = false;
        bool originalDamaged = false;
        bool newCopyMissing = false;
        bool originalMissing = false;
        // A later cut-off save of the same file was found beside this one.
        bool laterSaveFound = false;
        // After a restore that failed: whether it wrote over any of the file.
        bool restoreChangedFile = false;
        std::filesystem::path linkTarget;
        std::string reason;
        // Whether Restore may be offered: the file is as the save left it, and both copies are whole.
        bool restorable() const
        {
            return state != State::changed && !newCopyDamaged && !originalDamaged && !newCopyMissing
                && !originalMissing;
        }
        // The lock on the record itself, held while it is asked about.
        Platform::FileLock claim;
    };
    // The records whose writers are gone and that no one else holds, newest first, each looked at
    // (examine) and held. A damaged record is among them, with the paths it still names.
    std::vector<Interrupted> interrupted() const;
    // Looks at the file again and says what it holds now.
    static void examine(Interrupted& save);
    // Writes the complete new content into the file when it still is what the save left, checked
    // through the descriptor it writes with; removes the record and both copies after. False when
    // it is not, or a copy does not match the record (`save` then says what changed, and nothing
    // was written); throws a FileError when the write itself failed (the record stays, true of the
    // file still, and `restoreChangedFile` says whether any of it was written over).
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
