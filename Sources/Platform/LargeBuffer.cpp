#include "Platform/LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>

namespace Platform {

namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

// Only whole huge pages inside the fresh, still untouched allocation; the advice is a hint,
// and a kernel without transparent huge pages just ignores it.
void adviseHugePages(const void* data, std::size_t capacity)
{
    if (capacity < 4 * hugePage)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + capacity) & ~(hugePage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

} // namespace

void reserveLarge(std::string& out, std::size_t capacity)
{
    out.reserve(capacity);
    adviseHugePages(out.data(), out.capacity());
}

void reserveLarge(std::vector<std::uint8_t>& out, std::size_t capacity)
{
    out.reserve(capacity);
    adviseHugePages(out.data(), out.capacity());
}

} // namespace Platform
