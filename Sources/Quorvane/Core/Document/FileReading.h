#pragma once

#include "Quorvane/Core/Document/DiskVersion.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

namespace Quorvane {

// A whole file read into memory by the window, or why it was not.
struct FileReading {
    enum class Status {
        read,
        refused, // larger than the limit: not a byte was kept
        notRegular, // a FIFO, socket, device or folder: refused unread, errorDescription says which
        failed, // could not be opened or read
    };

    Status status = Status::failed;
    std::vector<std::uint8_t> bytes;
    QString errorDescription; // failed, notRegular: the reason, as "No such file or directory"
    qint64 size = 0; // refused: the size seen
    std::optional<DiskVersion> version; // read: the file as these bytes came from it

    bool operator==(const FileReading&) const = default;
};

// The file's size from its attributes; none when they cannot be read.
std::optional<qint64> fileSize(const QUrl& url);

// Reads the whole file, refusing it before a byte is read when its size is above `limit`, and
// stopping as soon as it turns out larger (a file growing meanwhile). Only a regular file is read:
// a FIFO or a device could hold the window for good, or never end.
FileReading readWholeFile(const QUrl& url, qint64 limit);

// The largest file a tab holds: one above it is refused unread, with binaryRefusalMessage.
inline constexpr qint64 binaryRefusalSize = 268'435'456;

// "Refusing to open NAME — N MiB exceeds Quorvane's 256 MiB binary limit. …", N rounded down.
QString binaryRefusalMessage(const QUrl& url, qint64 size);

} // namespace Quorvane
