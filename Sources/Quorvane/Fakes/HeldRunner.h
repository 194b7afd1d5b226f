#pragma once

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <functional>
#include <utility>
#include <vector>

namespace QuorvaneFakes {

// Holds background work until the test lets it run, then hands its end back at once: a turn of the
// main thread under the test's control.
class HeldRunner : public Quorvane::BackgroundRunner {
public:
    // Whether finishAll also runs the work that the finished jobs hand over.
    enum class Rounds { one, untilIdle };

    explicit HeldRunner(Rounds rounds = Rounds::one)
        : rounds_(rounds)
    {
    }

    void run(std::function<void()> work, QObject* context, std::function<void()> done) override;
    // Runs each held job and then its end, in the order they came.
    void finishAll();

    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;

private:
    Rounds rounds_;
};

} // namespace QuorvaneFakes
