/*
 * Checks that SaveAtExit runs its callback when std::exit is called on the thread that created it,
 * and does not when the object is already gone or another thread exits. Each case runs in a forked
 * copy, whose standard output shows whether the save took place.
 */
#include "Quorvane/Core/Shell/SaveAtExit.h"

#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <thread>

using namespace Quorvane;

TEST(SaveAtExit, ExitOnTheArmingThreadSavesAndKeepsItsStatus)
{
    struct Case {
        const char* name;
        bool disarmed;
        bool otherThread;
        const char* output;
    };
    const Case cases[] = {
        { "armed", false, false, "saved" },
        { "gone before the exit", true, false, "" },
        { "exit on another thread", false, true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestSupport::ProcessRun run = TestSupport::runForked([&] {
            // Runs right after the save: the rest of this copy's exit work (the test runner's)
            // has no business here.
            std::atexit([] { _exit(3); });
            std::optional<SaveAtExit> save;
            // Plain write has no buffer, so the bytes get out even though the _exit that follows
            // flushes nothing.
            save.emplace([] { [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "saved", 5); });
            if (c.disarmed)
                save.reset();
            // std::exit ends the whole process from that thread, so join does not return and the
            // exit below is not reached.
            if (c.otherThread)
                std::thread([] { std::exit(3); }).join();
            std::exit(3);
        });
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.output, c.output);
    }
}
