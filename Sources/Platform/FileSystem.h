#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// ${XDG_DATA_HOME:-~/.local/share}/<appName>; not created here.
std::filesystem::path dataDirectory(std::string_view appName);
// ${XDG_CONFIG_HOME:-~/.config}
std::filesystem::path configDirectory();

// What a file's metadata tells of its content: a write through any of its names changes the size
// or the modification time (to the file system's granularity), and a replacement changes the inode.
// The change time moves at every write too, and cannot be set back as the modification time can.
struct FileStamp {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0; // since the epoch
    std::int64_t changedNanoseconds = 0; // since the epoch; 0 in a stamp kept from before it was taken

    bool operator==(const FileStamp&) const = default;
};

// A file that could not be read or written; what() names the file and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    FileError(const std::string& what, std::string reason)
        : std::runtime_error(what)
        , reason_(std::move(reason))
    {
    }

    // The reason alone ("Permission denied"), for a caller that names the file its own way.
    std::string reason() const { return reason_.empty() ? what() : reason_; }

    // A write that had begun on the file itself and put its content back: the file's stamp when
    // the write began, and now (its content is what it was; its change time has moved).
    struct PutBack {
        FileStamp before;
        FileStamp after;
    };
    const std::optional<PutBack>& putBack() const { return putBack_; }
    void setPutBack(PutBack stamps) { putBack_ = stamps; }

private:
    std::string reason_;
    std::optional<PutBack> putBack_;
};

// The stamp of the file `path` names, links followed; none when it cannot be looked at (no such file).
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
// The stamp of an open file.
std::optional<FileStamp> fileStamp(int descriptor);

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);
// Also gives the stamp the file had when the read began.
std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path, FileStamp& stamp);
std::string readFileText(const std::filesystem::path& path);

// What an atomic write does when the folder it writes into is missing.
enum class MissingFolders { create, fail };

// The files an in-place write keeps until it has ended: what a record that outlives a crash names.
struct InPlaceWrite {
    std::filesystem::path file; // the file written in place (links followed)
    std::filesystem::path newContent; // the new content, whole and synced
    std::filesystem::path original; // the file's content before the write, whole and synced
    // The file as opened for the write: what a later look must find again to be sure it is the same.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What a write may do beyond replacing the file whole.
struct WriteOptions {
    MissingFolders folders = MissingFolders::create;
    // False for the program's own files: they are only ever replaced whole (a second hard link is
    // let go of), and a write that could only be done in place fails with the old file kept.
    bool inPlace = true;
    // Where an in-place write keeps a copy of the file as it was, tried in order before the file's
    // folder and the temporary folder. When no copy can be made the write is refused.
    std::vector<std::filesystem::path> originalCopyFolders;
    // Told before the first byte of the new content goes into its temporary file (`original`
    // empty, device and inode 0), again once the file is to be written in place (device and inode
    // known), and as each place for the copy of the file as it was is taken (`original` named,
    // still empty): a crash meanwhile leaves nothing that was not named. An exception refuses the
    // write. A write that ends without `inPlaceBegins` leaves the caller to let go of what it named.
    std::function<void(const InPlaceWrite&)> inPlacePrepares;
    // Told once both copies exist, before the first byte is written in place (an exception refuses
    // the write); and once the file holds the new content, or the old one again, whole and synced.
    std::function<void(const InPlaceWrite&)> inPlaceBegins;
    std::function<void(const InPlaceWrite&)> inPlaceEnded;
    // Writes into the file at an offset, as pwrite does; a test makes it fail part way.
    std::function<long(int descriptor, const std::uint8_t* data, std::size_t size, std::int64_t offset)>
        writeAt;
};

// The one road for writing a whole file: writes to a temporary file beside `path`, flushes it to
// disk, renames it over `path` and flushes the folder, so after a crash or power loss readers see
// the old or the new content, never a mix or nothing. A symbolic link is written through to its
// target; an existing file keeps its permissions, owner and group, ACL and extended attributes,
// and must be a writable regular file (a device, FIFO or socket is refused, never replaced). On
// failure the old file is left as it was and the temporary file is removed.
// Where the rename cannot keep the file what it was, the file is written in place instead (unless
// the options forbid it): a file with other hard links, one whose owner, group or attributes this
// process may not give a new file, one mounted on its name, or one in a folder that takes no new
// file (the copy then goes to the temporary folder). An in-place write first keeps a synced copy
// of the file as it was, and makes sure of the room (reserving it, or writing the part beyond the
// old end first); a write that stops part way puts the old content back. Only when that too fails
// are the copies kept, and the error names them.
// Answers the stamp of the file as written.
FileStamp writeFileAtomically(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, const WriteOptions& options);
FileStamp writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    MissingFolders folders = MissingFolders::create);
FileStamp writeFileAtomically(const std::filesystem::path& path, std::string_view text,
    MissingFolders folders = MissingFolders::create);
FileStamp writeFileAtomically(
    const std::filesystem::path& path, std::string_view text, const WriteOptions& options);

// Writes `bytes` into the open regular file `descriptor` (named `path` in messages) from its
// start, cuts it to their length and syncs it: the file keeps its inode, its other names, owner
// and permissions. The room comes first, as for an in-place write: reserved where the file system
// can, else the part beyond the old end is written first (and cut off again when that fails). A
// write that stops part way leaves each byte old or new, and throws; `changed` then tells whether
// any byte of the old content was written over. `writeAt` as in WriteOptions.
void overwriteOpenFile(const std::filesystem::path& path, int descriptor, std::span<const std::uint8_t> bytes,
    bool& changed,
    const std::function<long(
        int descriptor, const std::uint8_t* data, std::size_t size, std::int64_t offset)>& writeAt
    = {});

} // namespace Platform
