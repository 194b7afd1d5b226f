#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace Platform {

// The file-system service of the corpus library: what it asks of folders and files, so that
// tests can stand in their own. Failures throw std::filesystem::filesystem_error or FileError.
class FileManager {
public:
    struct Entry {
        std::filesystem::path path;
        bool isDirectory = false; // a link is never a folder, so no walk follows one

        bool operator==(const Entry&) const = default;
    };

    virtual ~FileManager() = default;

    // Whether anything is at the path; a dangling link counts.
    virtual bool fileExists(const std::filesystem::path& path) const = 0;
    // A regular file (a link followed) that this user may execute.
    virtual bool isExecutableFile(const std::filesystem::path& path) const = 0;
    // A folder's entries, names beginning with "." left out, in the listing's order.
    virtual std::vector<Entry> contentsOfDirectory(const std::filesystem::path& folder) const = 0;
    virtual std::filesystem::path homeDirectory() const = 0;
    virtual std::filesystem::path currentDirectory() const = 0;
    // Creates the folder and any missing parents; an existing folder is no error.
    virtual void createDirectory(const std::filesystem::path& folder) const = 0;
    // A regular file's bytes (a link followed); anything else, and a file longer than the service
    // allows, fails with FileError.
    virtual std::vector<std::uint8_t> contents(const std::filesystem::path& file) const = 0;
    // A complete new file replaces any old one; readers never see a part of it.
    virtual void writeAtomically(
        const std::filesystem::path& file, std::span<const std::uint8_t> bytes) const = 0;
};

// The local file system through std::filesystem.
class LocalFileManager final : public FileManager {
public:
    static constexpr std::uint64_t defaultMaxFileBytes = std::uint64_t { 1 } << 30;

    explicit LocalFileManager(std::uint64_t maxFileBytes = defaultMaxFileBytes)
        : maxFileBytes_(maxFileBytes)
    {
    }

    bool fileExists(const std::filesystem::path& path) const override;
    bool isExecutableFile(const std::filesystem::path& path) const override;
    std::vector<Entry> contentsOfDirectory(const std::filesystem::path& folder) const override;
    std::filesystem::path homeDirectory() const override;
    std::filesystem::path currentDirectory() const override;
    void createDirectory(const std::filesystem::path& folder) const override;
    std::vector<std::uint8_t> contents(const std::filesystem::path& file) const override;
    void writeAtomically(
        const std::filesystem::path& file, std::span<const std::uint8_t> bytes) const override;

private:
    std::uint64_t maxFileBytes_;
};

} // namespace Platform
