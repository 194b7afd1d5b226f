#pragma once

// Conditions of folders that the file-writing tests set up and undo.

#include "Platform/FileDescriptor.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuorvaneTesting {

// Makes a folder take no new file, even for root (which writes anywhere but in an immutable
// folder); false when this system cannot.
inline bool closeFolder(const std::filesystem::path& folder)
{
    if (::geteuid() != 0)
        return ::chmod(folder.c_str(), 0500) == 0;
    const Platform::FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (::ioctl(descriptor.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    flags |= FS_IMMUTABLE_FL;
    return ::ioctl(descriptor.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

inline void openFolder(const std::filesystem::path& folder)
{
    ::chmod(folder.c_str(), 0700);
    const Platform::FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int flags = 0;
    if (::ioctl(descriptor.get(), FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(descriptor.get(), FS_IOC_SETFLAGS, &flags);
    }
}

// A folder closed while this lives.
class ClosedFolder {
public:
    explicit ClosedFolder(std::filesystem::path folder)
        : folder_(std::move(folder))
        , closed_(closeFolder(folder_))
    {
    }
    ~ClosedFolder() { openFolder(folder_); }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;

    bool closed() const { return closed_; }

private:
    std::filesystem::path folder_;
    bool closed_;
};

// Points the temporary folder (TMPDIR) somewhere else while this lives.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::filesystem::path& folder)
    {
        if (const char* value = std::getenv("TMPDIR"))
            saved_ = value;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt()
    {
        if (saved_)
            ::setenv("TMPDIR", saved_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace QuorvaneTesting
