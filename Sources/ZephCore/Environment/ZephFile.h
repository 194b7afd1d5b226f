#pragma once

#include "Platform/FileDescriptor.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace ZephCore {

// zeph's own files (settings, window states, the rule file) are small; a larger one is refused
// rather than read whole.
inline constexpr std::size_t zephFileLimit = std::size_t { 16 } << 20;

// One of zeph's own files, open for reading. Only a regular file is opened: a FIFO, device or
// folder under the name is refused at once, so no command ever waits on one or reads without end.
class ZephFile {
public:
    enum class Lock { shared, exclusive };

    // Nothing when no file is there. Throws Platform::FileError naming the file and the reason
    // when one is there but cannot be opened or is not a regular file.
    static std::optional<ZephFile> open(const std::filesystem::path& path);

    // Takes an advisory lock on the file (every name of it), waiting a few seconds at most for
    // another holder to let go; throws Platform::FileError when it is not had by then.
    void lock(Lock kind);
    // Whether `path_` still names this file, and not one renamed over it since it was opened.
    bool stillNamed() const;
    // The whole content from the start. Throws Platform::FileError when the file holds more than
    // `limit` bytes (counted in what is read, since a size on disk can grow or lie).
    std::string read(std::size_t limit = zephFileLimit) const;

    mode_t permissions() const { return status_.st_mode & 07777; }

private:
    ZephFile(std::filesystem::path path, Platform::FileDescriptor file, const struct stat& status)
        : path_(std::move(path))
        , file_(std::move(file))
        , status_(status)
    {
    }

    std::filesystem::path path_;
    Platform::FileDescriptor file_;
    struct stat status_ { };
};

// The whole content of one of zeph's own files, unlocked; nothing when no file is there. Throws
// Platform::FileError as ZephFile does.
std::optional<std::string> readZephFile(const std::filesystem::path& path);

} // namespace ZephCore
