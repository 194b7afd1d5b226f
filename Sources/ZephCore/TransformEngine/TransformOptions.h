#pragma once

#include <cstdint>

namespace ZephCore {

// Handed to every transform call; the defaults are (2, 2, true).
struct TransformOptions {
    std::int64_t jsonIndent = 2; // spaces per level, read by json.beautify
    std::int64_t xmlIndent = 2; // carried unchanged, read by no built-in transform
    bool preserveTrailingNewline = true; // carried unchanged, read by no built-in transform

    bool operator==(const TransformOptions&) const = default;
};

} // namespace ZephCore
