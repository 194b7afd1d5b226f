#include "Platform/BoundedRead.h"

#include "Platform/FileDescriptor.h"
#include "Platform/LargeBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

std::string message(const std::filesystem::path& path, const std::string& reason)
{
    return "could not read " + path.string() + ": " + reason;
}

FileError failure(const std::filesystem::path& path, int error)
{
    const std::string reason = std::strerror(error);
    return FileError(message(path, reason), reason);
}

NotRegularFileError notRegular(const std::filesystem::path& path, mode_t mode)
{
    std::string reason;
    if (S_ISDIR(mode))
        reason = std::strerror(EISDIR);
    else if (S_ISFIFO(mode))
        reason = "Not a regular file but a named pipe (FIFO)";
    else if (S_ISSOCK(mode))
        reason = "Not a regular file but a socket";
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        reason = "Not a regular file but a device";
    else
        reason = "Not a regular file";
    return NotRegularFileError(message(path, reason), reason);
}

FileTooLargeError tooLarge(const std::filesystem::path& path, std::uint64_t size, std::uint64_t limit)
{
    const std::string reason = "Larger than " + std::to_string(limit) + " bytes";
    return FileTooLargeError(message(path, reason), reason, size);
}

// Opens a regular file for reading and nothing else. The look before the open keeps a device's
// open from running at all (a tape rewinds, a terminal becomes the controlling one); the open does
// not wait, so a FIFO put in the file's place meanwhile is found by the second look, not waited on.
FileDescriptor openRegular(const std::filesystem::path& path, struct stat& status)
{
    if (::stat(path.c_str(), &status) != 0)
        throw failure(path, errno);
    if (!S_ISREG(status.st_mode))
        throw notRegular(path, status.st_mode);
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throw failure(path, errno);
    if (::fstat(file.get(), &status) != 0)
        throw failure(path, errno);
    if (!S_ISREG(status.st_mode))
        throw notRegular(path, status.st_mode);
    // A regular file's reads never wait anyway; a mandatory lock would only turn them into EAGAIN.
    if (const int flags = ::fcntl(file.get(), F_GETFL); flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

// Whether the descriptor gives one byte more: a full buffer at the limit needs no room for it.
bool givesMore(int descriptor, const std::filesystem::path& name)
{
    std::uint8_t byte = 0;
    for (;;) {
        const ssize_t count = ::read(descriptor, &byte, 1);
        if (count >= 0)
            return count > 0;
        if (errno != EINTR)
            throw failure(name, errno);
    }
}

// Outgrown buffers of an input of unknown size are mapped on their own, so each goes back to the
// system as the next takes its place: an endless input holds two at most, not all it went through.
void grow(std::vector<std::uint8_t>& bytes, std::size_t size)
{
    const GrowingBuffers growing;
    reserveLarge(bytes, size);
    bytes.resize(size);
}

// Reads to the end, into one allocation of the expected size (plus a byte, to see the end without
// growing), growing beyond it only up to the limit.
std::vector<std::uint8_t> readAll(
    int descriptor, const std::filesystem::path& name, std::uint64_t expected, std::uint64_t limit)
{
    const auto ceiling = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
    std::vector<std::uint8_t> bytes;
    reserveLarge(bytes,
        static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max<std::uint64_t>(expected + 1, 4096), ceiling)));
    bytes.resize(bytes.capacity());
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled >= ceiling) {
                if (givesMore(descriptor, name))
                    throw tooLarge(name, std::uint64_t(filled) + 1, limit);
                break;
            }
            grow(bytes, bytes.size() < ceiling / 2 ? bytes.size() * 2 : ceiling);
        }
        const ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw failure(name, errno);
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    if (filled < bytes.capacity() / 2)
        bytes.shrink_to_fit();
    return bytes;
}

} // namespace

std::vector<std::uint8_t> readRegularFile(
    const std::filesystem::path& path, std::uint64_t limit, FileStamp* stamp)
{
    struct stat status { };
    const FileDescriptor file = openRegular(path, status);
    const auto size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    if (size > limit)
        throw tooLarge(path, size, limit);
    if (stamp) {
        // Through the one maker of stamps, so that a stamp from here compares with any other.
        const std::optional<FileStamp> taken = fileStamp(file.get());
        if (!taken)
            throw failure(path, errno);
        *stamp = *taken;
    }
    return readAll(file.get(), path, size, limit);
}

std::vector<std::uint8_t> readRegularFileStart(const std::filesystem::path& path, std::size_t count)
{
    struct stat status { };
    const FileDescriptor file = openRegular(path, status);
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, count - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw failure(path, errno);
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

std::vector<std::uint8_t> readToEnd(const std::filesystem::path& path, std::uint64_t limit)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        throw failure(path, errno);
    return readDescriptorToEnd(file.get(), path, limit);
}

std::vector<std::uint8_t> readDescriptorToEnd(
    int descriptor, const std::filesystem::path& name, std::uint64_t limit)
{
    struct stat status { };
    std::uint64_t expected = 0;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        expected = static_cast<std::uint64_t>(status.st_size);
    return readAll(descriptor, name, std::min(expected, limit), limit);
}

} // namespace Platform
