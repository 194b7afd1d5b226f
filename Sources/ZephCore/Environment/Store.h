#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ZephCore {

// zeph's name/value file format, used for its settings and its window states.
struct Store {
    // Cases in decoding order: bool, int, double, string, date.
    using Value = std::variant<bool, std::int64_t, double, std::string, std::chrono::sys_seconds>;

    std::map<std::string, Value> values; // keyed by UTF-8 bytes, which is code-point order

    bool operator==(const Store&) const = default;
};

// The store in `json`; nothing when the text does not decode as one (one null, array or object
// value is enough).
std::optional<Store> decodeStore(std::string_view json);
// Pretty-printed, keys sorted, whole doubles as integers, dates as ISO 8601 in UTC.
// Throws Platform::JsonWriteError for a double that is infinite or not a number.
std::string encodeStore(const Store& store);

// ${XDG_DATA_HOME:-~/.local/share}/<appName>, created when missing; a failure to create it is
// ignored, so reads then find no file.
std::filesystem::path getAppSupportDir(std::string_view appName);

// The store kept in `file`; a missing, unreadable or undecodable file reads as an empty store.
// Neither waits on a FIFO or device under the name nor reads one without end.
Store readStore(const std::filesystem::path& file);
// The same, but a file that is there and cannot be read (not a regular file, too large, not
// permitted, locked by another program for long) throws Platform::FileError instead of reading as
// empty. A file that reads but does not decode still reads as an empty store.
Store loadStore(const std::filesystem::path& file);
// Replaces `file` atomically with `store`: readers never see a part of it, also when a file with
// other hard links is written in place. A file already there that reads but does not decode as a
// store is first copied to <file>.bak, or <file>.bak.1, .bak.2 and on when those are taken, so no
// earlier copy is replaced. Throws Platform::FileError or Platform::JsonWriteError and leaves the
// old file in place, also when the old file cannot be read (as loadStore).
void saveJSON(const Store& store, const std::filesystem::path& file);

// "2026-06-12T08:30:00Z"
std::string iso8601Text(std::chrono::sys_seconds time);

} // namespace ZephCore
