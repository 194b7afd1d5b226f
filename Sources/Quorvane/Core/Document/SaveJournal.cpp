#include "Quorvane/Core/Document/SaveJournal.h"

#include "Platform/FileDescriptor.h"
#include "Platform/FileLock.h"

#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

constexpr std::string_view recordExtension = ".saving";
// A record whose file was saved again since: told about, never written from.
constexpr std::string_view retiredExtension = ".retired";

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
    save.newCopyDamaged = save.originalDamaged = save.newCopyMissing = save.originalMissing = false;
    const auto changed = [&](Change change) {
        save.change = change;
        return Platform::FileDescriptor();
    };
    if (save.version == 0)
        return changed(Change::damagedRecord);
    if (save.version >= 3 && !save.originalCheck)
        return changed(Change::notBegun);
    if (save.record.extension() == retiredExtension)
        return changed(Change::savedSince);
    if (save.laterSaveFound)
        return changed(Change::laterSave);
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
        if (error == ENOENT || error == ENOTDIR) {
            const std::filesystem::path folder = save.write.file.parent_path();
            return changed(!folder.empty() && !std::filesystem::is_directory(folder, linkError)
                    ? Change::folderMissing
                    : Change::missing);
        }
        save.reason = std::strerror(error);
        return changed(Change::unreadable);
    }
    struct stat before { };
    if (::fstat(file.get(), &before) != 0 || !S_ISREG(before.st_mode)
        || static_cast<std::uint64_t>(before.st_dev) != save.identity->device
        || static_cast<std::uint64_t>(before.st_ino) != save.identity->inode)
        return changed(Change::replaced);
    // The same file, reached another way (a folder on the way put back as a link): nothing is
    // written through a path that changed.
    if (std::filesystem::path now = resolved(save.write.file); now != save.identity->resolved) {
        save.linkTarget = std::move(now);
        return changed(Change::reachedOtherWay);
    }
    if (save.version < 3)
        return changed(Change::unchecked);
    const auto copyFound = [](const std::filesystem::path& path, const CopyCheck& check, bool& missing) {
        std::error_code error;
        missing = !std::filesystem::exists(std::filesystem::symlink_status(path, error));
        return !missing && checkOf(path) == check;
    };
    save.newCopyDamaged
        = !copyFound(save.write.newContent, *save.newCheck, save.newCopyMissing) && !save.newCopyMissing;
    save.originalDamaged
        = !copyFound(save.write.original, *save.originalCheck, save.originalMissing) && !save.originalMissing;
    // Both copies as the save made them: each byte of the file is told apart as new or old.
    // Otherwise only the digests tell, and only of a file that holds one of them whole.
    Content content = Content::other;
    if (!save.newCopyDamaged && !save.originalDamaged && !save.newCopyMissing && !save.originalMissing)
        content = compare(file.get(), before, save.write);
    else if (const std::optional<CopyCheck> holds = checkOf(file.get()); holds == save.newCheck)
        content = Content::newWhole;
    else if (holds == save.originalCheck)
        content = Content::oldWhole;
    // Written by someone else while it was compared: not what was compared.
    struct stat after { };
    if (content == Content::copyMissing)
        return changed(Change::copyMissing);
    if (::fstat(file.get(), &after) != 0 || !sameStatus(before, after))
        return changed(Change::rewritten);
    if (content == Content::other) {
        if (save.newCopyDamaged || save.originalDamaged)
            return changed(Change::copyDamaged);
        if (save.newCopyMissing || save.originalMissing)
            return changed(Change::copyMissing);
        return changed(Change::rewritten);
    }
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

