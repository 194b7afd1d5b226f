/*
 * Checks how a StandardOutput built on a descriptor passes bytes on from its stream and turns a
 * lost write into an exit status and an error line. Each test writes to stream(), or leaves it
 * alone, and then calls close(), whose first argument is the status so far and whose second
 * replaces a status of 0 when output was lost. Standard output is played by a pipe, by /dev/full,
 * by a pipe without a reader and by a number that is not open.
 */
#include "Platform/StandardOutput.h"

#include "Platform/FileDescriptor.h"
#include "ProcessRun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>

using namespace Platform;

namespace {

struct Ends {
    FileDescriptor read;
    FileDescriptor write;
};

Ends makePipe()
{
    int ends[2] = { -1, -1 };
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    return { FileDescriptor(ends[0]), FileDescriptor(ends[1]) };
}

// Reads until end of file, which a pipe reports only once its write ends are all closed; one left
// open would block this loop. A read error also ends it, with the text read so far.
std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

} // namespace

TEST(StandardOutput, WrittenBytesArriveExactlyAndTheStatusStands)
{
    Ends pipe = makePipe();
    std::ostringstream errors;
    {
        StandardOutput output(pipe.write.get());
        // The NUL goes in as a char, because a C string literal would end at it.
        output.stream() << "a\r\nb" << '\0' << 'c';
        EXPECT_EQ(output.close(3, 1, errors), 3);
    }
    // The sink closed the pipe's end (its number now holds /dev/null), so the reader sees the end.
    EXPECT_EQ(readAll(pipe.read.get()), std::string("a\r\nb\0c", 6));
    EXPECT_EQ(errors.str(), "");
}

TEST(StandardOutput, OutputThatDoesNotArriveTurnsSuccessIntoFailure)
{
    struct Case {
        const char* name;
        bool writes;
        int status;
        int expected;
        std::string error;
    };
    // A lost write is reported whatever the status was, but only success is changed by it: 0
    // becomes 1, while 4 stays 4.
    const Case cases[] = {
        { "nothing written", false, 0, 0, "" },
        { "written", true, 0, 1, "Error: cannot write to standard output: No space left on device\n" },
        { "failure kept", true, 4, 4, "Error: cannot write to standard output: No space left on device\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device opens normally and then fails each write with ENOSPC, which gives the message
        // expected above.
        FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
        ASSERT_GE(full.get(), 0);
        StandardOutput output(full.get());
        if (c.writes) {
            output.stream() << "text" << '\n';
            // Later writes change neither the reason nor the outcome.
            output.stream() << "more";
        }
        std::ostringstream errors;
        EXPECT_EQ(output.close(c.status, 1, errors), c.expected);
        EXPECT_EQ(errors.str(), c.error);
        ::close(full.release());
    }
}

TEST(StandardOutput, AClosedPipeIsAFailedWriteNotAKillingSignal)
{
    // Runs in a forked child, so a SIGPIPE with its default action ends that child and shows in
    // its status, and the test program goes on.
    const TestSupport::ProcessRun run = TestSupport::runForked([] {
        ::signal(SIGPIPE, SIG_DFL);
        Ends pipe = makePipe();
        // With no reader left, a write to the pipe fails with EPIPE and raises SIGPIPE.
        pipe.read.reset();
        StandardOutput output(pipe.write.get());
        output.stream() << "lost";
        std::ostringstream errors;
        const int status = output.close(0, 1, errors);
        // A SIGPIPE still pending would end the process as soon as it is unblocked.
        sigset_t pending;
        ::sigpending(&pending);
        if (status != 1 || errors.str() != "Error: cannot write to standard output: Broken pipe\n"
            || sigismember(&pending, SIGPIPE) == 1)
            _exit(2);
    });
    EXPECT_EQ(run.status, 0) << run.error;
}

TEST(StandardOutput, AnOutputClosedBeforeTheStartFailsOnlyWhenWrittenTo)
{
    for (const bool writes : { false, true }) {
        SCOPED_TRACE(writes);
        // A free descriptor number, as a program started with `>&-` has at 1.
        const int number = ::open("/dev/null", O_RDONLY);
        ASSERT_GE(number, 0);
        ::close(number);
        std::ostringstream errors;
        {
            StandardOutput output(number);
            // Held by /dev/null meanwhile: a file opened later cannot take the output's number.
            EXPECT_GE(::fcntl(number, F_GETFD), 0);
            if (writes)
                output.stream() << "x";
            EXPECT_EQ(output.close(0, 1, errors), writes ? 1 : 0);
        }
        EXPECT_EQ(
            errors.str(), writes ? "Error: cannot write to standard output: Bad file descriptor\n" : "");
        ::close(number);
    }
}
