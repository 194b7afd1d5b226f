#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Session/SessionStore.h"

#include <cstdint>
#include <filesystem>
#include <span>

namespace Quorvane {

// Whether a launch restores and saves the session: not ephemeral, and its content (if any) came
// from a file rather than from standard input or a JSON payload. Only such a launch serves
// forwarded opens, too.
bool takesPartInSession(const InvocationPayload& payload);

// The session file "Session.json" in the app's data folder.
class QuorvaneSessionStore final : public SessionStore {
public:
    // ${XDG_DATA_HOME:-~/.local/share}/Quorvane by default; creates nothing.
    explicit QuorvaneSessionStore(std::filesystem::path folder = defaultFolder());

    static std::filesystem::path defaultFolder();

    std::filesystem::path sessionURL() const;
    // Where a session file that cannot be read is kept before it is replaced.
    std::filesystem::path backupURL() const;

    // The file as it stands: no file is neither a file nor damage. A damaged file is copied to
    // backupURL() at once.
    SessionFileReading load() const override;
    // Replaces the file atomically. A file that cannot be read whole is first copied to backupURL();
    // when that copy fails the file is left alone.
    void save(const QuorvaneSessionFile& file) override;
    // Removes the file, keeping an unreadable one as save() does.
    void clear() override;

private:
    // False when the file exists but can neither be read whole nor be kept aside.
    bool keepingUnreadableFile() const;
    // Copies the bytes to backupURL(); false when that failed.
    bool keepAside(std::span<const std::uint8_t> bytes) const;

    std::filesystem::path folder_;
};

} // namespace Quorvane
