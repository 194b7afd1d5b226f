/*
 * Opens a regular file, locks it on request and reads it whole under a size limit. The object from
 * open() keeps the descriptor and the status taken from it, and the lock and the read use that
 * descriptor, not the name. A writer must lock, then ask stillNamed(), and only then read, because
 * the name can pass to another file during the wait.
 */
#include "ZephCore/Environment/ZephFile.h"

#include "Platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace ZephCore {

namespace {

Platform::FileError failure(const std::filesystem::path& path, std::string reason)
{
    return Platform::FileError("could not read " + path.string() + ": " + reason, reason);
}

const char* kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a regular file";
    if (S_ISDIR(mode))
        return "it is a folder, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

std::string sizeText(std::size_t bytes)
{
    // 16777216 gives "16 MiB", but 1572864 is no whole number of MiB and gives "1572864 bytes".
    if (bytes >= (std::size_t { 1 } << 20) && bytes % (std::size_t { 1 } << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::optional<ZephFile> ZephFile::open(const std::filesystem::path& path)
{
    // A look before the open spares a device the open itself; the descriptor is checked again
    // below, since the name can change in between. O_NONBLOCK keeps a FIFO's open from waiting
    // for a writer.
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw failure(path, std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode))
        throw failure(path, kindOf(status.st_mode));
    Platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        // A file that vanished since the stat counts as missing, not as a failure.
        if (errno == ENOENT)
            return std::nullopt;
        throw failure(path, std::strerror(errno));
    }
    // Overwrites the first status, so the size, mode and inode used later belong to the file
    // really opened.
    if (::fstat(file.get(), &status) != 0)
        throw failure(path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw failure(path, kindOf(status.st_mode));
    return ZephFile(path, std::move(file), status);
}

void ZephFile::lock(Lock kind)
{
    // Holders are zeph commands that keep the lock for one read or one write; the bound is only
    // for a program that keeps it for good.
    constexpr auto patience = std::chrono::seconds(20);
    // LOCK_NB makes flock return at once, which lets the loop below keep its own deadline; a
    // blocking call could outlast it.
    const int operation = (kind == Lock::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto giveUp = std::chrono::steady_clock::now() + patience;
    while (::flock(file_.get(), operation) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw failure(path_, std::strerror(errno));
        if (std::chrono::steady_clock::now() >= giveUp)
            throw failure(path_, "another program keeps it locked");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool ZephFile::stillNamed() const
{
    struct stat now { };
    // Inode numbers are unique only within a device, so both are compared. The open descriptor
    // keeps the inode from being reused, so a match means the same file.
    return ::stat(path_.c_str(), &now) == 0 && now.st_dev == status_.st_dev && now.st_ino == status_.st_ino;
}

std::string ZephFile::read(std::size_t limit) const
{
    if (status_.st_size > 0 && static_cast<std::uint64_t>(status_.st_size) > limit)
        throw failure(path_, "it is larger than " + sizeText(limit));
    std::string bytes;
    const std::size_t expected = status_.st_size > 0 ? static_cast<std::size_t>(status_.st_size) : 0;
    // The spare byte lets the end show without growing: a 100-byte file gets 101, so one is still
    // free when pread returns 0.
    bytes.resize(std::min(expected, limit) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer must grow before the pread: asking for 0 bytes returns 0, which would pass
        // for the end. Growth stops at limit + 1, just enough to prove the file too large.
        if (filled == bytes.size()) {
            if (filled > limit)
                throw failure(path_, "it is larger than " + sizeText(limit));
            bytes.resize(std::min(bytes.size() * 2, limit + 1));
        }
        const ssize_t count
            = ::pread(file_.get(), bytes.data() + filled, bytes.size() - filled, static_cast<off_t>(filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw failure(path_, std::strerror(errno));
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<std::string> readZephFile(const std::filesystem::path& path)
{
    const std::optional<ZephFile> file = ZephFile::open(path);
    if (!file)
        return std::nullopt;
    return file->read();
}

} // namespace ZephCore
