/*
 * Queues jobs with their completions and later runs both on the thread that calls finishAll().
 */
#include "Quorvane/Fakes/HeldRunner.h"

namespace QuorvaneFakes {

void HeldRunner::run(std::function<void()> work, QObject*, std::function<void()> done)
{
    held.push_back({ std::move(work), std::move(done) });
}

void HeldRunner::finishAll()
{
    do {
        // Taken out first, because a completion may call run() and grow `held`.
        auto jobs = std::move(held);
        held.clear();
        for (auto& [work, done] : jobs) {
            (void)failureOf(work);
            done();
        }
    } while (rounds_ == Rounds::untilIdle && !held.empty());
}

} // namespace QuorvaneFakes
