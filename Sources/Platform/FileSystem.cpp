#include "Platform/FileSystem.h"

#include "Platform/FileDescriptor.h"
#include "Platform/LargeBuffer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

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

FileError failure(const char* action, const std::filesystem::path& path, std::string reason)
{
    std::string message = "could not " + std::string(action) + " " + path.string() + ": " + reason;
    return FileError(message, std::move(reason));
}

FileError failure(const char* action, const std::filesystem::path& path, int error)
{
    return failure(action, path, std::string(std::strerror(error)));
}

// The file a write lands in: a symbolic link's target (followed a bounded number of times, as the
// kernel does), else the path itself.
std::filesystem::path writeTarget(std::filesystem::path path)
{
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(path, error))
            return path;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error)
            return path;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

// Makes the rename itself survive a crash; a folder that cannot be opened or synced (some file
// systems refuse) leaves the write done as far as this process can tell.
void syncFolder(const std::filesystem::path& folder)
{
    const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() >= 0)
        ::fsync(descriptor.get());
}

FileStamp stampOf(const struct stat& status)
{
    const auto nanoseconds = [](const timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    return { static_cast<std::uint64_t>(status.st_ino), static_cast<std::int64_t>(status.st_size),
        nanoseconds(status.st_mtim), nanoseconds(status.st_ctim) };
}

// ".NAME.XXXXXX" in `folder`, for mkstemp; NAME is cut short where the whole would pass the file
// system's limit on a name.
std::string temporaryPattern(const std::filesystem::path& folder, const std::filesystem::path& name)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t room = static_cast<std::size_t>(std::max(limit > 0 ? limit : 255L, 16L)) - 8;
    std::string stem = name.string();
    if (stem.size() > room) {
        stem.resize(room);
        // Never half a UTF-8 character.
        while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80)
            stem.pop_back();
        if (!stem.empty() && static_cast<unsigned char>(stem.back()) >= 0xC0)
            stem.pop_back();
    }
    return (folder / ("." + stem + ".XXXXXX")).string();
}

// The extended attributes of the file `path` names, or (no path) of the open file `descriptor`:
// their names, then one's value. None when they cannot be read; a file system that keeps no
// attributes has none to list.
std::optional<std::vector<std::string>> attributeNames(const char* path, int descriptor)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = path ? ::listxattr(path, nullptr, 0) : ::flistxattr(descriptor, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<std::string> {}) : std::nullopt;
        std::string list(static_cast<std::size_t>(size) + 1, '\0');
        const ssize_t filled = path ? ::listxattr(path, list.data(), list.size())
                                    : ::flistxattr(descriptor, list.data(), list.size());
        if (filled < 0 && errno == ERANGE)
            continue; // one was added meanwhile
        if (filled < 0)
            return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t start = 0; start < static_cast<std::size_t>(filled);) {
            const std::size_t end = list.find('\0', start);
            names.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }
    return std::nullopt;
}

std::optional<std::string> attributeValue(const char* path, int descriptor, const std::string& name)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = path ? ::getxattr(path, name.c_str(), nullptr, 0)
                                  : ::fgetxattr(descriptor, name.c_str(), nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string value(static_cast<std::size_t>(size) + 1, '\0');
        const ssize_t filled = path ? ::getxattr(path, name.c_str(), value.data(), value.size())
                                    : ::fgetxattr(descriptor, name.c_str(), value.data(), value.size());
        if (filled < 0 && errno == ERANGE)
            continue;
        if (filled < 0)
            return std::nullopt;
        value.resize(static_cast<std::size_t>(filled));
        return value;
    }
    return std::nullopt;
}

