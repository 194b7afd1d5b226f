#include "Quorvane/Core/Session/SessionWriter.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <mutex>

namespace Quorvane {

// Shared with the work on the runner, which may end after the writer is gone.
struct SessionWriter::Shared {
    std::mutex mutex;
    // The generation of the newest write that reached the store.
    std::uint64_t written = 0;
    // Read and cleared on the main thread only.
    SessionWriter* owner = nullptr;
};

SessionWriter::SessionWriter(BackgroundRunner& runner, QObject* parent)
    : QObject(parent), runner_(&runner), shared_(std::make_shared<Shared>())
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
    job.write();
    shared.written = job.generation;
}

void SessionWriter::submit(std::function<void()> write)
{
    latest_ = Job{++issued_, std::move(write)};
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
    if (waiting_)
        start();
}

void SessionWriter::finish()
{
    waiting_ = false;
    if (latest_)
        writeOnce(*shared_, *latest_);
    // The job's copy of the tabs is not needed any more.
    latest_.reset();
}

} // namespace Quorvane
