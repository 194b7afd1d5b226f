#include "Quorvane/Core/Document/SaveJournal.h"

#include "Platform/FileDescriptor.h"
#include "Platform/FileLock.h"

#include <QUuid>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

// A record is its fields, each ended by a NUL: a path may hold any other byte. The first version
// held the three paths alone; this one starts with its mark and adds which file was written.
constexpr std::string_view recordExtension = ".saving";
// A record whose file was saved again since: told about, never written from.
constexpr std::string_view retiredExtension = ".retired";
constexpr std::string_view recordMark = "quorvane-save-record 2";

using Interrupted = SaveJournal::Interrupted;

std::filesystem::path withExtension(const std::filesystem::path& record, std::string_view extension)
{
    return std::filesystem::path(record).replace_extension(extension);
}

// Held by the writer while its save runs.
std::filesystem::path lockOf(const std::filesystem::path& record)
{
    return withExtension(record, ".lock");
}

struct Record {
    Platform::InPlaceWrite write;
    std::optional<Interrupted::Identity> identity;
};

std::optional<std::uint64_t> number(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<Record> readRecord(const std::filesystem::path& record)
{
    std::string text;
    try {
        text = Platform::readFileText(record);
    } catch (const Platform::FileError&) {
        return std::nullopt;
    }
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string::npos || end == start)
            return std::nullopt;
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() == 3)
        return Record { { fields[0], fields[1], fields[2] }, std::nullopt };
    if (fields.size() != 7 || fields[0] != recordMark)
        return std::nullopt;
    const std::optional<std::uint64_t> device = number(fields[4]);
    const std::optional<std::uint64_t> inode = number(fields[5]);
    if (!device || !inode)
        return std::nullopt;
    return Record { { fields[1], fields[2], fields[3], *device, *inode },
        Interrupted::Identity { *device, *inode, fields[6] } };
}

std::filesystem::path resolved(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path found = std::filesystem::canonical(path, error);
    return error ? std::filesystem::path() : found;
}

bool readAt(int descriptor, char* into, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t count = ::pread(descriptor, into, size, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        into += count;
        size -= static_cast<std::size_t>(count);
        offset += count;
    }
    return true;
}

Platform::FileDescriptor openCopy(const std::filesystem::path& path, struct stat& status)
{
    Platform::FileDescriptor copy(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (copy.get() >= 0 && (::fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode)))
        copy.reset();
    return copy;
}

// What the open file holds beside the save's two copies: the new content or the old whole, or
// what an in-place write (or its putting back) cut off leaves, each byte new or old, and a length
// from the one to the other. One pass over the three; linear in their size.
enum class Content { newWhole, oldWhole, mixed, other, copyMissing };

Content compare(int file, const struct stat& status, const Platform::InPlaceWrite& write)
{
    struct stat newStatus { };
    struct stat oldStatus { };
    const Platform::FileDescriptor newCopy = openCopy(write.newContent, newStatus);
    const Platform::FileDescriptor oldCopy = openCopy(write.original, oldStatus);
    if (newCopy.get() < 0 || oldCopy.get() < 0)
        return Content::copyMissing;
    const off_t size = status.st_size;
    const off_t newSize = newStatus.st_size;
    const off_t oldSize = oldStatus.st_size;
    if (size < std::min(newSize, oldSize) || size > std::max(newSize, oldSize))
        return Content::other;
    bool allNew = size == newSize;
    bool allOld = size == oldSize;
    constexpr std::size_t chunk = std::size_t { 1 } << 20;
    std::vector<char> bytes(chunk);
    std::vector<char> fresh(chunk);
    std::vector<char> old(chunk);
    for (off_t offset = 0; offset < size;) {
        const auto count = static_cast<std::size_t>(std::min<off_t>(size - offset, chunk));
        const auto freshCount
            = static_cast<std::size_t>(std::clamp<off_t>(newSize - offset, 0, static_cast<off_t>(count)));
        const auto oldCount
            = static_cast<std::size_t>(std::clamp<off_t>(oldSize - offset, 0, static_cast<off_t>(count)));
        if (!readAt(file, bytes.data(), count, offset)
            || !readAt(newCopy.get(), fresh.data(), freshCount, offset)
            || !readAt(oldCopy.get(), old.data(), oldCount, offset))
            return Content::other;
        for (std::size_t i = 0; i < count; ++i) {
            const bool isNew = i < freshCount && bytes[i] == fresh[i];
            const bool isOld = i < oldCount && bytes[i] == old[i];
            if (!isNew && !isOld)
                return Content::other;
            allNew = allNew && isNew;
            allOld = allOld && isOld;
        }
        offset += static_cast<off_t>(count);
    }
    return allNew ? Content::newWhole : allOld ? Content::oldWhole : Content::mixed;
}

