#include "Quorvane/Panes/PageMemoryReturn.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <malloc.h>

namespace Quorvane {

namespace {

// On a worker: trimming a heap that held a long text takes tens of milliseconds of handing pages
// back, which the window's keys would wait for. The window's own allocations wait only while the
// trim holds its heap.
void trimHeapsOnWorker()
{
    workerPool().start([] { malloc_trim(0); });
}

} // namespace

void giveBackFreedMemory()
{
    trimHeapsOnWorker();
    // Each worker hands back its own heap's end, where the buffers it read, decoded or built for a
    // tab were freed. The workers meet first, a moment at most, so that each takes one.
    struct Meeting {
        std::mutex mutex;
        std::condition_variable all;
        int arrived = 0;
    };
    QThreadPool* workers = &workerPool();
    const int count = workers->maxThreadCount();
    auto meeting = std::make_shared<Meeting>();
    for (int each = 0; each < count; ++each) {
        workers->start([meeting, count] {
            {
                std::unique_lock lock(meeting->mutex);
                if (++meeting->arrived == count)
                    meeting->all.notify_all();
                else
                    meeting->all.wait_for(
                        lock, std::chrono::milliseconds(100), [&] { return meeting->arrived >= count; });
            }
            Platform::returnThreadHeapEnd();
        });
    }
}

PageMemoryReturn::PageMemoryReturn()
{
    // Late enough for the deleted views to be gone, and once for a row of closes.
    trimTimer_.setSingleShot(true);
    trimTimer_.setInterval(500);
    QObject::connect(&trimTimer_, &QTimer::timeout, &trimTimer_, &trimHeapsOnWorker);
    // The engine lets go of a deleted page's buffers in this process on its own schedule, after
    // the view has gone; the heap would keep them.
    pageTimer_.setSingleShot(true);
    pageTimer_.setInterval(3000);
    QObject::connect(&pageTimer_, &QTimer::timeout, &pageTimer_, [this] {
        giveBackFreedMemory();
        returning_.reset();
    });
}

void PageMemoryReturn::trimSoon()
{
    trimTimer_.start();
}

void PageMemoryReturn::pageDeleted()
{
    // Before the page's text and bytes go: the heap of a worker keeps its free end otherwise.
    if (!returning_)
        returning_.emplace();
    pageTimer_.start();
}

} // namespace Quorvane
