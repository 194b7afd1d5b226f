#pragma once

#include "Platform/LargeBuffer.h"

#include <QTimer>

#include <optional>

namespace Quorvane {

// Gives the heaps' free memory back to the system: the window thread's heap is trimmed, and each
// worker hands back its heap's free end, which trimming does not reach. A closed tab's text was
// read and decoded on the workers, so its blocks, freed on the window's thread, sit there.
void giveBackFreedMemory();

// Gives the heap's free memory back to the system once web pages go: a page's text and its bytes
// are blocks of tens of megabytes that the heap would otherwise keep, on the window's thread and
// on the workers that read, decoded and built them.
class PageMemoryReturn final {
public:
    PageMemoryReturn();
    PageMemoryReturn(const PageMemoryReturn&) = delete;
    PageMemoryReturn& operator=(const PageMemoryReturn&) = delete;

    // Trims the window thread's heap shortly, once views deleted meanwhile are gone; once for a
    // row of calls.
    void trimSoon();
    // Marks a page deleted: from then until the engine has let go of its buffers, what is freed
    // goes back to the system, also from the heaps of the threads that read and rendered it.
    void pageDeleted();

private:
    QTimer trimTimer_;
    QTimer pageTimer_;
    std::optional<Platform::ReturningFreedMemory> returning_;
};

} // namespace Quorvane