bool sameStatus(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
        && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Opens the save's file with `access` and says what it holds; the descriptor only when it still
// is what the save left (the same file, reached the same way, old, new or a mix of the two).
Platform::FileDescriptor look(Interrupted& save, int access)
{
    using State = Interrupted::State;
    using Change = Interrupted::Change;
    save.state = State::changed;
    save.change = Change::none;
    save.linkTarget.clear();
    save.reason.clear();
    const auto changed = [&](Change change) {
        save.change = change;
        return Platform::FileDescriptor();
    };
    if (save.record.extension() == retiredExtension)
        return changed(Change::savedSince);
    if (!save.identity)
        return changed(Change::unrecorded);
    // The path as the save had it: a link put in the file's place is not followed.
    Platform::FileDescriptor file(
        ::open(save.write.file.c_str(), access | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        std::error_code linkError;
        if (std::filesystem::is_symlink(save.write.file, linkError)) {
            save.linkTarget = std::filesystem::read_symlink(save.write.file, linkError);
            return changed(Change::link);
        }
        if (error == ENOENT || error == ENOTDIR)
            return changed(Change::missing);
        save.reason = std::strerror(error);
        return changed(Change::unreadable);
    }
    struct stat before { };
    if (::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode)
        || static_cast<std::uint64_t>(before.st_dev) != save.identity->device
        || static_cast<std::uint64_t>(before.st_ino) != save.identity->inode
        || resolved(save.write.file) != save.identity->resolved)
        return changed(Change::replaced);
    const Content content = compare(file.get(), before, save.write);
    // Written by someone else while it was compared: not what was compared.
    struct stat after { };
    if (content == Content::copyMissing)
        return changed(Change::copyMissing);
    if (content == Content::other || ::fstat(file.get(), &after) != 0 || !sameStatus(before, after))
        return changed(Change::rewritten);
    save.state = content == Content::newWhole ? State::completed
        : content == Content::oldWhole        ? State::untouched
                                              : State::torn;
    return file;
}

} // namespace

SaveJournal::SaveJournal(std::filesystem::path folder)
    : folder_(std::move(folder))
{
}

std::filesystem::path SaveJournal::defaultFolder()
{
    return Platform::dataDirectory("Quorvane") / "Saving";
}

