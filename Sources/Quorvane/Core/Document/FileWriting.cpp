#include "Quorvane/Core/Document/FileWriting.h"

#include "Platform/FileSystem.h"
#include "Quorvane/Core/Document/SaveJournal.h"

#include <cstdint>
#include <span>

namespace Quorvane {

FileWriting writeLocalFile(const QString& path, QByteArrayView bytes)
{
    return writeLocalFile(path, bytes, SaveJournal());
}

FileWriting writeLocalFile(
    const QString& path, QByteArrayView bytes, const SaveJournal& journal, Platform::WriteOptions options)
{
    const std::span data(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::size_t>(bytes.size()));
    options.folders = Platform::MissingFolders::fail;
    try {
        const std::filesystem::path file = path.toStdString();
        const Platform::FileStamp written
            = Platform::writeFileAtomically(file, data, journal.writeOptions(std::move(options), data));
        // What a crash cut off before this save is older than it: never to be written back now.
        journal.retireRecordsOf(file);
        return { std::nullopt, written, std::nullopt };
    } catch (const Platform::FileError& error) {
        return { QString::fromStdString(error.reason()), std::nullopt, error.putBack() };
    }
}

void followPutBack(std::optional<DiskVersion>& version, const FileWriting& writing)
{
    if (!version || !writing.putBack)
        return;
    Platform::FileStamp before = writing.putBack->before;
    if (version->stamp.changedNanoseconds == 0)
        before.changedNanoseconds = 0;
    // Changed by someone else before the write began: still theirs to ask about.
    if (before == version->stamp)
        version->stamp = writing.putBack->after;
}

} // namespace Quorvane