// Gives the new file `to` the extended attributes of the file `from` names, and no others: its
// access ACL (whose mask the group bits alone would widen), its user.* attributes, its label.
// False when one could not be read, set or removed; the caller then writes the old file itself.
bool copyAttributes(const std::filesystem::path& from, int to)
{
    const std::optional<std::vector<std::string>> names = attributeNames(from.c_str(), -1);
    const std::optional<std::vector<std::string>> made = attributeNames(nullptr, to);
    if (!names || !made)
        return false;
    for (const std::string& name : *names) {
        // A write takes the file's capabilities away, as it does its set-user-ID bit.
        if (name == "security.capability")
            continue;
        const std::optional<std::string> value = attributeValue(from.c_str(), -1, name);
        if (!value)
            return false;
        // A label the new file was given already need not be set (which may be refused).
        if (attributeValue(nullptr, to, name) == value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    // What the new file took from its folder (a default ACL) and the old one lacks.
    for (const std::string& name : *made) {
        if (std::find(names->begin(), names->end(), name) == names->end()
            && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    }
    return true;
}

constexpr const char notRegular[] = "Not a regular file";

long writeWithPwrite(int descriptor, const std::uint8_t* data, std::size_t size, std::int64_t offset)
{
    return static_cast<long>(::pwrite(descriptor, data, size, static_cast<off_t>(offset)));
}

// Writes bytes [from, to) of `bytes` at the same offsets; 0, or the error that stopped it, with
// `reached` the end of what was written.
int writeRange(int descriptor, std::span<const std::uint8_t> bytes, std::size_t from, std::size_t to,
    const std::function<long(int, const std::uint8_t*, std::size_t, std::int64_t)>& writeAt,
    std::size_t& reached)
{
    reached = from;
    while (reached < to) {
        const long count
            = writeAt(descriptor, bytes.data() + reached, to - reached, static_cast<std::int64_t>(reached));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count < 0 ? errno : EIO;
        reached += static_cast<std::size_t>(count);
    }
    return 0;
}

// Copies the first `size` bytes of the open file `from` into the open file `to`; 0 or the error.
int copyContent(int from, int to, std::int64_t size)
{
    // In the kernel where it can (shared blocks on file systems that have them), else through a
    // buffer from where that stopped.
    std::int64_t offset = 0;
    while (offset < size) {
        off_t in = static_cast<off_t>(offset);
        off_t out = static_cast<off_t>(offset);
        const ssize_t count
            = ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(size - offset), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        offset += count;
    }
    std::vector<char> buffer(offset < size ? std::size_t { 1 } << 20 : 0);
    while (offset < size) {
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(size - offset, static_cast<std::int64_t>(buffer.size())));
        const ssize_t count = ::pread(from, buffer.data(), wanted, static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count < 0 ? errno : EIO; // the file shrank meanwhile
        for (ssize_t done = 0; done < count;) {
            const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(count - done),
                static_cast<off_t>(offset + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += put;
        }
        offset += count;
    }
    return 0;
}

// A synced copy of the first `size` bytes of the open file `from`, made in the first of `folders`
// that takes it whole; its path, or none with the last error in `error`.
// `taken` is told each path before anything is copied into it.
std::optional<std::string> keepCopy(int from, std::int64_t size, const std::filesystem::path& name,
    const std::vector<std::filesystem::path>& folders, int& error,
    const std::function<void(const std::string&)>& taken)
{
    for (const std::filesystem::path& folder : folders) {
        std::string path = temporaryPattern(folder, name.string() + ".orig");
        FileDescriptor copy(::mkstemp(path.data()));
        if (copy.get() < 0) {
            error = errno;
            continue;
        }
        try {
            taken(path);
        } catch (...) {
            ::unlink(path.c_str());
            throw;
        }
        int code = copyContent(from, copy.get(), size);
        if (code == 0 && ::fsync(copy.get()) != 0)
            code = errno;
        if (code == 0 && ::close(copy.release()) != 0)
            code = errno;
        if (code == 0) {
            syncFolder(folder);
            return path;
        }
        error = code;
        ::unlink(path.c_str());
    }
    return std::nullopt;
}

// Writes the first `size` bytes of the file `original` back into the open file `to`, cuts it to
// the length it had (`as`), gives it back its modification time and syncs it; false when any of
// that failed.
bool putBack(int to, const std::string& original, std::int64_t size, const struct stat& as)
{
    const FileDescriptor from(::open(original.c_str(), O_RDONLY | O_CLOEXEC));
    const timespec times[2] = { as.st_atim, as.st_mtim };
    return from.get() >= 0 && copyContent(from.get(), to, size) == 0 && ::ftruncate(to, as.st_size) == 0
        && ::futimens(to, times) == 0 && ::fsync(to) == 0;
}

// Makes sure of the room for `bytes` in the open file of `oldSize` bytes before any of them is
// written over it: reserved where the file system can; on one that reserves nothing (ext2, some
// network ones) the part beyond the old end goes first, where running out of room costs only that
// part, and the rest then lands in blocks the file has already (`overwriteEnd` is then the old
// end). The error that stopped it, if any, and whether the part beyond the end was begun.
struct Room {
    int error = 0;
    bool tailWritten = false;
};

Room makeRoom(int descriptor, std::span<const std::uint8_t> bytes, std::int64_t oldSize,
    const std::function<long(int, const std::uint8_t*, std::size_t, std::int64_t)>& writeAt,
    std::size_t& overwriteEnd)
{
    const auto newSize = static_cast<std::int64_t>(bytes.size());
    overwriteEnd = bytes.size();
    if (newSize == 0 || ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(newSize)) == 0)
        return {};
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        return { error, false };
    if (newSize <= oldSize)
        return {};
    std::size_t reached = 0;
    int code
        = writeRange(descriptor, bytes, static_cast<std::size_t>(oldSize), bytes.size(), writeAt, reached);
    if (code == 0 && ::fdatasync(descriptor) != 0)
        code = errno;
    if (code != 0)
        return { code, true };
    overwriteEnd = static_cast<std::size_t>(oldSize);
    return {};
}

// Writes `bytes` into the file itself from its start and cuts it to their length, so that every
// hard link sees them and the file keeps its owner, group and permissions. `copy` holds the same
// bytes, synced. The file as it was is copied first (see WriteOptions), and the write either ends
// with the new content or puts the old back; the copies go once the file is whole and synced, and
// are kept (and named) only when the old content could not be put back.
FileStamp writeInPlace(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    const std::string& copy, const WriteOptions& options)
{
    const auto untouched = [&](int error) {
        ::unlink(copy.c_str());
        return failure("write", path, error);
    };
    // Not blocking on a FIFO put in the file's place meanwhile, and writing nothing but a file. Read
    // as well: its content is copied before it is written.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        throw untouched(errno);
    struct stat opened { };
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::unlink(copy.c_str());
        throw failure("write", path, notRegular);
    }
    syncFolder(std::filesystem::path(copy).parent_path());
    const std::int64_t oldSize = opened.st_size;
    const std::int64_t newSize = static_cast<std::int64_t>(bytes.size());
    InPlaceWrite preparing { path, copy, {}, static_cast<std::uint64_t>(opened.st_dev),
        static_cast<std::uint64_t>(opened.st_ino) };
    const auto prepare = [&] {
        if (!options.inPlacePrepares)
            return;
        try {
            options.inPlacePrepares(preparing);
        } catch (...) {
            ::unlink(copy.c_str());
            throw;
        }
    };
    prepare();

    std::vector<std::filesystem::path> folders = options.originalCopyFolders;
    folders.push_back(path.has_parent_path() ? path.parent_path() : ".");
    std::error_code noTemporaryFolder;
    if (std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
        !noTemporaryFolder)
        folders.push_back(std::move(temporary));
    int copyError = ENOENT;
    const std::optional<std::string> original
        = keepCopy(file.get(), oldSize, path.filename(), folders, copyError, [&](const std::string& taken) {
              preparing.original = taken;
              prepare();
          });
    if (!original) {
        ::unlink(copy.c_str());
        throw failure("write", path,
            std::string(std::strerror(copyError))
                + "; the file was left as it was: no copy of it could be kept while it is rewritten in "
                  "place");
    }
    const InPlaceWrite record { path, copy, *original, static_cast<std::uint64_t>(opened.st_dev),
        static_cast<std::uint64_t>(opened.st_ino) };
    const auto removeCopies = [&] {
        ::unlink(copy.c_str());
        ::unlink(original->c_str());
    };
    if (options.inPlaceBegins) {
        try {
            options.inPlaceBegins(record);
        } catch (...) {
            removeCopies();
            throw;
        }
    }
    // The file holds the old content or the new, whole: the record and the copies may go.
    const auto ended = [&] {
        if (options.inPlaceEnded)
            options.inPlaceEnded(record);
        removeCopies();
    };
    // The file holds its old content again: the caller may take the new stamp for the old.
    const auto leftAsItWas = [&](int error) {
        FileError left = failure("write", path, error);
        if (struct stat now {}; ::fstat(file.get(), &now) == 0)
            left.setPutBack({ stampOf(opened), stampOf(now) });
        ended();
        return left;
    };
    // Whatever stops the write part way: the old content goes back over what was written.
    const auto stopped = [&](int error, std::int64_t touched) {
        if (putBack(file.get(), *original, std::min(touched, oldSize), opened))
            return leftAsItWas(error);
        return failure("write", path,
            std::string(std::strerror(error))
                + "; the file could not be put back as it was: its earlier content is kept in " + *original
                + " and the new content in " + copy);
    };
    const auto& writeAt = options.writeAt ? options.writeAt : writeWithPwrite;

    // The room first: running out of it half way would leave a mix of old and new.
    std::size_t overwriteEnd = bytes.size();
    if (const Room room = makeRoom(file.get(), bytes, oldSize, writeAt, overwriteEnd); room.error != 0)
        throw room.tailWritten ? stopped(room.error, 0) : leftAsItWas(room.error);
    std::size_t reached = 0;
    int code = writeRange(file.get(), bytes, 0, overwriteEnd, writeAt, reached);
    std::int64_t touched = static_cast<std::int64_t>(reached);
    if (code == 0) {
        touched = newSize;
        if (::ftruncate(file.get(), static_cast<off_t>(newSize)) != 0 || ::fsync(file.get()) != 0)
            code = errno;
    }
    struct stat status { };
    if (code == 0 && ::fstat(file.get(), &status) != 0)
        code = errno;
    if (code != 0)
        throw stopped(code, touched);
    // Synced already: what a close could still report has reached the disk.
    file.reset();
    ended();
    return stampOf(status);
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

std::optional<FileStamp> fileStamp(const std::filesystem::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

std::optional<FileStamp> fileStamp(int descriptor)
{
    struct stat status { };
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path)
{
    FileStamp ignored;
    return readFileBytes(path, ignored);
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path, FileStamp& stamp)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw failure("read", path, errno);
    // Read straight into one allocation of the file's size (plus a byte, to see the end without
    // growing): a large file is not copied at every doubling, and the peak stays at its size. The
    // bytes are a snapshot; a file that grows or shrinks meanwhile gives what was there when read.
    struct stat status { };
    const bool known = ::fstat(file.get(), &status) == 0;
    if (known)
        stamp = stampOf(status);
    const std::size_t expected = known && status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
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

FileStamp writeFileAtomically(
    const std::filesystem::path& requested, std::span<const std::uint8_t> bytes, const WriteOptions& options)
{
    const MissingFolders folders = options.folders;
    const std::filesystem::path path = writeTarget(requested);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    if (folders == MissingFolders::create) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error)
            throw FileError("could not create " + folder.string() + ": " + error.message());
    }
    // An existing file keeps its permissions, and one the user may not write stays as it is.
    struct stat existing { };
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        throw failure("write", path, EISDIR);
    // A device, FIFO or socket is never replaced by a file, nor written (which may block or reach
    // a device).
    if (exists && !S_ISREG(existing.st_mode))
        throw failure("write", path, notRegular);
    if (exists && ::access(path.c_str(), W_OK) != 0)
        throw failure("write", path, "Existing file " + path.string() + " is not writable");

    std::string temporary = temporaryPattern(folder, path.filename());
    FileDescriptor file(::mkstemp(temporary.data()));
    // A folder that takes no new file may still hold a file that can be written: the copy then
    // goes to the temporary folder and the file is written in place.
    bool beside = true;
    if (file.get() < 0) {
        const int error = errno;
        if (!options.inPlace || !exists
            || (error != EACCES && error != EPERM && error != EROFS && error != ENAMETOOLONG))
            throw failure("write", path, error);
        temporary = temporaryPattern(std::filesystem::temp_directory_path(), path.filename());
        file = FileDescriptor(::mkstemp(temporary.data()));
        if (file.get() < 0)
            throw failure("write", path, error);
        beside = false;
    }
    const auto discard = [&](int code) {
        ::unlink(temporary.c_str());
        return failure("write", path, code);
    };
    // Named before a byte goes in: the new content may end up written in place.
    if (options.inPlace && options.inPlacePrepares) {
        try {
            options.inPlacePrepares(InPlaceWrite { path, temporary, {}, 0, 0 });
        } catch (...) {
            ::unlink(temporary.c_str());
            throw;
        }
    }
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
    // A renamed file would leave the other hard links with the old content.
    bool inPlace = !beside || (exists && existing.st_nlink > 1);
    // mkstemp makes the file private and the writer's own; it takes the old file's owner and group
    // where this process may give them, else the old file is written in place.
    if (exists && !inPlace && ::fchown(file.get(), existing.st_uid, existing.st_gid) != 0) {
        struct stat made { };
        inPlace = ::fstat(file.get(), &made) != 0 || made.st_uid != existing.st_uid
            || made.st_gid != existing.st_gid;
    }
    mode_t mode = existing.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // After the owner: a change of owner clears the set-user-ID and set-group-ID bits.
    if (!inPlace || !options.inPlace)
        ::fchmod(file.get(), mode);
    // After the mode: an access ACL sets the permission bits to its own. Attributes that cannot be
    // carried over stay with the old file, written in place.
    if (exists && !inPlace && !copyAttributes(path, file.get()))
        inPlace = true;
    // The program's own files are replaced whatever that costs: their owner, group and
    // attributes are its own doing, and a second name given to one is let go of.
    if (!options.inPlace)
        inPlace = false;
    if (::fsync(file.get()) != 0)
        throw discard(errno);
    const auto writeItself = [&] {
        if (::close(file.release()) != 0)
            throw discard(errno);
        const FileStamp stamp = writeInPlace(path, bytes, temporary, options);
        syncFolder(folder);
        return stamp;
    };
    if (inPlace)
        return writeItself();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // A file mounted on its name (a bind mount) cannot be replaced, only written.
        if (options.inPlace && exists && (errno == EBUSY || errno == EXDEV))
            return writeItself();
        throw discard(errno);
    }
    // After the rename, which moves the change time; the content is synced already.
    struct stat status { };
    if (::fstat(file.get(), &status) != 0)
        ::stat(path.c_str(), &status);
    file.reset();
    syncFolder(folder);
    return stampOf(status);
}

void overwriteOpenFile(const std::filesystem::path& path, int descriptor, std::span<const std::uint8_t> bytes,
    bool& changed, const std::function<long(int, const std::uint8_t*, std::size_t, std::int64_t)>& writeAt)
{
    changed = false;
    const auto& write = writeAt ? writeAt : writeWithPwrite;
    struct stat opened { };
    if (::fstat(descriptor, &opened) != 0)
        throw failure("write", path, errno);
    const std::int64_t oldSize = opened.st_size;
    const std::int64_t newSize = static_cast<std::int64_t>(bytes.size());
    std::size_t overwriteEnd = bytes.size();
    // The room first, as an in-place save does: running out half way would leave a mix.
    if (const Room room = makeRoom(descriptor, bytes, oldSize, write, overwriteEnd); room.error != 0) {
        // Only what lay beyond the old end was written: cut off, the file is as it was.
        if (room.tailWritten)
            changed = ::ftruncate(descriptor, static_cast<off_t>(oldSize)) != 0;
        throw failure("write", path, room.error);
    }
    std::size_t reached = 0;
    int code = writeRange(descriptor, bytes, 0, overwriteEnd, write, reached);
    changed = reached > 0;
    if (code != 0 && !changed && overwriteEnd < bytes.size())
        changed = ::ftruncate(descriptor, static_cast<off_t>(oldSize)) != 0;
    if (code == 0) {
        changed = true;
        if (::ftruncate(descriptor, static_cast<off_t>(newSize)) != 0 || ::fsync(descriptor) != 0)
            code = errno;
    }
    if (code != 0)
        throw failure("write", path, code);
}

FileStamp writeFileAtomically(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes, MissingFolders folders)
{
    WriteOptions options;
    options.folders = folders;
    return writeFileAtomically(path, bytes, options);
}

FileStamp writeFileAtomically(
    const std::filesystem::path& path, std::string_view text, MissingFolders folders)
{
    return writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), folders);
}

FileStamp writeFileAtomically(
    const std::filesystem::path& path, std::string_view text, const WriteOptions& options)
{
    return writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

} // namespace Platform
