#pragma once

// The process's own memory figures for the tree-memory benchmarks: what the allocator holds, and
// the resident peak since the last reset.

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace ProcessMemory {

inline std::size_t allocatedBytes()
{
    const struct mallinfo2 usage = ::mallinfo2();
    return usage.uordblks + usage.hblkhd;
}

// A field of /proc/self/status in KiB, such as "VmHWM:".
inline std::size_t statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::stoul(line.substr(std::string_view(field).size()));
    }
    return 0;
}

// Hands freed memory back and starts VmHWM again from the current resident set.
inline void resetPeak()
{
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace ProcessMemory
