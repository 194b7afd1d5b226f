#pragma once

#include "Platform/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Reads of files a user names, whose kind is not known in advance: a FIFO, socket or device would
// hold the reader until a writer comes, or give bytes without end.
namespace Platform {

// The file is not a regular one (a FIFO, socket, device or folder); reason() says which.
class NotRegularFileError : public FileError {
public:
    using FileError::FileError;
};

// The file holds more bytes than the reader takes; no more than the limit and one byte were kept.
class FileTooLargeError : public FileError {
public:
    FileTooLargeError(const std::string& what, std::string reason, std::uint64_t size)
        : FileError(what, std::move(reason))
        , size_(size)
    {
    }

    // The size seen: the file's own when it said so, else the bytes read before the read stopped.
    std::uint64_t size() const noexcept { return size_; }

private:
    std::uint64_t size_;
};

// Reads a regular file whole. Anything else is refused before a byte is read, without waiting for
// it, even when it was swapped in between the look and the open. More than `limit` bytes, by the
// size the file reports or by the bytes it gives, is refused. `stamp`, when given, receives the
// stamp the file had before the read. Throws FileError, NotRegularFileError, FileTooLargeError.
std::vector<std::uint8_t> readRegularFile(
    const std::filesystem::path& path, std::uint64_t limit, FileStamp* stamp = nullptr);

// At most `count` bytes from the start of a regular file, refused as readRegularFile refuses.
std::vector<std::uint8_t> readRegularFileStart(const std::filesystem::path& path, std::size_t count);

// Reads whatever `path` opens, a pipe or a terminal too, to its end, waiting for it: for a file the
// user handed this process itself. More than `limit` bytes is refused.
std::vector<std::uint8_t> readToEnd(const std::filesystem::path& path, std::uint64_t limit);

// Reads an open descriptor to its end, as readToEnd does; `name` names it in errors.
std::vector<std::uint8_t> readDescriptorToEnd(
    int descriptor, const std::filesystem::path& name, std::uint64_t limit);

} // namespace Platform
