#include "Quorvane/Core/Shell/SaveAtExit.h"

#include <atomic>
#include <cstdlib>

namespace Quorvane {

namespace {

std::atomic<SaveAtExit*> armed { nullptr };

} // namespace

SaveAtExit::SaveAtExit(std::function<void()> save)
    : save_(std::move(save))
    , thread_(std::this_thread::get_id())
{
    // Registered with each instance, so it runs before the exit work of whatever was made
    // earlier (the application's objects the save still needs); a handler finding nothing armed
    // does nothing.
    std::atexit(&SaveAtExit::runAtExit);
    armed.store(this);
}

SaveAtExit::~SaveAtExit()
{
    SaveAtExit* self = this;
    armed.compare_exchange_strong(self, nullptr);
}

void SaveAtExit::runAtExit()
{
    SaveAtExit* const instance = armed.exchange(nullptr);
    // Another thread's exit() would race the window's own thread over the model.
    if (!instance || std::this_thread::get_id() != instance->thread_)
        return;
    try {
        instance->save_();
    } catch (...) {
        // Nothing is left to report to, and nothing may leave an exit handler.
    }
}

} // namespace Quorvane
