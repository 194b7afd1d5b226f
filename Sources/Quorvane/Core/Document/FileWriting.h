#pragma once

#include "Platform/FileSystem.h"
#include "Quorvane/Core/Document/DiskVersion.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace Quorvane {

class SaveJournal;

// How a write went: the system's reason when it failed (as "Permission denied"), else the stamp
// of the file as written.
struct FileWriting {
    std::optional<QString> failure;
    std::optional<Platform::FileStamp> written;
    // A failed write that had begun on the file itself and put its old content back.
    std::optional<Platform::FileError::PutBack> putBack;
};

// After a failed write: the tab's version of the file follows a file that was put back as it was,
// so that the next save does not take the write's own traces for another program's change.
void followPutBack(std::optional<DiskVersion>& version, const FileWriting& writing);

// Writes a whole local file the one atomic way (synced, then renamed over the old file, or written
// in place for a file with other hard links or another owner), in a folder that must already exist.
// An in-place write keeps a copy of the file as it was and a record in the save journal until it
// has ended, so that a crash part way is found and offered back at the next launch; a write that
// succeeds retires the records of earlier saves of the file that a crash cut off.
FileWriting writeLocalFile(const QString& path, QByteArrayView bytes);
// The same with its record in `journal`; `options` may bring a test's failing writer.
FileWriting writeLocalFile(const QString& path, QByteArrayView bytes, const SaveJournal& journal,
    Platform::WriteOptions options = {});

} // namespace Quorvane
