#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Quorvane {

class BackgroundRunner;

// Writes the session file off the main thread, one write at a time. A write asked for while
// another runs waits, and a newer one replaces it: only the newest state is ever written after the
// one in progress, and no write ever overtakes a newer one.
class SessionWriter final : public QObject {
public:
    explicit SessionWriter(BackgroundRunner& runner, QObject* parent = nullptr);
    // Writes what is still unwritten, as finish() does.
    ~SessionWriter() override;
    SessionWriter(const SessionWriter&) = delete;
    SessionWriter& operator=(const SessionWriter&) = delete;

    void setRunner(BackgroundRunner& runner) { runner_ = &runner; }
    // Queues a write; returns at once.
    void submit(std::function<void()> write);
    // Writes the newest queued state on the calling thread unless it was written already, after
    // the write in progress (if any) ends. For the end of the application, which may not return
    // to the event loop.
    void finish();

private:
    struct Job {
        std::uint64_t generation = 0;
        std::function<void()> write;
    };
    struct Shared;

    static void writeOnce(Shared& shared, const Job& job);
    void start();
    void finished();

    BackgroundRunner* runner_;
    std::shared_ptr<Shared> shared_;
    std::uint64_t issued_ = 0;
    // The newest write asked for, and whether it still waits for the runner.
    std::optional<Job> latest_;
    bool running_ = false;
    bool waiting_ = false;
};

} // namespace Quorvane
