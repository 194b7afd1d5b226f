#pragma once

#include "Platform/FileSystem.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <span>

namespace Quorvane {

// A tab's file as the tab last read or wrote it: what a save compares the file with, so that it
// does not write over another program's change unasked.
struct DiskVersion {
    Platform::FileStamp stamp;
    // SHA-256 of the content, kept only while the stamp cannot vouch for it: a file modified within
    // the clock tick of the file system (up to 2 s on some) may be written again without its
    // modification time moving.
    std::optional<QByteArray> sha256;

    bool operator==(const DiskVersion&) const = default;

    // A version no file holds (no file has inode 0): for content whose file version is not known,
    // so that a save over the file asks first.
    static DiskVersion unknown() { return {}; }
    // The version of `bytes`, just read from or written to a file that had `stamp`.
    static DiskVersion of(const Platform::FileStamp& stamp, std::span<const std::uint8_t> bytes);
    // Whether the file now holds something other than this version: its size, modification time,
    // change time or inode moved (when the digest was kept, the content decides), or its content no longer
    // matches the digest. A file that is gone holds nothing a write could lose.
    bool changedOnDisk(const QUrl& url) const;
};

} // namespace Quorvane
