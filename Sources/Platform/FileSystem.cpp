#include "Platform/FileSystem.h"

#include "Platform/FileDescriptor.h"
#include "Platform/LargeBuffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace Platform {

namespace {

std::filesystem::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return std::filesystem::temp_directory_path();
}

std::filesystem::path xdgDirectory(const char* variable, const char* fallback)
{
    // The XDG rules ignore a relative path in the variable.
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return homeDirectory() / fallback;
}

FileError failure(const char* action, const std::filesystem::path& path, int error)
{
    return FileError("could not " + std::string(action) + " " + path.string() + ": " + std::strerror(error));
}

} // namespace

std::filesystem::path dataDirectory(std::string_view appName)
{
    return xdgDirectory("XDG_DATA_HOME", ".local/share") / std::string(appName);
}

std::filesystem::path configDirectory()
{
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw failure("read", path, errno);
    // Read straight into one allocation of the file's size (plus a byte, to see the end without
    // growing): a large file is not copied at every doubling, and the peak stays at its size. The
    // bytes are a snapshot; a file that grows or shrinks meanwhile gives what was there when read.
    struct stat status {};
    const std::size_t expected
        = ::fstat(file.get(), &status) == 0 && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
    std::vector<std::uint8_t> bytes;
    reserveLarge(bytes, expected + 1);
    bytes.resize(bytes.capacity());
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw failure("read", path, errno);
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    if (filled < bytes.capacity() / 2)
        bytes.shrink_to_fit(); // the file shrank while read
    return bytes;
}

std::string readFileText(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw FileError("could not create " + folder.string() + ": " + error.message());

    std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0)
        throw failure("write", path, errno);
    const auto discard = [&](int code) {
        ::unlink(temporary.c_str());
        return failure("write", path, code);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw discard(errno);
        }
        written += static_cast<std::size_t>(count);
    }
    // mkstemp makes the file private; give it the permissions an ordinary new file gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(file.get(), 0666 & ~mask);
    if (::fsync(file.get()) != 0)
        throw discard(errno);
    if (::close(file.release()) != 0)
        throw discard(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        throw discard(errno);
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view text)
{
    writeFileAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace Platform
