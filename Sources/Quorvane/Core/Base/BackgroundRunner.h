#pragma once

#include <QObject>

#include <functional>

namespace Quorvane {

// Runs work off the main thread and hands its end back to the main thread: the window's reads of
// launch files (and, later, the format engine's renders) go through it.
class BackgroundRunner {
public:
    virtual ~BackgroundRunner() = default;

    // Runs `work` on another thread, then `done` on the main thread unless `context` is gone by
    // then. Nothing is cancelled: a caller that no longer wants the result checks its own counter.
    virtual void run(std::function<void()> work, QObject* context, std::function<void()> done) = 0;
};

// The application's thread pool.
class ThreadPoolRunner final : public BackgroundRunner {
public:
    void run(std::function<void()> work, QObject* context, std::function<void()> done) override;
};

} // namespace Quorvane
