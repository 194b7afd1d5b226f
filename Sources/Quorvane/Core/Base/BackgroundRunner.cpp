#include "Quorvane/Core/Base/BackgroundRunner.h"

#include "Platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace Quorvane {

void ThreadPoolRunner::run(std::function<void()> work, QObject* context, std::function<void()> done)
{
    // The pointer is made and read on the main thread only; the pool thread merely carries it.
    QThreadPool::globalInstance()->start(
        [work = std::move(work), guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
            {
                // A worker's reads, decodes and rankings: the window's keys come first.
                const Platform::BelowWindowThread below;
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
