/*
 * Loads a tab's file whole, within a size limit, and reports file errors as a status so that
 * callers need not catch them. A successful read pairs the bytes with a DiskVersion made from the
 * same read, which a later save can compare with the file. The other outcomes carry a size or a
 * reason and no bytes.
 */
#include "Quorvane/Core/Document/FileReading.h"

#include "Platform/BoundedRead.h"
#include "Quorvane/Core/Document/FileURL.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr qint64 mebibyte = 1'048'576;

FileReading refused(qint64 size)
{
    FileReading reading;
    reading.status = FileReading::Status::refused;
    reading.size = size;
    return reading;
}

FileReading failed(FileReading::Status status, const Platform::FileError& error)
{
    FileReading reading;
    reading.status = status;
    reading.errorDescription = QString::fromStdString(error.reason());
    return reading;
}

} // namespace

std::optional<qint64> fileSize(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    // A missing file would otherwise report size 0, just like an empty one.
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

FileReading readWholeFile(const QUrl& url, qint64 limit)
{
    FileReading reading;
    Platform::FileStamp stamp;
    // A negative limit counts as 0: cast as it is, -1 would become the largest unsigned value and
    // lift the limit.
    try {
        // Straight into the tab's storage, sized by the file; the stamp is taken before the read,
        // so a write meanwhile shows as a change at the next save.
        reading.bytes = Platform::readRegularFile(QFile::encodeName(url.toLocalFile()).toStdString(),
            static_cast<std::uint64_t>(std::max<qint64>(limit, 0)), &stamp);
    } catch (const Platform::FileTooLargeError& error) {
        return refused(static_cast<qint64>(error.size()));
    } catch (const Platform::NotRegularFileError& error) {
        return failed(FileReading::Status::notRegular, error);
    } catch (const Platform::FileError& error) {
        // The general error comes last, or it would take the non-regular files too and their
        // status would be lost.
        return failed(FileReading::Status::failed, error);
    }
    reading.status = FileReading::Status::read;
    reading.version = DiskVersion::of(stamp, reading.bytes);
    return reading;
}

// Whole-number division: 300,000,000 bytes are shown as 286 MiB.
QString binaryRefusalMessage(const QUrl& url, qint64 size)
{
    return u"Refusing to open %1 \u2014 %2 MiB exceeds Quorvane's 256 MiB binary limit. Use a dedicated hex editor."_s
        .arg(lastPathComponent(url))
        .arg(size / mebibyte);
}

} // namespace Quorvane
