#include "Quorvane/Core/Document/DiskVersion.h"

#include "Platform/BoundedRead.h"
#include "Quorvane/Core/Document/SaveRecord.h"

#include <algorithm>
#include <chrono>

namespace Quorvane {

namespace {

// Wider than the coarsest modification times of the file systems met on a desktop (2 s).
constexpr std::int64_t uncertainNanoseconds = 3'000'000'000;

QByteArray digest(std::span<const std::uint8_t> bytes)
{
    return checkOf(bytes).sha256;
}

} // namespace

DiskVersion DiskVersion::of(const Platform::FileStamp& stamp, std::span<const std::uint8_t> bytes)
{
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    DiskVersion version { stamp, std::nullopt };
    // A modification time in the future (another machine's clock) is no better a witness.
    if (now - stamp.modifiedNanoseconds < uncertainNanoseconds)
        version.sha256 = digest(bytes);
    return version;
}

bool DiskVersion::changedOnDisk(const QUrl& url) const
{
    const std::filesystem::path path = url.toLocalFile().toStdString();
    const std::optional<Platform::FileStamp> now = Platform::fileStamp(path);
    if (!now)
        return false;
    if (now->size != stamp.size)
        return true;
    if (!sha256) {
        Platform::FileStamp seen = *now;
        // A version kept from before stamps had a change time is judged without one.
        if (stamp.changedNanoseconds == 0)
            seen.changedNanoseconds = 0;
        return seen != stamp;
    }
    try {
        // The size matched: a file that holds more now, or that is no longer a regular file (a FIFO
        // would hold the window until a writer came), is not what the tab saw.
        return digest(Platform::readRegularFile(
                   path, static_cast<std::uint64_t>(std::max<std::int64_t>(stamp.size, 0))))
            != *sha256;
    } catch (const Platform::FileError&) {
        // Unreadable now: nothing tells that it is still what the tab saw.
        return true;
    }
}

} // namespace Quorvane
