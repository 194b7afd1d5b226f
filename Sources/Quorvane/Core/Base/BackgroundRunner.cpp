#include "Quorvane/Core/Base/BackgroundRunner.h"

#include "Platform/ThreadPriority.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <new>

namespace Quorvane {

using namespace Qt::StringLiterals;

QThreadPool& workerPool()
{
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        qAddPostRoutine([] { workerPool().waitForDone(); });
        return made;
    }();
    return *pool;
}

BackgroundRunner::Failure BackgroundRunner::failureOf(const std::function<void()>& work) noexcept
{
    try {
        work();
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return u"There is not enough memory for this."_s;
    } catch (const std::exception& failure) {
        try {
            return QString::fromUtf8(failure.what());
        } catch (...) {
            return u"The work stopped with an error."_s;
        }
    } catch (...) {
        return u"The work stopped with an error."_s;
    }
}

void BackgroundRunner::runReporting(
    std::function<void()> work, QObject* context, std::function<void(const Failure&)> done)
{
    auto failure = std::make_shared<Failure>();
    run([work = std::move(work), failure] { *failure = failureOf(work); }, context,
        [done = std::move(done), failure] { done(*failure); });
}

void ThreadPoolRunner::run(std::function<void()> work, QObject* context, std::function<void()> done)
{
    // The pointer is made and read on the main thread only; the pool thread merely carries it.
    workerPool().start(
        [work = std::move(work), guard = QPointer<QObject>(context), done = std::move(done)]() mutable {
            {
                // A worker's reads, decodes and rankings: the window's keys come first.
                const Platform::BelowWindowThread below;
                // An exception past here would end the program; a caller that shows failures
                // runs through runReporting, which has caught it already.
                (void)failureOf(work);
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
