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
        return { std::nullopt,
            Platform::writeFileAtomically(path.toStdString(), data, journal.writeOptions(std::move(options))),
            std::nullopt };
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
