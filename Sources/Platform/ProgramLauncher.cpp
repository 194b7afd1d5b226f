/*
 * Starts a program with its input and output on /dev/null, then watches it for a short while. A
 * program that ends within that time is reported with its status and what it wrote to standard
 * error; one that outlasts it is left to a detached thread that waits for its end. Failing to
 * start is a LaunchError.
 */
#include "Platform/ProgramLauncher.h"

#include "Platform/FileDescriptor.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace Platform {

namespace {

// Ties the init and destroy calls together, so the actions are freed also when launch throws.
class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_ {};
};

// The child writes through a duplicate that shares this file's offset, which therefore stands
// after its last output. pread with an offset of its own starts at the beginning and leaves the
// shared one alone.
std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(descriptor, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
}

// Follows the shell's convention: exit code 3 gives 3, death by SIGKILL (9) gives 137.
int statusOf(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

ProgramOutcome PosixProgramLauncher::launch(
    const std::vector<std::string>& arguments, std::chrono::milliseconds earlyExitWait)
{
    if (arguments.empty())
        throw LaunchError("no program to start");
    // Standard error goes to memory, read back only if the program ends early.
    const FileDescriptor errorFile(::memfd_create("launched-stderr", MFD_CLOEXEC));
    if (errorFile.get() < 0)
        throw LaunchError(std::string("cannot start ") + arguments.front() + ": " + std::strerror(errno));
    // These run in the child, in order. The copy made as descriptor 2 does not inherit
    // close-on-exec, so it survives the exec while the original closes.
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), errorFile.get(), 2);
    // The pointers borrow the strings in `arguments`, which outlive the spawn call; the list must
    // end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The first argument is used as a path, with no search through PATH. The error is the return
    // value, not errno.
    const int failure
        = ::posix_spawn(&pid, arguments.front().c_str(), actions.get(), nullptr, argv.data(), environ);
    if (failure != 0)
        throw LaunchError(std::string("cannot start ") + arguments.front() + ": " + std::strerror(failure));

    const auto deadline = std::chrono::steady_clock::now() + earlyExitWait;
    for (;;) {
        int waitStatus = 0;
        const pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid)
            return { true, statusOf(waitStatus), readAll(errorFile.get()) };
        // The child cannot be waited for, for instance because it was already reaped: it counts as
        // ended, with status -1.
        if (done < 0 && errno != EINTR)
            return { true, -1, readAll(errorFile.get()) };
        // Checked after waitpid, so even a wait of zero looks at the child once.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running: it is left to run, and reaped whenever it ends.
    std::thread([pid] {
        // Only the pid is captured, by value, as this thread outlives the call.
        int waitStatus = 0;
        while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) { }
    }).detach();
    return { false, 0, {} };
}

} // namespace Platform
