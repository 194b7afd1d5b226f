#pragma once

#include <QObject>
#include <QString>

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

    // A write answers none when it succeeded, else why it failed.
    using Write = std::function<std::optional<QString>()>;
    using Report = std::function<void(const std::optional<QString>& failure)>;

    void setRunner(BackgroundRunner& runner) { runner_ = &runner; }
    // Called on this object's thread after each background write with its outcome.
    void setReport(Report report) { report_ = std::move(report); }
    // Queues a write; returns at once.
    void submit(Write write);
    // Writes the newest queued state on the calling thread unless it was written already, after
    // the write in progress (if any) ends. For the end of the application, which may not return
    // to the event loop. Answers the outcome of the newest write that ran.
    std::optional<QString> finish();
    // Whether a write was asked for and has not ended yet.
    bool pending() const { return latest_.has_value(); }

private:
    struct Job {
        std::uint64_t generation = 0;
        Write write;
    };
    struct Shared;

    static void writeOnce(Shared& shared, const Job& job);
    void start();
    void finished();

    BackgroundRunner* runner_;
    Report report_;
    std::shared_ptr<Shared> shared_;
    std::uint64_t issued_ = 0;
    // The newest write asked for, and whether it still waits for the runner.
    std::optional<Job> latest_;
    bool running_ = false;
    bool waiting_ = false;
};

} // namespace Quorvane
