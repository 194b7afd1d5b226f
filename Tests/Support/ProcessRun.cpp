/*
 * Forks a child, feeds its standard input, and collects its output, errors and exit status under
 * one time limit. run() does this for all the public functions, which differ mainly in the
 * callable they pass for the child's side: execute() replaces the copy with a program, while
 * runForked() runs the caller's own code in it. One poll loop serves all three pipes, so a child
 * filling one of them can't deadlock with a parent waiting on another. The child is reaped after
 * the loop.
 */
#include "ProcessRun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe makePipe()
{
    int ends[2];
    // Close-on-exec leaves an executed program only the dup2 copies, which don't carry the flag.
    // If it kept the write end of its own input, it would never see that input end.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    return { ends[0], ends[1] };
}

ProcessRun run(const std::function<void()>& child, std::string_view input,
    std::chrono::milliseconds timeLimit, bool captureOutput = true)
{
    Pipe in = makePipe();
    Pipe out = makePipe();
    Pipe err = makePipe();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in.read, STDIN_FILENO);
        // Without capture the streams go to /dev/null, so a background process left behind by the
        // child doesn't hold the pipes open and keep run() waiting.
        if (captureOutput) {
            ::dup2(out.write, STDOUT_FILENO);
            ::dup2(err.write, STDERR_FILENO);
        } else if (const int devNull = ::open("/dev/null", O_WRONLY); devNull >= 0) {
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        // The copy must never return into the test runner.
        try {
            child();
        } catch (...) {
            // An exception from the body shows up as status 125, while a body that returns gives
            // 0.
            _exit(125);
        }
        _exit(0);
    }
    ::close(in.read);
    ::close(out.write);
    ::close(err.write);
    ::signal(SIGPIPE, SIG_IGN);

    ProcessRun result;
    std::string_view pending = input;
    int inFd = in.write;
    // With no input the pipe is closed at once, so the child reads end of file. Otherwise it is
    // made non-blocking, because a large write could stall the loop while the child waits for its
    // output to be read.
    if (pending.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int outFd = out.read;
    int errFd = err.read;
    const Clock::time_point deadline = Clock::now() + timeLimit;
    // Runs until all three descriptors are closed, so a grandchild that still holds an output
    // stream keeps it going up to the deadline.
    while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            result.timedOut = true;
            break;
        }
        // poll ignores entries with a negative descriptor, so closed streams can keep their places
        // in the array.
        pollfd fds[3] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 }, { inFd, POLLOUT, 0 } };
        if (::poll(fds, 3, static_cast<int>(remaining.count())) < 0 && errno != EINTR)
            break;
        for (int index = 0; index < 2; ++index) {
            int& fd = index == 0 ? outFd : errFd;
            // A hangup also sets revents; the read then returns the remaining bytes or 0, and 0
            // closes the stream.
            if (fd < 0 || fds[index].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0) {
                (index == 0 ? result.output : result.error).append(buffer, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        }
        if (inFd >= 0 && fds[2].revents != 0) {
            const ssize_t count = ::write(inFd, pending.data(), pending.size());
            if (count > 0)
                pending.remove_prefix(static_cast<std::size_t>(count));
            // SIGPIPE is ignored by now, so a child that closed its input early appears here as
            // EPIPE, and the rest of the input is dropped.
            if ((count < 0 && errno != EAGAIN && errno != EINTR) || pending.empty()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    for (const int fd : { inFd, outFd, errFd }) {
        if (fd >= 0)
            ::close(fd);
    }
    // Killed before waitpid, which would otherwise block for as long as the child runs.
    if (result.timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // After a timeout or death by a signal the status stays at -1.
    if (!result.timedOut && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

[[noreturn]] void execute(const std::vector<std::string>& arguments, const Environment& environment)
{
    // Set in the forked copy, so the test runner's own environment doesn't change.
    for (const auto& [name, value] : environment)
        ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    _exit(127);
}

} // namespace

ProcessRun runProgram(const std::vector<std::string>& arguments, std::string_view input,
    const Environment& environment, std::chrono::milliseconds timeLimit)
{
    return run([&] { execute(arguments, environment); }, input, timeLimit);
}

ProcessRun runProgramWithBrokenOutput(
    const std::vector<std::string>& arguments, BrokenOutput output, const Environment& environment)
{
    return run(
        [&] {
            if (output == BrokenOutput::fullDevice) {
                ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
            } else {
                // With the reading end closed no reader is left, and each write to the copy on
                // standard output fails.
                const Pipe closed = makePipe();
                ::close(closed.read);
                ::dup2(closed.write, STDOUT_FILENO);
            }
            ::signal(SIGPIPE, SIG_DFL);
            // An ignored SIGPIPE would stay ignored across exec, so the default is restored before
            // this call.
            execute(arguments, environment);
        },
        {}, std::chrono::seconds(20));
}

int runDetachingProgram(const std::vector<std::string>& arguments, std::string_view input)
{
    return run([&] { execute(arguments, {}); }, input, std::chrono::seconds(20), false).status;
}

ProcessRun runForked(const std::function<void()>& body, std::chrono::milliseconds timeLimit)
{
    return run(body, {}, timeLimit);
}

ProcessRun runForkedWithinCPU(const std::function<void()>& body, int cpuSeconds)
{
    // The time limit is ten times the processor limit, so 2 seconds of processor time may take 20
    // on a busy machine before it counts as timed out.
    return runForked(
        [&] {
            const rlimit limit { static_cast<rlim_t>(cpuSeconds), static_cast<rlim_t>(cpuSeconds) };
            setrlimit(RLIMIT_CPU, &limit);
            body();
        },
        std::chrono::seconds(10 * cpuSeconds));
}

} // namespace TestSupport
