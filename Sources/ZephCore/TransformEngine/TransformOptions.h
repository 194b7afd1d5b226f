#pragma once

#include <cstddef>
#include <cstdint>

namespace ZephCore {

// The largest result the pretty printers build: a file this size is the most the viewer opens, and
// nesting alone can make a 1 MiB JSON text pretty-print to gigabytes.
inline constexpr std::size_t defaultTransformOutputLimit = std::size_t { 256 } << 20;

// Handed to every transform call; the defaults are (2, 2, true).
struct TransformOptions {
    std::int64_t jsonIndent = 2; // spaces per level, read by json.beautify
    std::int64_t xmlIndent = 2; // carried unchanged, read by no built-in transform
    bool preserveTrailingNewline = true; // carried unchanged, read by no built-in transform
    // Bytes of UTF-8 the JSON and XML rewrites may write; past it they stop and throw.
    std::size_t outputLimit = defaultTransformOutputLimit;

    bool operator==(const TransformOptions&) const = default;
};

} // namespace ZephCore
