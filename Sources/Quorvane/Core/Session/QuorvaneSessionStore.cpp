#include "Quorvane/Core/Session/QuorvaneSessionStore.h"

#include "Platform/FileLock.h"
#include "Platform/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Quorvane {

namespace {

enum class Presence { absent, present, unknown };

Presence presence(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return Presence::absent;
    return std::filesystem::status_known(status) ? Presence::present : Presence::unknown;
}

// Held by whoever reads, changes and writes the file: one of our own writes at a time, never long.
// Waits at most `patience`: a lock that cannot be had (another user's file, a read-only folder) or
// a holder that does not let go leaves the caller without it.
Platform::FileLock sessionLock(const std::filesystem::path& folder, std::chrono::milliseconds patience)
{
    const std::string path = (folder / "Session.json.lock").string();
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        Platform::FileLock lock = Platform::FileLock::tryTake(path);
        if (lock.state() != Platform::FileLock::State::heldElsewhere
            || std::chrono::steady_clock::now() >= deadline)
            return lock;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The owner of an entry written before entries had one.
const QUuid unowned {};

QString reasonOf(const std::exception& error)
{
    return QString::fromStdString(error.what());
}

// The session and its backup are only ever replaced whole: written in place they could be torn.
// Where no new file can take their place, the write fails and the last whole file stays.
void writeWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    Platform::WriteOptions options;
    options.inPlace = false;
    Platform::writeFileAtomically(path, bytes, options);
}

void writeWhole(const std::filesystem::path& path, std::string_view text)
{
    writeWhole(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool isTemporaryOf(const std::string& name, std::string_view stem)
{
    return name.size() == stem.size() + 6 && name.starts_with(stem)
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool isLeftoverTemporary(const std::string& name)
{
    // What an atomic write of "Session.json" or its backup names its temporary file.
    return isTemporaryOf(name, ".Session.json.") || isTemporaryOf(name, ".Session.json.bak.");
}

} // namespace

struct QuorvaneSessionStore::Owners {
    std::mutex mutex;
    const QUuid own = QUuid::createUuid();
    // The owners whose entries this store restored (and so replaces), with their locks where they
    // could be taken; this store's own lock once it wrote.
    std::set<QUuid> adopted;
    std::map<QUuid, Platform::FileLock> locks;

    bool replaces(const std::optional<QUuid>& owner) const
    {
        const QUuid id = owner.value_or(unowned);
        return id == own || adopted.contains(id);
    }
};

bool takesPartInSession(const InvocationPayload& payload)
{
    if (payload.ephemeralSession)
        return false;
    return payload.invocationSource == InvocationSource::defaultLaunch
        || payload.invocationSource == InvocationSource::file
        || payload.invocationSource == InvocationSource::inputFile;
}

QuorvaneSessionStore::QuorvaneSessionStore(std::filesystem::path folder)
    : folder_(std::move(folder))
    , owners_(std::make_unique<Owners>())
{
}

QuorvaneSessionStore::~QuorvaneSessionStore() = default;

std::filesystem::path QuorvaneSessionStore::defaultFolder()
{
    return Platform::dataDirectory("Quorvane");
}

bool QuorvaneSessionStore::keepAside(std::span<const std::uint8_t> bytes) const
{
    try {
        writeWhole(backupURL(), bytes);
        return true;
    } catch (const Platform::FileError&) {
        return false;
    }
}

std::filesystem::path QuorvaneSessionStore::sessionURL() const
{
    return folder_ / "Session.json";
}

std::filesystem::path QuorvaneSessionStore::backupURL() const
{
    return folder_ / "Session.json.bak";
}

std::filesystem::path QuorvaneSessionStore::ownerLockURL(const QUuid& owner) const
{
    return folder_ / "Windows" / (owner.toString(QUuid::WithoutBraces).toUpper().toStdString() + ".lock");
}

void QuorvaneSessionStore::removeLeftovers() const
{
    // Tidying only: whatever stands in its way is left for the next time.
    try {
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder_, error)) {
            if (isLeftoverTemporary(item.path().filename().string()))
                std::filesystem::remove(item.path(), error);
        }
        for (const auto& item : std::filesystem::directory_iterator(folder_ / "Windows", error)) {
            const QUuid owner = QUuid::fromString(QString::fromStdString(item.path().stem().string()));
            if (item.path().extension() != ".lock" || owner == owners_->own || owners_->locks.contains(owner))
                continue;
            // Taken, its window is gone: a load finds its entries (if any) as well without the file.
            if (Platform::FileLock::tryTake(item.path().string()).held())
                std::filesystem::remove(item.path(), error);
        }
    } catch (const std::filesystem::filesystem_error&) {
    }
}

std::optional<std::pair<std::filesystem::path, std::vector<std::uint8_t>>>
QuorvaneSessionStore::completeCopy() const
{
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> candidates;
    std::error_code noTemporaryFolder;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(noTemporaryFolder);
    for (const std::filesystem::path& folder : { folder_, temporary }) {
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            struct stat status { };
            // The temporary folder is everyone's: only this user's own files.
            if (!isTemporaryOf(item.path().filename().string(), ".Session.json.")
                || ::lstat(item.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)
                || status.st_uid != ::geteuid())
                continue;
            std::error_code ignored;
            candidates.emplace_back(std::filesystem::last_write_time(item.path(), ignored), item.path());
        }
    }
    std::sort(
        candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [time, path] : candidates) {
        try {
            std::vector<std::uint8_t> bytes = Platform::readFileBytes(path);
            const SessionFileReading reading = QuorvaneSessionFile::decodeJSON(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            if (reading.file && !reading.damaged)
                return std::pair(path, std::move(bytes));
        } catch (const Platform::FileError&) {
        }
    }
    return std::nullopt;
}

SessionFileReading QuorvaneSessionStore::load() const
{
    const std::filesystem::path path = sessionURL();
    if (presence(path) == Presence::absent)
        return {};
    const std::lock_guard guard(owners_->mutex);
    // Bounded: the window is being built.
    const Platform::FileLock lock = sessionLock(folder_, std::chrono::seconds(1));
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Platform::readFileBytes(path);
    } catch (const Platform::FileError&) {
        return { std::nullopt, true };
    }
    SessionFileReading reading = QuorvaneSessionFile::decodeJSON(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Kept now, as it was read, so that the window can say where it is before any save replaces it.
    if (reading.damaged)
        reading.keptAside = keepAside(bytes);
    // A write cut off part way through the file (as versions that wrote it in place could be) may
    // have left the whole of what it wrote beside it: that copy is the session, and is never
    // removed before it has taken the file's place.
    bool copyStays = false;
    if (reading.damaged) {
        if (auto copy = completeCopy()) {
            const bool kept = reading.keptAside;
            reading = QuorvaneSessionFile::decodeJSON(
                std::string_view(reinterpret_cast<const char*>(copy->second.data()), copy->second.size()));
            reading.keptAside = kept;
            reading.restoredFromCopy = true;
            std::error_code error;
            if (copy->first.parent_path() == folder_ && kept) {
                std::filesystem::rename(copy->first, path, error);
                copyStays = static_cast<bool>(error);
            } else if (kept) {
                try {
                    writeWhole(path, copy->second);
                    std::filesystem::remove(copy->first, error);
                } catch (const Platform::FileError&) {
                    copyStays = true;
                }
            } else {
                copyStays = true;
            }
        }
    }
    if (!reading.file)
        return reading;
    std::erase_if(reading.file->documents, [&](const QuorvaneSessionDocument& document) {
        const QUuid owner = document.ownerID.value_or(unowned);
        if (owner == owners_->own || owners_->adopted.contains(owner))
            return false;
        std::error_code ignored;
        std::filesystem::create_directories(folder_ / "Windows", ignored);
        Platform::FileLock ownerLock = Platform::FileLock::tryTake(ownerLockURL(owner).string());
        // Another running window's tabs stay with it.
        if (ownerLock.state() == Platform::FileLock::State::heldElsewhere)
            return true;
        // Where no lock can be had, restoring is all that is left, as before windows shared the file.
        owners_->adopted.insert(owner);
        if (ownerLock.held())
            owners_->locks.emplace(owner, std::move(ownerLock));
        return false;
    });
    if (lock.held() && !copyStays)
        removeLeftovers();
    return reading;
}

std::optional<QString> QuorvaneSessionStore::save(const QuorvaneSessionFile& given)
{
    const std::lock_guard guard(owners_->mutex);
    const std::filesystem::path path = sessionURL();
    {
        std::error_code error;
        std::filesystem::create_directories(folder_ / "Windows", error);
        if (error)
            return u"could not create "_s + QString::fromStdString((folder_ / "Windows").string()) + u": "_s
                + QString::fromStdString(error.message());
    }
    // This window's entries are alive from its first write on.
    if (!owners_->locks.contains(owners_->own)) {
        if (Platform::FileLock own = Platform::FileLock::tryTake(ownerLockURL(owners_->own).string());
            own.held())
            owners_->locks.emplace(owners_->own, std::move(own));
    }
    const Platform::FileLock lock = sessionLock(folder_, std::chrono::seconds(5));
    if (lock.state() == Platform::FileLock::State::heldElsewhere)
        return u"another Quorvane window kept the session locked"_s;
    std::vector<std::uint8_t> current;
    if (presence(path) != Presence::absent) {
        try {
            current = Platform::readFileBytes(path);
        } catch (const Platform::FileError& error) {
            return reasonOf(error);
        }
    }
    QuorvaneSessionFile file = given;
    for (QuorvaneSessionDocument& document : file.documents)
        document.ownerID = owners_->own;
    const auto replaced = [&](const std::optional<QUuid>& owner) { return owners_->replaces(owner); };
    std::size_t count = 0;
    const std::string_view currentText(reinterpret_cast<const char*>(current.data()), current.size());
    try {
        std::optional<std::string> merged = file.mergedJSON(currentText, replaced, count);
        if (!merged) {
            // Not a session at all: kept aside whole before it is replaced.
            if (!keepAside(current))
                return u"Session.json could not be read, and could not be kept as Session.json.bak"_s;
            merged = file.mergedJSON({}, replaced, count);
        }
        if (count == 0) {
            std::error_code error;
            if (!std::filesystem::remove(path, error) && error)
                return u"could not remove "_s + QString::fromStdString(path.string()) + u": "_s
                    + QString::fromStdString(error.message());
        } else {
            writeWhole(path, *merged);
        }
    } catch (const std::exception& error) {
        // The previous file, if any, stays whole: the write replaces it atomically.
        return reasonOf(error);
    }
    if (lock.held())
        removeLeftovers();
    return std::nullopt;
}

std::optional<QString> QuorvaneSessionStore::clear()
{
    return save({});
}

} // namespace Quorvane
