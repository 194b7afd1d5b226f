/*
 * Turns a save record into NUL-ended text and back, and measures copies so that they can be
 * compared with what a record says. saveRecordText writes the fields in the order in which
 * readSaveRecord looks them up by index, so the two must change together. Reading also takes two
 * older layouts, told apart by the first field and the field count. The checkOf forms give equal
 * results for equal bytes, whether these come from a descriptor, a path or memory.
 */
#include "Quorvane/Core/Document/SaveRecord.h"

#include "Platform/FileDescriptor.h"

#include <QCryptographicHash>

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace Quorvane {

namespace {

constexpr std::string_view secondMark = "quorvane-save-record 2";
constexpr std::string_view mark = "quorvane-save-record 3";

// The whole text must be decimal digits that fit 64 bits: "12x", "-1", an empty field and an
// overflow all give nothing.
std::optional<std::uint64_t> number(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<CopyCheck> check(const std::string& size, const std::string& digest)
{
    const std::optional<std::uint64_t> bytes = number(size);
    const QByteArray sha256 = QByteArray::fromHex(QByteArray::fromStdString(digest));
    // fromHex skips characters that are not hex digits, so the text's own length counts too: 64
    // digits with a space among them still decode to 32 bytes, but are refused at length 65.
    if (!bytes || sha256.size() != 32 || digest.size() != 64)
        return std::nullopt;
    return CopyCheck { *bytes, sha256 };
}

} // namespace

ReadRecord readSaveRecord(const std::filesystem::path& path)
{
    ReadRecord read;
    std::string text;
    try {
        text = Platform::readFileText(path);
    } catch (const Platform::FileError&) {
        return read;
    }
    // Only fields ended by their NUL count: a record cut off names no half path.
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\0', start);
        if (end == std::string::npos)
            break;
        fields.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Text that ends in a NUL can still lack whole fields, so the field counts are checked below
    // as well.
    const bool whole = !text.empty() && text.back() == '\0';
    const auto field = [&](std::size_t at) { return at < fields.size() ? fields[at] : std::string(); };
    // The first version has no mark, so its paths start at index 0 instead of 1.
    const std::size_t first = !fields.empty() && fields[0].starts_with("quorvane-save-record ") ? 1 : 0;
    // Filled before the checks, so that each early return below still hands over the paths that
    // were read.
    read.named = { field(first), field(first + 1), field(first + 2) };
    if (!whole)
        return read;
    if (first == 0 && fields.size() == 3 && !fields[0].empty() && !fields[1].empty() && !fields[2].empty()) {
        read.record = SaveRecord { 1, read.named, std::nullopt, std::nullopt, std::nullopt };
        return read;
    }
    const bool second = fields.size() == 7 && fields[0] == secondMark;
    const bool third = fields.size() == 11 && fields[0] == mark;
    if (!second && !third)
        return read;
    const std::optional<std::uint64_t> device = number(fields[4]);
    const std::optional<std::uint64_t> inode = number(fields[5]);
    // The second version must name the original; the third may leave that path empty, but only as
    // long as no size or digest is given for it.
    if (!device || !inode || fields[1].empty() || fields[2].empty() || (second && fields[3].empty()))
        return read;
    SaveRecord record { second ? 2 : 3, { fields[1], fields[2], fields[3], *device, *inode },
        SavedFileIdentity { *device, *inode, fields[6] }, std::nullopt, std::nullopt };
    if (third) {
        record.newContent = check(fields[7], fields[8]);
        if (!record.newContent)
            return read;
        // Both empty while the copy of the file as it was is made.
        if (!fields[9].empty() || !fields[10].empty()) {
            record.original = check(fields[9], fields[10]);
            if (!record.original || fields[3].empty())
                return read;
        }
    }
    read.record = std::move(record);
    return read;
}

std::string saveRecordText(const SaveRecord& record)
{
    const Platform::InPlaceWrite& write = record.write;
    const SavedFileIdentity identity = record.identity.value_or(SavedFileIdentity {});
    const CopyCheck fresh = record.newContent.value_or(CopyCheck {});
    // The current mark is written whatever record.version says. A missing newContent becomes size
    // 0 with an empty digest, which check refuses on reading.
    std::string text = std::string(mark) + '\0';
    for (const std::string& field : { write.file.string(), write.newContent.string(), write.original.string(),
             std::to_string(write.device), std::to_string(write.inode), identity.resolved.string(),
             std::to_string(fresh.size), fresh.sha256.toHex().toStdString(),
             record.original ? std::to_string(record.original->size) : std::string(),
             record.original ? record.original->sha256.toHex().toStdString() : std::string() })
        text += field + '\0';
    return text;
}

std::optional<CopyCheck> checkOf(int descriptor)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(std::size_t { 1 } << 20);
    std::uint64_t size = 0;
    // pread takes its own offset, so the hash starts at byte 0 wherever the descriptor stands, and
    // that position is not moved.
    for (off_t offset = 0;;) {
        const ssize_t count = ::pread(descriptor, buffer.data(), buffer.size(), offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), count));
        size += static_cast<std::uint64_t>(count);
        offset += count;
    }
    return CopyCheck { size, hash.result() };
}

Platform::FileDescriptor openCopy(const std::filesystem::path& path, struct stat& status)
{
    // O_NONBLOCK keeps the open from waiting for a writer on a FIFO. fstat asks the opened
    // descriptor, not the path, so the file checked is the one read later.
    Platform::FileDescriptor copy(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (copy.get() >= 0 && (::fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode)))
        copy.reset();
    return copy;
}

std::optional<CopyCheck> checkOf(const std::filesystem::path& path)
{
    struct stat status { };
    const Platform::FileDescriptor file = openCopy(path, status);
    if (file.get() < 0)
        return std::nullopt;
    return checkOf(file.get());
}

// An empty span gives size 0 and the digest of no bytes, the same as an empty file.
CopyCheck checkOf(std::span<const std::uint8_t> bytes)
{
    return { bytes.size(),
        QCryptographicHash::hash(
            QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), QCryptographicHash::Sha256) };
}

} // namespace Quorvane
