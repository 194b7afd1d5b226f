#include "Platform/LargeBuffer.h"

#include "Platform/ThreadPriority.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace Platform {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
constexpr int populateWrite = 23; // Linux 5.14 and later
#endif

// Below this, faulting pages in one at a time costs little.
constexpr std::size_t smallest = std::size_t { 8 } << 20;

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

namespace {

// Below this a block comes from the heap; glibc's own rule until a program sets one.
std::size_t heapBlocksBelow = 128 * 1024;
constexpr std::size_t growingBlocksFrom = std::size_t { 4 } << 20;
// How much free memory a heap keeps at its end; glibc's own rule until a program sets one.
std::size_t freeEndKept = 128 * 1024;
std::mutex heapRuleMutex;
int growingScopes = 0;
int returningScopes = 0;

} // namespace

void keepLargeBuffersOnHeap()
{
    const std::lock_guard lock(heapRuleMutex);
    heapBlocksBelow = std::size_t { 512 } << 20;
    if (growingScopes == 0)
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(heapBlocksBelow));
    freeEndKept = std::size_t { 1 } << 30;
    if (returningScopes == 0)
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(freeEndKept));
}

GrowingBuffers::GrowingBuffers()
{
    const std::lock_guard lock(heapRuleMutex);
    if (growingScopes++ == 0)
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(growingBlocksFrom));
}

GrowingBuffers::~GrowingBuffers()
{
    const std::lock_guard lock(heapRuleMutex);
    if (--growingScopes == 0)
        mallopt(M_MMAP_THRESHOLD, static_cast<int>(heapBlocksBelow));
}

// A free block that ends a heap goes back as it is freed, but for the little the heap keeps on top.
ReturningFreedMemory::ReturningFreedMemory()
{
    const std::lock_guard lock(heapRuleMutex);
    if (returningScopes++ == 0)
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
}

ReturningFreedMemory::~ReturningFreedMemory()
{
    const std::lock_guard lock(heapRuleMutex);
    if (--returningScopes == 0)
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(freeEndKept));
}

void returnThreadHeapEnd()
{
    const ReturningFreedMemory returning;
    // A block freed on a heap trims that heap's end: this one is taken from the end of this
    // thread's heap and goes back to it.
    void* block = std::malloc(256 * 1024);
    asm volatile("" : : "r"(block) : "memory");
    std::free(block);
}

namespace {

// Memory readied on a thread's heap: its pages are faulted in by a worker, and it goes back to the
// heap once released and in.
struct ReadiedBlock {
    std::mutex mutex;
    void* data = nullptr;
    bool in = false;
    bool released = false;
};

// The memory readied last; guarded by heapRuleMutex.
std::shared_ptr<ReadiedBlock>& readiedBlock()
{
    static auto* readied = new std::shared_ptr<ReadiedBlock>;
    return *readied;
}

void freeWhenDone(ReadiedBlock& block)
{
    if (block.in && block.released && block.data) {
        std::free(block.data);
        block.data = nullptr;
    }
}

} // namespace

void readyHeapSoonFor(std::size_t bytes)
{
    releaseReadiedHeap();
    {
        const std::lock_guard lock(heapRuleMutex);
        // A block that is mapped on its own goes back to the system when freed.
        const std::size_t mappedFrom = growingScopes > 0 ? growingBlocksFrom : heapBlocksBelow;
        if (bytes < smallest || bytes + (std::size_t { 1 } << 20) >= mappedFrom)
            return;
    }
    // A little more than asked, so that the buffer fits in it with the allocator's own header.
    // Taken here, from this thread's heap: untouched, it costs no memory yet.
    const std::size_t size = bytes + (std::size_t { 1 } << 20);
    auto block = std::make_shared<ReadiedBlock>();
    block->data = std::malloc(size);
    if (!block->data)
        return;
    {
        const std::lock_guard lock(heapRuleMutex);
        readiedBlock() = block;
    }
    const auto faultIn = [block, size] {
        const BelowWindowThread below;
        const PageRange pages = largePages(block->data, size);
        ::madvise(pages.start, pages.size, MADV_HUGEPAGE);
        // A write a page, not a populate call, which would hold the address space for its whole
        // run: the thread that reads the file meanwhile maps memory too.
        const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        for (std::size_t at = 0; at < size; at += pageSize)
            static_cast<volatile char*>(block->data)[at] = 0;
        const std::lock_guard lock(block->mutex);
        block->in = true;
        freeWhenDone(*block);
    };
    try {
        std::thread(faultIn).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the memory, untouched, goes back when released, and the buffer
        // faults its pages in as before.
        const std::lock_guard lock(block->mutex);
        block->in = true;
    }
}

void releaseReadiedHeap()
{
    std::shared_ptr<ReadiedBlock> block;
    {
        const std::lock_guard lock(heapRuleMutex);
        block = std::exchange(readiedBlock(), nullptr);
    }
    if (!block)
        return;
    // Back to the heap it came from, which hands the same pages to that thread's next block.
    const std::lock_guard lock(block->mutex);
    block->released = true;
    freeWhenDone(*block);
}

} // namespace Platform
