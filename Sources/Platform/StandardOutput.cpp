/*
 * Writes a stream's bytes straight to a descriptor and keeps the first error until the end. The
 * stream passes its output to Buffer, whose writeAll records a failure and refuses later data.
 * StandardOutput::close then flushes, closes the descriptor and turns a recorded failure into a
 * message and an exit status. /dev/null takes over a descriptor found closed or closed here, so
 * its number is not reused.
 */
#include "Platform/StandardOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <streambuf>
#include <string_view>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace Platform {

namespace {

// Puts /dev/null at `descriptor`; false when it cannot.
bool occupyWithNull(int descriptor)
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return false;
    // open takes the lowest free number, so /dev/null may land on the wanted descriptor at once;
    // closing it as below would free the number again.
    if (null == descriptor) {
        // Opened without close-on-exec at the standard number, as programs started later expect.
        ::fcntl(descriptor, F_SETFD, 0);
        return true;
    }
    const bool placed = ::dup2(null, descriptor) == descriptor;
    ::close(null);
    return placed;
}

// Blocks SIGPIPE on this thread while it lives, and takes back the one a write to a closed pipe
// raised, unless one was already pending before.
class PipeSignalHold {
public:
    PipeSignalHold()
    {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        // A SIGPIPE that was pending before belongs to someone else and must survive the
        // destructor.
        wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~PipeSignalHold()
    {
        if (raised_ && !wasPending_) {
            // With a zero timeout the signal is taken if it is there, without waiting. This has to
            // come before the mask is restored, or the signal would be delivered.
            const timespec none {};
            while (::sigtimedwait(&pipeOnly_, nullptr, &none) < 0 && errno == EINTR) { }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHold(const PipeSignalHold&) = delete;
    PipeSignalHold& operator=(const PipeSignalHold&) = delete;

    void noteBrokenPipe() { raised_ = true; }

private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
    bool raised_ = false;
};

} // namespace

// Sets up no put area, so characters reach xsputn or overflow directly and nothing is held back.
class StandardOutput::Buffer final : public std::streambuf {
public:
    explicit Buffer(int descriptor)
        : descriptor_(descriptor)
    {
        if (::fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
            closedAtStart_ = true;
            occupyWithNull(descriptor);
        }
    }

    // The first failure's errno; 0 while every write arrived.
    int failure() const { return failure_; }

    void close()
    {
        if (closed_)
            return;
        closed_ = true;
        if (closedAtStart_)
            return;
        // An earlier write error is kept, as it is the one to report.
        if (::close(descriptor_) != 0 && errno != EINTR && failure_ == 0)
            failure_ = errno;
        occupyWithNull(descriptor_);
    }

protected:
    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        return writeAll(std::string_view(data, static_cast<std::size_t>(count))) ? count : 0;
    }

    int_type overflow(int_type character) override
    {
        if (traits_type::eq_int_type(character, traits_type::eof()))
            return traits_type::not_eof(character);
        const char byte = traits_type::to_char_type(character);
        return writeAll(std::string_view(&byte, 1)) ? character : traits_type::eof();
    }

private:
    bool writeAll(std::string_view data)
    {
        if (data.empty())
            return true;
        if (failure_ == 0 && (closed_ || closedAtStart_))
            failure_ = EBADF;
        if (failure_ != 0)
            return false;
        PipeSignalHold hold;
        // write may take just part of the data: of 10 bytes with 4 accepted, the next round sends
        // the other 6.
        while (!data.empty()) {
            const ssize_t written = ::write(descriptor_, data.data(), data.size());
            if (written > 0) {
                data.remove_prefix(static_cast<std::size_t>(written));
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            // A write that takes nothing sets no errno, so EIO stands in for it.
            failure_ = written < 0 ? errno : EIO;
            if (failure_ == EPIPE)
                hold.noteBrokenPipe();
            return false;
        }
        return true;
    }

    int descriptor_;
    bool closedAtStart_ = false;
    bool closed_ = false;
    int failure_ = 0;
};

StandardOutput::StandardOutput(int descriptor)
    : buffer_(std::make_unique<Buffer>(descriptor))
    , stream_(buffer_.get())
{
}

StandardOutput::~StandardOutput() = default;

// Flushing and closing come before the check because either can bring out an error. With status 0
// and failureStatus 1 a failed write gives 1; a status of 2 stays 2.
int StandardOutput::close(int status, int failureStatus, std::ostream& errors)
{
    stream_.flush();
    buffer_->close();
    if (buffer_->failure() == 0)
        return status;
    errors << "Error: cannot write to standard output: " << std::strerror(buffer_->failure()) << '\n';
    errors.flush();
    return status != 0 ? status : failureStatus;
}

} // namespace Platform
