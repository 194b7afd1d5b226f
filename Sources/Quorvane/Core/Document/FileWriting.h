#pragma once

#include "Platform/FileSystem.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Quorvane {

// How a write went: the system's reason when it failed (as "Permission denied"), else the stamp
// of the file as written.
struct FileWriting {
    std::optional<QString> failure;
    std::optional<Platform::FileStamp> written;
};

// Writes a whole local file the one atomic way (synced, then renamed over the old file, or written
// in place for a file with other hard links or another owner), in a folder that must already exist.
FileWriting writeLocalFile(const QString& path, QByteArrayView bytes);

} // namespace Quorvane
