#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace Platform {

// A program's standard output as the one sink of its results. Writes go straight to the
// descriptor, and the first one that fails is remembered, so that output which never arrived (a
// full disk, a closed pipe) ends the program with a failure instead of success. A closed pipe is
// reported as a failed write, not by the signal that would end the program without a word.
class StandardOutput final {
public:
    // Standard output unless told otherwise. A descriptor that is not open at all is reported at
    // the first write; /dev/null stands in for it, so no file opened later takes its number.
    explicit StandardOutput(int descriptor = 1);
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    // Unbuffered: each write reaches the descriptor before it returns.
    std::ostream& stream() { return stream_; }

    // Closes the descriptor, which some file systems only then report a failed write for, and
    // answers the exit status: `status` when all output arrived; otherwise, after the line
    // "Error: cannot write to standard output: REASON" on `errors`, `failureStatus`, unless
    // `status` already tells a failure.
    int close(int status, int failureStatus, std::ostream& errors);

private:
    class Buffer;

    std::unique_ptr<Buffer> buffer_;
    std::ostream stream_;
};

} // namespace Platform
