/*
 * Carries out file operations on the local disk through std::filesystem and POSIX calls. The two
 * yes-or-no queries turn errors into false, while listing, creating folders and finding the
 * current directory let the library's exceptions reach the caller.
 */
#include "Platform/FileManager.h"

#include "Platform/BoundedRead.h"
#include "Platform/FileSystem.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace Platform {

bool LocalFileManager::fileExists(const std::filesystem::path& path) const
{
    // The link itself is examined, so a dangling symbolic link counts as existing.
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found
        && !error;
}

bool LocalFileManager::isExecutableFile(const std::filesystem::path& path) const
{
    std::error_code error;
    // The regular file test comes first because folders can carry the execute permission too.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<FileManager::Entry> LocalFileManager::contentsOfDirectory(
    const std::filesystem::path& folder) const
{
    std::vector<Entry> entries;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        // The type is that of the entry itself: a symbolic link to a folder is not reported as a
        // folder.
        entries.push_back(
            { entry.path(), entry.symlink_status().type() == std::filesystem::file_type::directory });
    }
    return entries;
}

std::filesystem::path LocalFileManager::homeDirectory() const
{
    // An empty HOME counts as unset, and the password database is asked next.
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
    // Missing parents are made too, and a folder that already exists is no error.
    std::filesystem::create_directories(folder);
}

std::vector<std::uint8_t> LocalFileManager::contents(const std::filesystem::path& file) const
{
    // A FIFO would wait for a writer and a device never ends: only a regular file, within the limit.
    return readRegularFile(file, maxFileBytes_);
}

void LocalFileManager::writeAtomically(
    const std::filesystem::path& file, std::span<const std::uint8_t> bytes) const
{
    writeFileAtomically(file, bytes);
}

} // namespace Platform
