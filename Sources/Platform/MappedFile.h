#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace Platform {

// A whole file mapped read-only, for reading large inputs without copying them. Another program
// may cut the file short while it is mapped; the pages it loses then read as zeros instead of
// ending the process with a bus error (a handler, installed once, puts a zero page in place of
// each lost page it is asked about, and passes any other bus error on).
class MappedFile {
public:
    // No mapping (and no error) for an empty file, one that is not a regular file, or when too
    // many mappings are live; the caller reads the file instead. Failing to open or inspect the file is a
    // FileError.
    static std::shared_ptr<const MappedFile> open(const std::filesystem::path& path);

    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> bytes() const noexcept { return { data_, size_ }; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size, std::size_t slot)
        : data_(data)
        , size_(size)
        , slot_(slot)
    {
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t slot_; // in the table the bus-error handler reads
};

} // namespace Platform
