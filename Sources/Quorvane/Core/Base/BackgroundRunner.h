#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QThreadPool;

namespace Quorvane {

// The pool the application's own work runs on, apart from Qt's global one: Qt's painting splits
// a fill over the global pool and waits for the pieces, so a long pass of ours there held a paint,
// and with it the window, until the pass ended. The application waits for this pool's work before
// it ends, as it does for Qt's.
QThreadPool& workerPool();

// Runs work off the main thread and hands its end back to the main thread: the window's reads of
// launch files (and, later, the format engine's renders) go through it.
class BackgroundRunner {
public:
    // The end of a job: none when the work ran through, else what stopped it, in words.
    using Failure = std::optional<QString>;

    virtual ~BackgroundRunner() = default;

    // Runs `work` on another thread, then `done` on the main thread unless `context` is gone by
    // then. Nothing is cancelled: a caller that no longer wants the result checks its own counter.
    // Work that throws ends there; `done` still runs.
    virtual void run(std::function<void()> work, QObject* context, std::function<void()> done) = 0;

    // The same, handing `done` the failure of work that threw (out of memory among them), so the
    // caller can show it.
    void runReporting(std::function<void()> work, QObject* context, std::function<void(const Failure&)> done);

    // What a job that threw reports; any exception, never past the worker's own frame.
    static Failure failureOf(const std::function<void()>& work) noexcept;
};

// The application's thread pool.
class ThreadPoolRunner final : public BackgroundRunner {
public:
    void run(std::function<void()> work, QObject* context, std::function<void()> done) override;
};

} // namespace Quorvane
