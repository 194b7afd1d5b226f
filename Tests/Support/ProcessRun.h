#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TestSupport {

struct ProcessRun {
    int status = -1; // exit status; -1 when the process did not exit normally
    std::string output; // all of standard output
    std::string error; // all of standard error
    bool timedOut = false; // the process, or one holding its streams, outlived the time limit
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs a program from an argument vector (no shell) with `input` on standard input, and waits
// until it has exited and both its output streams have ended.
ProcessRun runProgram(const std::vector<std::string>& arguments, std::string_view input = {},
    const Environment& environment = {}, std::chrono::milliseconds timeLimit = std::chrono::seconds(20));

// A standard output that takes nothing: the full device (writes fail with ENOSPC), or a pipe
// whose reading end is closed (EPIPE, and SIGPIPE, left at its default).
enum class BrokenOutput { fullDevice, closedPipe };

// Runs a program as runProgram does, with its standard output on `output`: `output` of the
// result stays empty.
ProcessRun runProgramWithBrokenOutput(
    const std::vector<std::string>& arguments, BrokenOutput output, const Environment& environment = {});

// Runs a program that leaves a background process holding its output streams (as xclip -i
// does): its output is discarded and only its own exit is awaited. Returns its exit status.
int runDetachingProgram(const std::vector<std::string>& arguments, std::string_view input);

// Runs `body` in a forked copy of this process, which then exits with status 0, with the same
// waiting rule as runProgram.
ProcessRun runForked(
    const std::function<void()>& body, std::chrono::milliseconds timeLimit = std::chrono::seconds(20));

// runForked with the copy's processor time limited to `cpuSeconds` (it is killed past them), for
// hostile inputs that a pass rescanning the text per opener would take minutes over.
ProcessRun runForkedWithinCPU(const std::function<void()>& body, int cpuSeconds);

} // namespace TestSupport
