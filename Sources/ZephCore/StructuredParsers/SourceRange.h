#pragma once

#include <cstdint>

namespace ZephCore {

// A span of the parsed text in UTF-16 code units, as the editor counts it.
struct SourceRange {
    std::int64_t location = 0;
    std::int64_t length = 0;

    bool operator==(const SourceRange&) const = default;
};

} // namespace ZephCore