Platform::WriteOptions SaveJournal::writeOptions(
    Platform::WriteOptions options, std::span<const std::uint8_t> content) const
{
    struct Held {
        std::filesystem::path path;
        Platform::FileLock lock;
        SaveRecord record;
    };
    // The record of the write under way, held by the three calls.
    auto current
        = std::shared_ptr<std::optional<Held>>(new std::optional<Held>(), [](std::optional<Held>* held) {
              // A write that ended without writing in place (the file replaced whole, or nothing
              // written) leaves no record of it.
              if (*held && !(*held)->record.original) {
                  std::error_code ignored;
                  std::filesystem::remove((*held)->path, ignored);
                  std::filesystem::remove(lockOf((*held)->path), ignored);
              }
              delete held;
          });
    const std::filesystem::path folder = folder_;
    {
        // Made now: the copy of the file as it was comes after the record, in this folder.
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    options.originalCopyFolders.insert(options.originalCopyFolders.begin(), folder);
    // Written whole each time it names more: a crash leaves the last one.
    const auto keep = [folder, current, content](
                          const Platform::InPlaceWrite& write, std::optional<CopyCheck> original) {
        const auto refused = [&](const std::string& reason) {
            std::error_code ignored;
            if (*current) {
                std::filesystem::remove((*current)->path, ignored);
                std::filesystem::remove(lockOf((*current)->path), ignored);
                current->reset();
            }
            return Platform::FileError("could not record the save of " + write.file.string() + ": " + reason,
                "the file was left as it was: its save could not be recorded in " + folder.string()
                    + (reason.empty() ? std::string() : ": " + reason));
        };
        if (!*current) {
            const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            Held held { folder / (id + std::string(recordExtension)), {}, {} };
            // Held until the record goes: a launch meanwhile sees a save under way, not one cut off.
            held.lock = Platform::FileLock::tryTake(lockOf(held.path).string());
            if (!held.lock.held())
                throw refused({});
            held.record.newContent = checkOf(content);
            *current = std::move(held);
        }
        SaveRecord& record = (*current)->record;
        record.write = write;
        record.original = std::move(original);
        // Which file is written, as the write opened it: a later launch writes into nothing else.
        std::filesystem::path way = resolved(write.file);
        if (way.empty())
            way = write.file.lexically_normal();
        record.identity = SavedFileIdentity { write.device, write.inode, way };
        Platform::WriteOptions whole;
        whole.folders = Platform::MissingFolders::fail;
        whole.inPlace = false;
        try {
            Platform::writeFileAtomically((*current)->path, saveRecordText(record), whole);
        } catch (const Platform::FileError& error) {
            throw refused(error.reason());
        }
    };
    options.inPlacePrepares = [keep](const Platform::InPlaceWrite& write) { keep(write, std::nullopt); };
    options.inPlaceBegins = [keep](const Platform::InPlaceWrite& write) {
        // The copy of the file as it was is whole and synced: what it holds is read back once.
        std::optional<CopyCheck> original = checkOf(write.original);
        if (!original)
            throw Platform::FileError("could not read back " + write.original.string(),
                "the file was left as it was: the copy of it could not be read back");
        keep(write, std::move(original));
    };
    options.inPlaceEnded = [current](const Platform::InPlaceWrite& write) {
        if (!*current)
            return;
        // The copies before the record: a crash between leaves a record of a whole file, not
        // copies that nothing names.
        std::error_code ignored;
        std::filesystem::remove(write.newContent, ignored);
        std::filesystem::remove(write.original, ignored);
        std::filesystem::remove((*current)->path, ignored);
        std::filesystem::remove(lockOf((*current)->path), ignored);
        current->reset();
    };
    return options;
}

namespace {

bool sameFile(const Interrupted& a, const Interrupted& b)
{
    if (a.identity && b.identity)
        return (a.identity->device == b.identity->device && a.identity->inode == b.identity->inode)
            || a.identity->resolved == b.identity->resolved;
    return !a.write.file.empty() && a.write.file == b.write.file;
}

} // namespace

std::vector<SaveJournal::Interrupted> SaveJournal::interrupted() const
{
    struct Found {
        std::filesystem::file_time_type time;
        Interrupted save;
        bool held = false;
    };
    std::vector<Found> found;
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
        // One held elsewhere still counts as a later save of its file.
        Platform::FileLock claim = Platform::FileLock::tryTakeExisting(item.path().string());
        const ReadRecord read = readSaveRecord(item.path());
        Interrupted save;
        save.record = item.path();
        if (read.record) {
            save.version = read.record->version;
            save.write = read.record->write;
            save.identity = read.record->identity;
            save.newCheck = read.record->newContent;
            save.originalCheck = read.record->original;
        } else {
            // Told about once, with what it still names, and then let go of.
            save.version = 0;
            save.write = read.named;
        }
        const bool held = claim.held();
        save.claim = std::move(claim);
        std::error_code ignored;
        found.push_back({ std::filesystem::last_write_time(item.path(), ignored), std::move(save), held });
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.time != b.time ? a.time > b.time : a.save.record < b.save.record;
    });
    std::vector<Interrupted> saves;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i].held)
            continue;
        Interrupted& save = found[i].save;
        // A later save of the file that began writing it: the one to offer. One cut off before it
        // wrote anything left the file as this one did.
        save.laterSaveFound = save.version > 0
            && std::any_of(
                found.begin(), found.begin() + static_cast<std::ptrdiff_t>(i), [&](const Found& later) {
                    return later.save.version > 0 && !(later.save.version >= 3 && !later.save.originalCheck)
                        && sameFile(later.save, save);
                });
        examine(save);
        saves.push_back(std::move(save));
    }
    return saves;
}

void SaveJournal::examine(Interrupted& save)
{
    look(save, O_RDONLY);
}

bool SaveJournal::restore(Interrupted& save)
{
    std::error_code error;
    save.restoreChangedFile = false;
    // Retired by a save while it was asked about: renamed away from under its holder.
    if (save.record.extension() == recordExtension && !std::filesystem::exists(save.record, error)) {
        save.record = withExtension(save.record, retiredExtension);
        examine(save);
        return false;
    }
    const Platform::FileDescriptor file = look(save, O_RDWR);
    if (file.get() < 0 || !save.restorable())
        return false;
    if (save.state != Interrupted::State::completed) {
        const std::vector<std::uint8_t> bytes = Platform::readFileBytes(save.write.newContent);
        // Changed since it was checked: what is written is what was checked.
        if (checkOf(bytes) != save.newCheck) {
            save.newCopyDamaged = true;
            return false;
        }
        // The record stays while the file is written: what a crash now leaves is still a mix of
        // the old content and the new, as it says.
        try {
            Platform::overwriteOpenFile(save.write.file, file.get(), bytes, save.restoreChangedFile);
        } catch (const Platform::FileError&) {
            if (save.restoreChangedFile)
                save.state = Interrupted::State::torn;
            throw;
        }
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
        if (!save.write.newContent.empty())
            std::filesystem::remove(save.write.newContent, ignored);
        if (!save.write.original.empty())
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
        const std::optional<SaveRecord> record = readSaveRecord(item.path()).record;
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
