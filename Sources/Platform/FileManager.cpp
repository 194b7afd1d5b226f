#include "Platform/FileManager.h"

#include "Platform/FileDescriptor.h"
#include "Platform/FileSystem.h"
#include "Platform/LargeBuffer.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Platform {

bool LocalFileManager::fileExists(const std::filesystem::path& path) const
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error;
}

bool LocalFileManager::isExecutableFile(const std::filesystem::path& path) const
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<FileManager::Entry> LocalFileManager::contentsOfDirectory(const std::filesystem::path& folder) const
{
    std::vector<Entry> entries;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        entries.push_back({entry.path(), entry.symlink_status().type() == std::filesystem::file_type::directory});
    }
    return entries;
}

std::filesystem::path LocalFileManager::homeDirectory() const
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::filesystem::path LocalFileManager::currentDirectory() const
{
    return std::filesystem::current_path();
}

void LocalFileManager::createDirectory(const std::filesystem::path& folder) const
{
    std::filesystem::create_directories(folder);
}

std::vector<std::uint8_t> LocalFileManager::contents(const std::filesystem::path& file) const
{
    const auto refused = [&](const std::string& reason) {
        return FileError("could not read " + file.string() + ": " + reason, reason);
    };
    // Opening a FIFO without O_NONBLOCK waits for a writer, and a device never ends: only a
    // regular file is read, and no further than the limit.
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (descriptor.get() < 0)
        throw refused(std::strerror(errno));
    struct stat status { };
    if (::fstat(descriptor.get(), &status) != 0)
        throw refused(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        throw refused("not a regular file");
    const auto tooLarge = [&] { return refused("larger than " + std::to_string(maxFileBytes_) + " bytes"); };
    if (static_cast<std::uint64_t>(status.st_size) > maxFileBytes_)
        throw tooLarge();
    std::vector<std::uint8_t> bytes;
    reserveLarge(bytes, static_cast<std::size_t>(status.st_size) + 1);
    std::array<std::uint8_t, 65536> chunk {};
    for (;;) {
        const ssize_t count = ::read(descriptor.get(), chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw refused(std::strerror(errno));
        if (count == 0)
            return bytes;
        if (bytes.size() + static_cast<std::size_t>(count) > maxFileBytes_)
            throw tooLarge(); // it grew while read
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + count);
    }
}

void LocalFileManager::writeAtomically(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) const
{
    writeFileAtomically(file, bytes);
}

} // namespace Platform
