#include "Platform/LargeBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace Platform {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
constexpr int populateWrite = 23; // Linux 5.14 and later
#endif

// Below this, faulting pages in one at a time costs little.
constexpr std::size_t smallest = std::size_t{8} << 20;

// The whole small pages inside the storage, or an empty range when it is too small to matter.
struct PageRange {
    void* start = nullptr;
    std::size_t size = 0;
};

PageRange largePages(const void* data, std::size_t capacity)
{
    if (capacity < smallest)
        return {};
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = (start + capacity) & ~(pageSize - 1);
    if (last <= first)
        return {};
    return { reinterpret_cast<void*>(first), last - first };
}

// Fills in the page tables of the fresh, still untouched storage in one call: under a hypervisor
// each page's first-touch fault is costly, tens of thousands of them more than the work itself.
// A hypervisor may still back each small page on its first write, so the storage asks for huge
// pages first: writing 140 MB of fresh memory then takes 10 ms instead of half a second here.
// Where huge pages are off, or the kernel lacks either call (populating came with Linux 5.14),
// the advice is refused and the pages fault in as before.
void populate(const void* data, std::size_t capacity)
{
    const PageRange pages = largePages(data, capacity);
    if (pages.size > 0) {
        ::madvise(pages.start, pages.size, MADV_HUGEPAGE);
        ::madvise(pages.start, pages.size, populateWrite);
    }
}

} // namespace

void reserveLarge(std::string& out, std::size_t capacity)
{
    out.reserve(capacity);
    populate(out.data(), capacity);
}

void reserveLarge(std::vector<std::uint8_t>& out, std::size_t capacity)
{
    out.reserve(capacity);
    populate(out.data(), capacity);
}

// Huge pages alone already spare nearly all the faults; the pages past the end stay unbacked.
void reserveLargeUpTo(std::string& out, std::size_t capacity)
{
    out.reserve(capacity);
    const PageRange pages = largePages(out.data(), capacity);
    if (pages.size > 0)
        ::madvise(pages.start, pages.size, MADV_HUGEPAGE);
}

void prepareLarge(void* data, std::size_t size)
{
    populate(data, size);
}

} // namespace Platform
