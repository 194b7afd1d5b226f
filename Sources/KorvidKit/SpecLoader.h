#pragma once

#include "KorvidKit/FormatSpec.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The registry of format specs: the built-in ones, spec files, and detection by signature.
namespace KorvidKit::SpecLoader {

struct LoadedSpec {
    std::string name; // the spec's "format"
    FormatSpec spec;

    bool operator==(const LoadedSpec&) const = default;
};

// Decodes spec texts in order, leaving out silently any that does not decode.
std::vector<LoadedSpec> decodeAll(std::span<const std::string_view> texts);

// The built-in specs in trial order (decoded once; callers get copies).
std::vector<LoadedSpec> bundled();
// The same keyed by name; a later spec of the same name replaces an earlier one.
std::map<std::string, FormatSpec> bundledMap();

// Reads and decodes a spec file. Throws Platform::FileError or the decoding ParseError.
FormatSpec load(const std::filesystem::path& path);

// A path ending in ".json" is loaded even when no such file exists; else an existing file or
// folder of that name is loaded; else the built-in spec of exactly that name; else a ParseError.
FormatSpec resolve(std::string_view identifier);
FormatSpec resolve(std::string_view identifier, std::span<const LoadedSpec> builtins);

// The first candidate (the built-in specs when none are given) whose signature test matches the
// input after that candidate's own envelope; a spec without a test is passed over.
std::optional<FormatSpec> detect(std::span<const std::uint8_t> data);
std::optional<FormatSpec> detect(std::span<const std::uint8_t> data, std::span<const LoadedSpec> candidates);

// One signature test against bytes (already unwrapped).
bool matches(const Detect& test, std::span<const std::uint8_t> bytes);

} // namespace KorvidKit::SpecLoader
