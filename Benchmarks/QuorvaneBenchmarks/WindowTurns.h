#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace QuorvaneBenchmarks {

// Runs the window's turns until none took over 2 ms for 1.5 s and `busy` is false, or for 30 s
// at most (a caret's blink over a long row may keep some turns above 2 ms); returns the longest
// turn in milliseconds, `first` (the command's own handling) included.
inline double longestTurnUntilQuiet(const std::function<bool()>& busy, double first = 0)
{
    double longest = first;
    QElapsedTimer calm;
    calm.start();
    QElapsedTimer all;
    all.start();
    while ((busy() || calm.elapsed() < 1500) && all.elapsed() < 30'000) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const double took = static_cast<double>(turn.nsecsElapsed()) / 1e6;
        longest = std::max(longest, took);
        if (took > 2)
            calm.restart();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return longest;
}

// The longest block as the iteration's time, against the key budget of 100 ms.
inline void reportBlock(benchmark::State& state, double milliseconds)
{
    state.SetIterationTime(milliseconds / 1000);
    state.counters["longest_block_ms"] = milliseconds;
    state.counters["within_100ms"] = milliseconds <= 100 ? 1 : 0;
}

} // namespace QuorvaneBenchmarks
