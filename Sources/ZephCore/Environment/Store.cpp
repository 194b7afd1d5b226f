#include "ZephCore/Environment/Store.h"

#include "Platform/FileDescriptor.h"
#include "Platform/FileSystem.h"
#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"
#include "ZephCore/Environment/ZephFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZephCore {

namespace {

// A whole double inside the signed 64-bit range reads as an int, as 3.0 and 3e2 do.
std::optional<std::int64_t> wholeInteger(double value)
{
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= -limit && value < limit && std::trunc(value) == value)
        return static_cast<std::int64_t>(value);
    return std::nullopt;
}

std::optional<Store::Value> decodeValue(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return json.get<std::int64_t>();
    case nlohmann::json::value_t::number_unsigned: {
        const std::uint64_t value = json.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(value);
        return static_cast<double>(value);
    }
    case nlohmann::json::value_t::number_float: {
        const double value = json.get<double>();
        if (const std::optional<std::int64_t> whole = wholeInteger(value))
            return *whole;
        return value;
    }
    case nlohmann::json::value_t::string:
        return json.get<std::string>();
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Store> decodeStore(std::string_view json)
{
    nlohmann::json document;
    try {
        document = Platform::readJson(json);
    } catch (const Platform::JsonReadError&) {
        return std::nullopt;
    }
    if (!document.is_object())
        return std::nullopt;
    const auto values = document.find("values");
    if (values == document.end() || !values->is_object())
        return std::nullopt;
    Store store;
    for (const auto& [name, member] : values->items()) {
        std::optional<Store::Value> value = decodeValue(member);
        if (!value)
            return std::nullopt;
        store.values.emplace(name, std::move(*value));
    }
    return store;
}

std::string encodeStore(const Store& store)
{
    Platform::JsonWriter writer({ .pretty = true });
    writer.beginObject();
    writer.key("values");
    writer.beginObject();
    for (const auto& [name, value] : store.values) {
        writer.key(name);
        std::visit(
            [&](const auto& payload) {
                using Payload = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<Payload, bool>)
                    writer.boolean(payload);
                else if constexpr (std::is_same_v<Payload, std::int64_t>)
                    writer.integer(payload);
                else if constexpr (std::is_same_v<Payload, double>)
                    writer.number(payload);
                else if constexpr (std::is_same_v<Payload, std::string>)
                    writer.string(payload);
                else
                    writer.string(iso8601Text(payload));
            },
            value);
    }
    writer.endObject();
    writer.endObject();
    return writer.take();
}

std::filesystem::path getAppSupportDir(std::string_view appName)
{
    const std::filesystem::path folder = Platform::dataDirectory(appName);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Readers take the file's lock shared and writers exclusive, on the file itself rather than its
// name: a write in place (a file with other hard links) then looks as whole to readers as a
// rename does, and a writer never takes for damaged a file that another one is writing.
Store loadStore(const std::filesystem::path& file)
{
    std::optional<ZephFile> current = ZephFile::open(file);
    if (!current)
        return {};
    current->lock(ZephFile::Lock::shared);
    return decodeStore(current->read()).value_or(Store {});
}

Store readStore(const std::filesystem::path& file)
{
    try {
        return loadStore(file);
    } catch (const Platform::FileError&) {
        return {};
    }
}

namespace {

// Makes the new names survive a crash; a folder that cannot be synced leaves them as they are.
void syncFolder(const std::filesystem::path& folder)
{
    const Platform::FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() >= 0)
        ::fsync(descriptor.get());
}

// Keeps `bytes` under the first free name of <file>.bak, <file>.bak.1, <file>.bak.2…: the name is
// claimed with an exclusive create, then the whole copy is renamed over the claim, so an earlier
// backup is never replaced and a backup is never seen half written.
void keepBackup(const std::filesystem::path& file, std::string_view bytes, mode_t permissions)
{
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const auto failed = [&](const std::string& reason) {
        return Platform::FileError("could not keep a copy of " + file.string() + ": " + reason, reason);
    };
    std::string temporary = (folder / ("." + file.filename().string() + ".bak.XXXXXX")).string();
    Platform::FileDescriptor copy(::mkstemp(temporary.data()));
    if (copy.get() < 0)
        throw failed(std::strerror(errno));
    const auto discard = [&](int error) {
        ::unlink(temporary.c_str());
        return failed(std::strerror(error));
    };
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t count = ::write(copy.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw discard(errno);
        written += static_cast<std::size_t>(count);
    }
    ::fchmod(copy.get(), permissions);
    if (::fsync(copy.get()) != 0)
        throw discard(errno);
    if (::close(copy.release()) != 0)
        throw discard(errno);

    constexpr int mostBackups = 10'000;
    for (int number = 0; number < mostBackups; ++number) {
        std::filesystem::path backup = file;
        backup += number == 0 ? std::string(".bak") : ".bak." + std::to_string(number);
        const Platform::FileDescriptor claim(
            ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (claim.get() < 0) {
            if (errno == EEXIST)
                continue;
            throw discard(errno);
        }
        if (::rename(temporary.c_str(), backup.c_str()) != 0) {
            const int error = errno;
            ::unlink(backup.c_str());
            throw discard(error);
        }
        syncFolder(folder);
        return;
    }
    ::unlink(temporary.c_str());
    throw failed("all " + std::to_string(mostBackups) + " backup names are taken");
}

} // namespace

void saveJSON(const Store& store, const std::filesystem::path& file)
{
    const std::string text = encodeStore(store);
    // A writer that waited while another replaced the file by renaming looks again at what the
    // name holds now; the bound only guards against a name that keeps changing.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::optional<ZephFile> current = ZephFile::open(file);
        if (!current) {
            Platform::writeFileAtomically(file, text);
            return;
        }
        current->lock(ZephFile::Lock::exclusive);
        if (!current->stillNamed())
            continue;
        const std::string old = current->read();
        if (!decodeStore(old))
            keepBackup(file, old, current->permissions() & 0666);
        Platform::writeFileAtomically(file, text);
        return;
    }
    throw Platform::FileError(
        "could not write " + file.string() + ": it keeps being replaced", "it keeps being replaced");
}

std::string iso8601Text(std::chrono::sys_seconds time)
{
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss<std::chrono::seconds> clock(time - day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()));
    return text;
}

} // namespace ZephCore
