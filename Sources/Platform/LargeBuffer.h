#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// Reserves room for `capacity` bytes in `out`, which the caller is about to fill: storage of many
// megabytes gets its pages at once rather than by a fault per page as it is written.
void reserveLarge(std::string& out, std::size_t capacity);
void reserveLarge(std::vector<std::uint8_t>& out, std::size_t capacity);
// For output whose size is only bounded by `capacity`: the pages come as they are written, in
// huge pages where the system allows, so the unused end costs no memory.
void reserveLargeUpTo(std::string& out, std::size_t capacity);
// The same for `size` bytes of fresh storage at `data` that the caller allocated itself.
void prepareLarge(void* data, std::size_t size);

// The heap of a program that edits long texts, for its main: every edit of one copies buffers of
// tens of MB, which the heap keeps and hands out again, where glibc would map each afresh and
// unmap it again, so that every keystroke paid a fault per page. Freed memory stays for reuse too.
void keepLargeBuffersOnHeap();

// While one lives (they nest, on any thread), a buffer of 4 MiB or more that the heap has no room
// for is mapped on its own: one that keeps growing, as a text document's do while a long text goes
// in piece by piece, soon outgrows the heap's room, and from then on moves its pages to its new
// place where the heap would copy them into fresh ones, a fault for each page, all at once. The
// heap's rule comes back when the last one ends.
class GrowingBuffers {
public:
    GrowingBuffers();
    ~GrowingBuffers();
    GrowingBuffers(const GrowingBuffers&) = delete;
    GrowingBuffers& operator=(const GrowingBuffers&) = delete;
};

// While one lives (they nest, on any thread), free memory at the end of any thread's heap goes back
// to the system as blocks are freed. The heaps of threads other than the main one keep their free
// end otherwise: the rule above keeps it for reuse, and `malloc_trim` never reaches it. For a
// while after a document closes, so that its buffers, made on the workers that read and render
// it, do not stay with the program.
class ReturningFreedMemory {
public:
    ReturningFreedMemory();
    ~ReturningFreedMemory();
    ReturningFreedMemory(const ReturningFreedMemory&) = delete;
    ReturningFreedMemory& operator=(const ReturningFreedMemory&) = delete;
};

// Hands the free memory at the end of the calling thread's heap back to the system, which
// `malloc_trim` does for the main thread's heap only.
void returnThreadHeapEnd();

// Readies memory on this thread's heap, pages and all, for a buffer of up to `bytes` that the
// thread is to allocate and fill at once a little later: a worker faults the pages in meanwhile.
// The memory is held back, so that other blocks do not take it, until `releaseReadiedHeap`,
// called just before the buffer is allocated: filling it then faults in no page. Readying more
// releases what was readied before. Does nothing while buffers that size are mapped on their own.
void readyHeapSoonFor(std::size_t bytes);
// Hands the readied memory back to the heap, at once or as soon as its pages are in.
void releaseReadiedHeap();

} // namespace Platform
