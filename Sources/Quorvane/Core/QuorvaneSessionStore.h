#pragma once

#include "Quorvane/Core/InvocationPayload.h"
#include "Quorvane/Core/QuorvaneSessionFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace Quorvane {

// Whether a launch restores and saves the session: not ephemeral, and its content (if any) came
// from a file rather than from standard input or a JSON payload. Only such a launch serves
// forwarded opens, too.
bool takesPartInSession(const InvocationPayload& payload);

// The session file "Session.json" in the app's data folder. Stateless; errors are dropped.
namespace QuorvaneSessionStore {

// ${XDG_DATA_HOME:-~/.local/share}/Quorvane/Session.json; creates nothing.
std::filesystem::path sessionURL();
// Where a session file that cannot be read is kept before it is replaced.
std::filesystem::path backupURL();

// The file as it stands: no file is neither a file nor damage.
SessionFileReading load();
// Replaces the file atomically. A file that cannot be read whole is first copied to backupURL();
// when that copy fails the file is left alone.
void save(const QuorvaneSessionFile& file);
// Removes the file, keeping an unreadable one as save() does.
void clear();

// Raw DEFLATE (no header, no checksum); none when the stream would not fit in the input's
// length plus 64 bytes. Empty input gives empty output.
std::optional<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> bytes);
// The inverse; none for anything but one whole raw DEFLATE stream that yields at least one byte.
// Output may grow to DEFLATE's largest ratio, so whatever compress() made comes back.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> bytes);

} // namespace QuorvaneSessionStore

} // namespace Quorvane
