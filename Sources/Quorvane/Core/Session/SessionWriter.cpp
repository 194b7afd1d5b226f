#include "Quorvane/Core/Session/SessionWriter.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <mutex>

namespace Quorvane {

// Shared with the work on the runner, which may end after the writer is gone.
struct SessionWriter::Shared {
    std::mutex mutex;
    // The generation of the newest write that reached the store, and its outcome.
    std::uint64_t written = 0;
    std::optional<QString> failure;
    // Read and cleared on the main thread only.
    SessionWriter* owner = nullptr;
};

SessionWriter::SessionWriter(BackgroundRunner& runner, QObject* parent)
    : QObject(parent)
    , runner_(&runner)
    , shared_(std::make_shared<Shared>())
{
    shared_->owner = this;
}

SessionWriter::~SessionWriter()
{
    finish();
    shared_->owner = nullptr;
}

void SessionWriter::writeOnce(Shared& shared, const Job& job)
{
    const std::lock_guard lock(shared.mutex);
    if (job.generation <= shared.written)
        return;
    shared.failure = job.write();
    shared.written = job.generation;
}

void SessionWriter::submit(Write write)
{
    latest_ = Job { ++issued_, std::move(write) };
    if (running_)
        waiting_ = true;
    else
        start();
}

void SessionWriter::start()
{
    running_ = true;
    waiting_ = false;
    runner_->run([shared = shared_, job = *latest_] { writeOnce(*shared, job); }, this,
        [shared = shared_] {
            if (shared->owner)
                shared->owner->finished();
        });
}

void SessionWriter::finished()
{
    running_ = false;
    std::optional<QString> failure;
    bool newestWritten = false;
    {
        const std::lock_guard lock(shared_->mutex);
        failure = shared_->failure;
        newestWritten = latest_ && shared_->written >= latest_->generation;
    }
    // The job's copy of the tabs is not held past its write: the window edits its texts in place.
    if (newestWritten)
        latest_.reset();
    if (waiting_)
        start();
    if (report_)
        report_(failure);
}

std::optional<QString> SessionWriter::finish()
{
    waiting_ = false;
    if (latest_)
        writeOnce(*shared_, *latest_);
    // The job's copy of the tabs is not needed any more.
    latest_.reset();
    const std::lock_guard lock(shared_->mutex);
    return shared_->failure;
}

} // namespace Quorvane