Platform::WriteOptions SaveJournal::writeOptions(Platform::WriteOptions options) const
{
    struct Record {
        std::filesystem::path path;
        Platform::FileLock lock;
    };
    // The record of the write under way, held by both calls.
    auto current = std::make_shared<std::optional<Record>>();
    const std::filesystem::path folder = folder_;
    {
        // Made now: the copy of the file as it was comes before the record.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    options.originalCopyFolders.insert(options.originalCopyFolders.begin(), folder);
    options.inPlaceBegins = [folder, current](const Platform::InPlaceWrite& write) {
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        Record record { folder / (id + std::string(recordExtension)), {} };
        const auto refused = [&](const std::string& reason) {
            std::error_code ignored;
            std::filesystem::remove(lockOf(record.path), ignored);
            return Platform::FileError("could not record the save of " + write.file.string() + ": " + reason,
                "the file was left as it was: its save could not be recorded in " + folder.string()
                    + (reason.empty() ? std::string() : ": " + reason));
        };
        // Held until the record goes: a launch meanwhile sees a save under way, not one cut off.
        record.lock = Platform::FileLock::tryTake(lockOf(record.path).string());
        if (!record.lock.held())
            throw refused({});
        // Which file is written, as the write opened it: a later launch writes into nothing else.
        std::filesystem::path way = resolved(write.file);
        if (way.empty())
            way = write.file.lexically_normal();
        std::string text = std::string(recordMark) + '\0';
        for (const std::string& field :
            { write.file.string(), write.newContent.string(), write.original.string(),
                std::to_string(write.device), std::to_string(write.inode), way.string() })
            text += field + '\0';
        Platform::WriteOptions whole;
        whole.folders = Platform::MissingFolders::fail;
        whole.inPlace = false;
        try {
            Platform::writeFileAtomically(record.path, text, whole);
        } catch (const Platform::FileError& error) {
            throw refused(error.reason());
        }
        *current = std::move(record);
    };
    options.inPlaceEnded = [current](const Platform::InPlaceWrite&) {
        if (!*current)
            return;
        std::error_code ignored;
        std::filesystem::remove((*current)->path, ignored);
        std::filesystem::remove(lockOf((*current)->path), ignored);
        current->reset();
    };
    return options;
}

std::vector<SaveJournal::Interrupted> SaveJournal::interrupted() const
{
    std::vector<std::pair<std::filesystem::file_time_type, Interrupted>> found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
        if (item.path().extension() != recordExtension && item.path().extension() != retiredExtension)
            continue;
        // Held by a save still under way, in this process or another (or by a launch that is
        // taking the record to ask about it). Taken, it shows that the writer is gone.
        const Platform::FileLock writer = Platform::FileLock::tryTakeExisting(lockOf(item.path()).string());
        if (writer.state() == Platform::FileLock::State::heldElsewhere)
            continue;
        // One question for one record: whoever holds the record asks about it, and no one else.
        Platform::FileLock claim = Platform::FileLock::tryTakeExisting(item.path().string());
        if (!claim.held())
            continue;
        std::optional<Record> record = readRecord(item.path());
        if (!record)
            continue;
        Interrupted save;
        save.record = item.path();
        save.write = record->write;
        save.identity = record->identity;
        save.claim = std::move(claim);
        examine(save);
        std::error_code ignored;
        found.emplace_back(std::filesystem::last_write_time(item.path(), ignored), std::move(save));
    }
    std::stable_sort(
        found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Interrupted> saves;
    for (auto& [time, save] : found)
        saves.push_back(std::move(save));
    return saves;
}

void SaveJournal::examine(Interrupted& save)
{
    look(save, O_RDONLY);
}

bool SaveJournal::restore(Interrupted& save)
{
    std::error_code error;
    // Retired by a save while it was asked about: renamed away from under its holder.
    if (save.record.extension() == recordExtension && !std::filesystem::exists(save.record, error)) {
        save.record = withExtension(save.record, retiredExtension);
        examine(save);
        return false;
    }
    const Platform::FileDescriptor file = look(save, O_RDWR);
    if (file.get() < 0)
        return false;
    if (save.state != Interrupted::State::completed) {
        const std::vector<std::uint8_t> bytes = Platform::readFileBytes(save.write.newContent);
        // The record stays while the file is written: what a crash now leaves is still a mix of
        // the old content and the new, as it says.
        Platform::overwriteOpenFile(save.write.file, file.get(), bytes);
        save.state = Interrupted::State::completed;
    }
    dismiss(save, true);
    return true;
}

void SaveJournal::dismiss(const Interrupted& save, bool copies)
{
    std::error_code ignored;
    // The record first: without it the copies are no question for a later launch.
    std::filesystem::remove(withExtension(save.record, recordExtension), ignored);
    std::filesystem::remove(withExtension(save.record, retiredExtension), ignored);
    std::filesystem::remove(lockOf(save.record), ignored);
    if (copies) {
        std::filesystem::remove(save.write.newContent, ignored);
        std::filesystem::remove(save.write.original, ignored);
    }
}

void SaveJournal::retireRecordsOf(const std::filesystem::path& path) const
{
    std::error_code error;
    std::filesystem::directory_iterator records(folder_, error);
    if (error)
        return;
    struct stat saved { };
    const bool known = ::stat(path.c_str(), &saved) == 0;
    const std::filesystem::path way = resolved(path);
    for (const auto& item : records) {
        if (item.path().extension() != recordExtension)
            continue;
        const std::optional<Record> record = readRecord(item.path());
        if (!record)
            continue;
        const bool same = record->identity
            ? (known && record->identity->device == static_cast<std::uint64_t>(saved.st_dev)
                  && record->identity->inode == static_cast<std::uint64_t>(saved.st_ino))
                || (!way.empty() && record->identity->resolved == way)
            : !way.empty() && resolved(record->write.file) == way;
        if (!same)
            continue;
        // A save under way in another process ends its own record.
        if (Platform::FileLock::tryTakeExisting(lockOf(item.path()).string()).state()
            == Platform::FileLock::State::heldElsewhere)
            continue;
        std::error_code ignored;
        std::filesystem::rename(item.path(), withExtension(item.path(), retiredExtension), ignored);
    }
}

} // namespace Quorvane
