#include "Quorvane/Core/Document/FileReading.h"

#include "Quorvane/Core/Document/FileURL.h"
#include "Platform/FileSystem.h"
#include "Platform/LargeBuffer.h"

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

FileReading failed(const QFile& file)
{
    FileReading reading;
    reading.status = FileReading::Status::failed;
    reading.errorDescription = file.errorString();
    return reading;
}

} // namespace

std::optional<qint64> fileSize(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

FileReading readWholeFile(const QUrl& url, qint64 limit)
{
    QFile file(url.toLocalFile());
    // Unbuffered: the bytes go straight into the tab's storage, not through Qt's buffer.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return failed(file);
    const qint64 expected = std::max<qint64>(file.size(), 0);
    if (expected > limit)
        return refused(expected);
    // Taken before the read: a write meanwhile then shows as a change at the next save.
    const std::optional<Platform::FileStamp> stamp = Platform::fileStamp(file.handle());
    FileReading reading;
    std::vector<std::uint8_t>& bytes = reading.bytes;
    // One byte more than the size shows the end without growing the storage.
    Platform::reserveLarge(bytes, static_cast<std::size_t>(expected) + 1);
    bytes.resize(bytes.capacity());
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, static_cast<std::size_t>(limit) + 1));
        const qint64 count =
            file.read(reinterpret_cast<char*>(bytes.data() + filled), static_cast<qint64>(bytes.size() - filled));
        if (count < 0)
            return failed(file);
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
        if (filled > static_cast<std::size_t>(limit))
            return refused(static_cast<qint64>(filled));
    }
    bytes.resize(filled);
    reading.status = FileReading::Status::read;
    if (stamp)
        reading.version = DiskVersion::of(*stamp, bytes);
    return reading;
}

QString binaryRefusalMessage(const QUrl& url, qint64 size)
{
    return u"Refusing to open %1 \u2014 %2 MiB exceeds Quorvane's 256 MiB binary limit. Use a dedicated hex editor."_s
        .arg(lastPathComponent(url))
        .arg(size / mebibyte);
}

} // namespace Quorvane
