#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

namespace Quorvane {

namespace {

// A worker's reads, decodes and rankings run below the window's thread while they last: on a busy
// machine the window would otherwise wait its turn behind them, keys and all.
class BelowWindowThread {
public:
    BelowWindowThread()
        : thread_(static_cast<id_t>(::gettid()))
        , nice_(::getpriority(PRIO_PROCESS, thread_))
    {
        ::setpriority(PRIO_PROCESS, thread_, std::max(nice_, 5));
    }
    ~BelowWindowThread() { ::setpriority(PRIO_PROCESS, thread_, nice_); }
    BelowWindowThread(const BelowWindowThread&) = delete;
    BelowWindowThread& operator=(const BelowWindowThread&) = delete;

private:
    id_t thread_;
    int nice_;
};

} // namespace

void ThreadPoolRunner::run(std::function<void()> work, QObject* context, std::function<void()> done)
{
    // The pointer is made and read on the main thread only; the pool thread merely carries it.
    QThreadPool::globalInstance()->start(
        [work = std::move(work), guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
            {
                const BelowWindowThread below;
                work();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard = std::move(guard), done = std::move(done)] {
                    if (guard)
                        done();
                },
                Qt::QueuedConnection);
        });
}

} // namespace Quorvane
