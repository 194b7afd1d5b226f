/*
 * Carries signals into the Qt event loop through a pipe: the handler writes a byte, the notifier
 * sees the read end become readable, and drain() empties the pipe and emits the signal. The pipe
 * ends and the saved actions are file-wide because a signal handler receives no object. An
 * instance made while another holds the pipe stays inert, and its destructor changes nothing.
 */
#include "Quorvane/Core/Shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Quorvane {

namespace {

constexpr std::array handledSignals { SIGTERM, SIGHUP, SIGINT };

// The pipe's ends; -1 while no instance lives.
int readEnd = -1;
int writeEnd = -1;
std::array<struct sigaction, handledSignals.size()> previousActions {};

// Async-signal-safe: one write to a non-blocking pipe. A full pipe already wakes the reader.
extern "C" void noteSignal(int)
{
    // The handler may interrupt code between a failed call and its look at errno, so the value is
    // put back.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (readEnd >= 0)
        return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The ends are stored before any handler is installed, since noteSignal writes to writeEnd
    // from its first call.
    readEnd = ends[0];
    writeEnd = ends[1];
    notifier_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
    struct sigaction action { };
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (std::size_t index = 0; index < handledSignals.size(); ++index) {
        // A signal the starter chose to ignore (nohup, a background job's SIGINT) stays ignored.
        if (::sigaction(handledSignals[index], nullptr, &previousActions[index]) != 0)
            installed_ = false;
        else if (previousActions[index].sa_handler != SIG_IGN
            && ::sigaction(handledSignals[index], &action, nullptr) != 0)
            installed_ = false;
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier_)
        return;
    // The old actions return before the pipe closes, so that a late signal does not write to a
    // closed or reused descriptor.
    for (std::size_t index = 0; index < handledSignals.size(); ++index)
        ::sigaction(handledSignals[index], &previousActions[index], nullptr);
    notifier_.reset();
    ::close(readEnd);
    ::close(writeEnd);
    readEnd = -1;
    writeEnd = -1;
}

void TerminationSignals::drain()
{
    char bytes[64];
    // The read end does not block, so the loop stops once the pipe is empty. Three waiting bytes
    // give one emission; a signal arriving after the loop leaves a new byte and wakes the notifier
    // again.
    while (::read(readEnd, bytes, sizeof bytes) > 0) { }
    emit terminationRequested();
}

} // namespace Quorvane
