#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// A file that could not be read or written; what() names the file and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    FileError(const std::string& what, std::string reason) : std::runtime_error(what), reason_(std::move(reason)) {}

    // The reason alone ("Permission denied"), for a caller that names the file its own way.
    std::string reason() const { return reason_.empty() ? what() : reason_; }

private:
    std::string reason_;
};

// ${XDG_DATA_HOME:-~/.local/share}/<appName>; not created here.
std::filesystem::path dataDirectory(std::string_view appName);
// ${XDG_CONFIG_HOME:-~/.config}
std::filesystem::path configDirectory();

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);
std::string readFileText(const std::filesystem::path& path);

// What an atomic write does when the folder it writes into is missing.
enum class MissingFolders { create, fail };

// The one road for writing a whole file: writes to a temporary file beside `path`, flushes it to
// disk, renames it over `path` and flushes the folder, so after a crash or power loss readers see
// the old or the new content, never a mix or nothing. A symbolic link is written through to its
// target; an existing file keeps its permissions and must be writable. On failure the old file is
// left as it was and the temporary file is removed.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                         MissingFolders folders = MissingFolders::create);
void writeFileAtomically(const std::filesystem::path& path, std::string_view text,
                         MissingFolders folders = MissingFolders::create);

} // namespace Platform
