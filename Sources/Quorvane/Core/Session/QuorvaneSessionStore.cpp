#include "Quorvane/Core/Session/QuorvaneSessionStore.h"

#include "Platform/FileSystem.h"

#include <system_error>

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

} // namespace

bool takesPartInSession(const InvocationPayload& payload)
{
    if (payload.ephemeralSession)
        return false;
    return payload.invocationSource == InvocationSource::defaultLaunch
        || payload.invocationSource == InvocationSource::file || payload.invocationSource == InvocationSource::inputFile;
}

QuorvaneSessionStore::QuorvaneSessionStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path QuorvaneSessionStore::defaultFolder()
{
    return Platform::dataDirectory("Quorvane");
}

bool QuorvaneSessionStore::keepingUnreadableFile() const
{
    const std::filesystem::path path = sessionURL();
    if (presence(path) == Presence::absent)
        return true;
    try {
        const std::vector<std::uint8_t> bytes = Platform::readFileBytes(path);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return !QuorvaneSessionFile::decodeJSON(text).damaged || keepAside(bytes);
    } catch (const Platform::FileError&) {
        return false;
    }
}

bool QuorvaneSessionStore::keepAside(std::span<const std::uint8_t> bytes) const
{
    try {
        Platform::writeFileAtomically(backupURL(), bytes);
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

SessionFileReading QuorvaneSessionStore::load() const
{
    const std::filesystem::path path = sessionURL();
    if (presence(path) == Presence::absent)
        return {};
    std::vector<std::uint8_t> bytes;
    try {
        bytes = Platform::readFileBytes(path);
    } catch (const Platform::FileError&) {
        return {std::nullopt, true};
    }
    SessionFileReading reading
        = QuorvaneSessionFile::decodeJSON(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Kept now, as it was read, so that the window can say where it is before any save replaces it.
    if (reading.damaged)
        reading.keptAside = keepAside(bytes);
    return reading;
}

void QuorvaneSessionStore::save(const QuorvaneSessionFile& file)
{
    if (!keepingUnreadableFile())
        return;
    try {
        Platform::writeFileAtomically(sessionURL(), file.encodeJSON());
    } catch (const std::exception&) {
        // The previous file, if any, stays whole: the write replaces it atomically.
    }
}

void QuorvaneSessionStore::clear()
{
    if (!keepingUnreadableFile())
        return;
    std::error_code ignored;
    std::filesystem::remove(sessionURL(), ignored);
}

} // namespace Quorvane
