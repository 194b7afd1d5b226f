#pragma once

#include "Platform/FileDescriptor.h"
#include "Platform/FileSystem.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>

namespace Quorvane {

// Which file a save wrote in place: its device, inode and the path it resolved to.
struct SavedFileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::filesystem::path resolved; // the path with every link on the way followed
};

// What a copy held when the save made it: a copy that no longer matches is never written.
struct CopyCheck {
    std::uint64_t size = 0;
    QByteArray sha256;

    bool operator==(const CopyCheck&) const = default;
};

// The record of one in-place save, as kept in the save journal's folder. Each field is ended by a
// NUL: a path may hold any other byte. The first version held the three paths alone, the second
// added which file was written; this one adds what each copy holds.
struct SaveRecord {
    int version = 3;
    Platform::InPlaceWrite write;
    std::optional<SavedFileIdentity> identity;
    std::optional<CopyCheck> newContent;
    // None while the copy of the file as it was is still being made: nothing was written yet.
    std::optional<CopyCheck> original;
};

// What could be read of a record: the record itself, or when it is damaged, the paths it still
// names whole (the file and its copies; empty where cut off).
struct ReadRecord {
    std::optional<SaveRecord> record;
    Platform::InPlaceWrite named;
};
ReadRecord readSaveRecord(const std::filesystem::path& path);
std::string saveRecordText(const SaveRecord& record);

// A copy opened to be read: a regular file only, never through a link or a FIFO put in its place.
// An invalid descriptor when it cannot be opened so.
Platform::FileDescriptor openCopy(const std::filesystem::path& path, struct stat& status);

// The size and digest of what the open file holds, read in one pass; none when it cannot be read.
std::optional<CopyCheck> checkOf(int descriptor);
std::optional<CopyCheck> checkOf(const std::filesystem::path& path);
CopyCheck checkOf(std::span<const std::uint8_t> bytes);

} // namespace Quorvane
