/*
 * Checks that a living TerminationSignals object turns SIGTERM, SIGHUP and SIGINT into a Qt
 * signal, keeps them from the handlers set before, and gives those handlers back when destroyed.
 * Signal handlers belong to the whole process, so each test saves the ones it finds and restores
 * them at its end.
 */
#include "Quorvane/Core/Shell/TerminationSignals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

using namespace Quorvane;

namespace {

// The type that the language lets a signal handler write.
volatile std::sig_atomic_t reachedOwnHandler = 0;

extern "C" void ownHandler(int)
{
    reachedOwnHandler = 1;
}

} // namespace

TEST(TerminationSignals, EachSignalBecomesOneRequestAndTheOldHandlersComeBack)
{
    struct sigaction own { };
    own.sa_handler = ownHandler;
    sigemptyset(&own.sa_mask);
    struct sigaction before[3] {};
    const int numbers[] = { SIGTERM, SIGHUP, SIGINT };
    // Installed before the object exists, so these are the handlers it has to bring back. They
    // also keep the later SIGTERM from ending the test run.
    for (int index = 0; index < 3; ++index)
        ASSERT_EQ(::sigaction(numbers[index], &own, &before[index]), 0);
    {
        TerminationSignals termination;
        ASSERT_TRUE(termination.installed());
        QSignalSpy requests(&termination, &TerminationSignals::terminationRequested);
        for (const int number : numbers) {
            // Twice: the second one, like the first, neither ends the process nor is lost.
            ::raise(number);
            ::raise(number);
            ASSERT_TRUE(requests.wait(30'000));
        }
        EXPECT_EQ(reachedOwnHandler, 0);
        // At least three, not six: two quick raises of one signal may arrive as a single request.
        EXPECT_GE(requests.size(), 3);
    }
    ::raise(SIGTERM);
    EXPECT_EQ(reachedOwnHandler, 1);
    for (int index = 0; index < 3; ++index)
        ::sigaction(numbers[index], &before[index], nullptr);
}

TEST(TerminationSignals, AnIgnoredSignalStaysIgnored)
{
    struct sigaction ignore { };
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before { };
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        // A program started through nohup inherits SIGHUP as ignored; taking the signal over would
        // undo that choice.
        const TerminationSignals termination;
        struct sigaction during { };
        ::sigaction(SIGHUP, nullptr, &during);
        EXPECT_EQ(during.sa_handler, SIG_IGN);
    }
    struct sigaction after { };
    ::sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    ::sigaction(SIGHUP, &before, nullptr);
}
