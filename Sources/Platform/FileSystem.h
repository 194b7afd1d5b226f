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
};

// ${XDG_DATA_HOME:-~/.local/share}/<appName>; not created here.
std::filesystem::path dataDirectory(std::string_view appName);
// ${XDG_CONFIG_HOME:-~/.config}
std::filesystem::path configDirectory();

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);
std::string readFileText(const std::filesystem::path& path);

// Writes to a temporary file beside `path`, flushes it to disk and renames it over `path`,
// so readers see the old or the new content, never a mix. Creates missing parent folders.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& path, std::string_view text);

} // namespace Platform
