#include "HeapAllocator.h"
#include "Platform/LargeBuffer.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using TestSupport::glibcAllocator;

constexpr std::size_t mebibyte = std::size_t { 1 } << 20;

// Keeps the compiler from leaving out an allocation whose block is never read.
void escape(void* block)
{
    asm volatile("" : : "r"(block) : "memory");
}

// Whether a block of `bytes` comes mapped on its own: glibc counts those blocks.
bool mappedOnItsOwn(std::size_t bytes)
{
    const std::size_t before = mallinfo2().hblks;
    void* block = std::malloc(bytes);
    escape(block);
    const bool mapped = mallinfo2().hblks > before;
    std::free(block);
    return mapped;
}

// Whether every whole page of a fresh block of `bytes` is already in memory.
bool comesResident(std::size_t bytes)
{
    auto* block = static_cast<char*>(std::malloc(bytes));
    escape(block);
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(pageSize - 1);
    std::vector<unsigned char> pages((last - first) / pageSize);
    const bool resident = ::mincore(reinterpret_cast<void*>(first), last - first, pages.data()) == 0
        && std::all_of(pages.begin(), pages.end(), [](unsigned char page) { return page & 1; });
    std::free(block);
    return resident;
}

// How much of the whole pages in [start, start + bytes) is in memory; pages no longer mapped are not.
std::size_t residentBytes(const void* start, std::size_t bytes)
{
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + pageSize - 1) & ~(pageSize - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(pageSize - 1);
    std::size_t resident = 0;
    for (std::uintptr_t page = first; page < last; page += pageSize) {
        unsigned char state = 0;
        if (::mincore(reinterpret_cast<void*>(page), pageSize, &state) == 0 && (state & 1))
            resident += pageSize;
    }
    return resident;
}

// Blocks a worker thread allocated and wrote, of a mebibyte each.
std::vector<char*> workersBlocks(std::size_t count)
{
    std::vector<char*> blocks(count);
    std::thread([&] {
        for (char*& block : blocks) {
            block = static_cast<char*>(std::malloc(mebibyte));
            std::memset(block, 1, mebibyte);
        }
    }).join();
    return blocks;
}

std::size_t residentBytes(const std::vector<char*>& blocks)
{
    std::size_t resident = 0;
    for (const char* block : blocks)
        resident += residentBytes(block, mebibyte);
    return resident;
}

} // namespace

// A worker's heap keeps the free memory at its end, which trimming does not reach.
TEST(LargeBuffer, FreedMemoryAtTheEndOfAWorkersHeapGoesBack)
{
    if (!glibcAllocator)
        GTEST_SKIP() << "another allocator than glibc's";
    Platform::keepLargeBuffersOnHeap();
    {
        // Freed by another thread while memory is being returned.
        const std::vector<char*> blocks = workersBlocks(48);
        {
            const Platform::ReturningFreedMemory returning;
            for (char* block : blocks)
                std::free(block);
        }
        malloc_trim(0);
        EXPECT_LE(residentBytes(blocks), 2 * mebibyte);
    }
    {
        // Freed by the worker, which then hands its heap's end back.
        std::vector<char*> blocks(48);
        std::size_t resident = 0;
        std::thread([&] {
            for (char*& block : blocks) {
                block = static_cast<char*>(std::malloc(mebibyte));
                std::memset(block, 1, mebibyte);
            }
            for (char* block : blocks)
                std::free(block);
            Platform::returnThreadHeapEnd();
            resident = residentBytes(blocks);
        }).join();
        EXPECT_LE(resident, 2 * mebibyte);
    }
}

TEST(LargeBuffer, GrowingBuffersAreMappedOnTheirOwnUntilTheLastScopeEnds)
{
    if (!glibcAllocator)
        GTEST_SKIP() << "another allocator than glibc's";
    Platform::keepLargeBuffersOnHeap();
    // Each larger than any the heap has room for after the one before.
    EXPECT_FALSE(mappedOnItsOwn(16 * mebibyte));
    {
        const Platform::GrowingBuffers outer;
        EXPECT_TRUE(mappedOnItsOwn(32 * mebibyte));
        EXPECT_FALSE(mappedOnItsOwn(mebibyte));
        {
            const Platform::GrowingBuffers inner;
        }
        EXPECT_TRUE(mappedOnItsOwn(64 * mebibyte)) << "an inner scope's end brought the heap's rule back";
    }
    EXPECT_FALSE(mappedOnItsOwn(128 * mebibyte));
}

TEST(LargeBuffer, ReadiedHeapIsHeldBackUntilReleasedThenHandsOutBlocksWhosePagesAreAllIn)
{
    if (!glibcAllocator)
        GTEST_SKIP() << "another allocator than glibc's";
    Platform::keepLargeBuffersOnHeap();
    const std::size_t bytes = 24 * mebibyte;
    ASSERT_FALSE(comesResident(bytes)) << "fresh heap memory is not yet in memory";
    Platform::readyHeapSoonFor(bytes);
    // Held back meanwhile, whether or not its pages are in yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(comesResident(bytes));
    Platform::releaseReadiedHeap();
    // Given back once its pages are in.
    bool resident = false;
    for (int tries = 0; tries < 500 && !resident; ++tries) {
        resident = comesResident(bytes);
        if (!resident)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(resident);
}
