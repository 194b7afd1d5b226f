#pragma once

#include "Quorvane/Core/Document/InvocationPayload.h"
#include "Quorvane/Core/Session/SessionStore.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace Quorvane {

// Whether a launch restores and saves the session: not ephemeral, and its content (if any) came
// from a file rather than from standard input or a JSON payload. Only such a launch serves
// forwarded opens, too.
bool takesPartInSession(const InvocationPayload& payload);

// The session file "Session.json" in the app's data folder, shared by every window of the user.
// Each store (one per process) is one owner: it writes its entries tagged with its own id and
// replaces only the entries it owns, so windows that share the file keep each other's tabs. An
// owner is alive while it holds the lock file "Windows/<id>.lock" beside the session; a load
// restores only the entries of owners that are not (and takes their locks, so no other window
// restores them too). Every read-change-write of the file happens under "Session.json.lock".
class QuorvaneSessionStore final : public SessionStore {
public:
    // ${XDG_DATA_HOME:-~/.local/share}/Quorvane by default; creates nothing.
    explicit QuorvaneSessionStore(std::filesystem::path folder = defaultFolder());
    ~QuorvaneSessionStore() override;

    static std::filesystem::path defaultFolder();

    std::filesystem::path sessionURL() const;
    // Where a session file that cannot be read is kept before it is replaced.
    std::filesystem::path backupURL() const;

    // The entries this window may restore: its own, and those of owners no longer running. A
    // damaged file is copied to backupURL() at once; when an unfinished write left a complete copy
    // beside it, that copy is read instead and takes the file's place.
    SessionFileReading load() const override;
    // Replaces this owner's entries with the file's and writes the file atomically (removes it
    // when no entry is left). A file that is not a session at all is first copied to backupURL();
    // when that copy fails the file is left alone.
    std::optional<QString> save(const QuorvaneSessionFile& file) override;
    // Removes this owner's entries.
    std::optional<QString> clear() override;

private:
    struct Owners;

    // The newest complete session that an unfinished write left beside the file (or, from older
    // versions, in the temporary folder): its path and bytes.
    std::optional<std::pair<std::filesystem::path, std::vector<std::uint8_t>>> completeCopy() const;
    // Copies the bytes to backupURL(); false when that failed.
    bool keepAside(std::span<const std::uint8_t> bytes) const;
    std::filesystem::path ownerLockURL(const QUuid& owner) const;
    // Temporary files of interrupted writes, and the lock files of owners that are gone; only
    // while the session lock is held, when no write of ours is under way.
    void removeLeftovers() const;

    std::filesystem::path folder_;
    std::unique_ptr<Owners> owners_;
};

} // namespace Quorvane
