#include "Quorvane/Core/Document/SaveJournal.h"

#include "Platform/FileDescriptor.h"
#include "Platform/FileLock.h"

#include <QUuid>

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

// A record is the three paths, each ended by a NUL: a path may hold any other byte.
constexpr std::string_view recordExtension = ".saving";

std::filesystem::path lockOf(const std::filesystem::path& record)
{
    return std::filesystem::path(record).replace_extension(".lock");
}

std::optional<Platform::InPlaceWrite> readRecord(const std::filesystem::path& record)
{
    std::string text;
    try {
        text = Platform::readFileText(record);
    } catch (const Platform::FileError&) {
        return std::nullopt;
    }
    std::array<std::filesystem::path, 3> paths;
    std::size_t start = 0;
    for (std::filesystem::path& path : paths) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string::npos || end == start)
            return std::nullopt;
        path = text.substr(start, end - start);
        start = end + 1;
    }
    if (start != text.size())
        return std::nullopt;
    return Platform::InPlaceWrite { paths[0], paths[1], paths[2] };
}

// Whether the two files hold the same bytes; false when either cannot be read.
bool sameContent(const std::filesystem::path& a, const std::filesystem::path& b)
{
    const Platform::FileDescriptor first(::open(a.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const Platform::FileDescriptor second(::open(b.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat one { };
    struct stat other { };
    if (first.get() < 0 || second.get() < 0 || ::fstat(first.get(), &one) != 0
        || ::fstat(second.get(), &other) != 0 || !S_ISREG(one.st_mode) || !S_ISREG(other.st_mode)
        || one.st_size != other.st_size)
        return false;
    std::vector<char> left(1 << 20);
    std::vector<char> right(1 << 20);
    for (off_t offset = 0; offset < one.st_size;) {
        const ssize_t count = ::pread(first.get(), left.data(), left.size(), offset);
        if (count <= 0
            || ::pread(second.get(), right.data(), static_cast<std::size_t>(count), offset) != count
            || !std::equal(left.begin(), left.begin() + count, right.begin()))
            return false;
        offset += count;
    }
    return true;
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
        const std::string text
            = write.file.string() + '\0' + write.newContent.string() + '\0' + write.original.string() + '\0';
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
        if (item.path().extension() != recordExtension)
            continue;
        // A save still under way, in this process or another.
        if (Platform::FileLock::tryTake(lockOf(item.path()).string()).state()
            == Platform::FileLock::State::heldElsewhere)
            continue;
        const std::optional<Platform::InPlaceWrite> write = readRecord(item.path());
        if (!write)
            continue;
        Interrupted save { item.path(), *write, Interrupted::State::torn };
        if (sameContent(write->file, write->newContent))
            save.state = Interrupted::State::completed;
        else if (sameContent(write->file, write->original))
            save.state = Interrupted::State::untouched;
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

void SaveJournal::dismiss(const Interrupted& save, bool copies)
{
    std::error_code ignored;
    std::filesystem::remove(save.record, ignored);
    std::filesystem::remove(lockOf(save.record), ignored);
    if (copies) {
        std::filesystem::remove(save.write.newContent, ignored);
        std::filesystem::remove(save.write.original, ignored);
    }
}

} // namespace Quorvane
