/*
 * Runs a throwaway X server and window manager as child processes and waits until a client can
 * really use them. Each constructor settles a screen size and hands it to start(), which launches
 * Xvfb, reads the display number it picked from a pipe, splits the screen with xrandr, then
 * launches openbox and polls until a probe window gets mapped. The order matters, since xrandr,
 * openbox and the probes all need the display name. A step that fails returns early and leaves
 * displayName_ empty or windowManager_ at -1, which is what available() tests.
 */
#include "PrivateDesktop.h"

#include "ProcessRun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with its output discarded; `keptFd` stays open in it.
pid_t launch(std::vector<std::string> arguments, const std::string& display, int keptFd = -1)
{
    // The parent gets the child's pid, or -1 when fork fails. A program that can't be executed
    // still yields a valid pid, and its child exits with 127.
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (const int devNull = ::open("/dev/null", O_RDWR); devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }
    // Clears the close-on-exec flag that pipe2 set in start(); otherwise exec would close the
    // descriptor named in -displayfd.
    if (keptFd >= 0)
        ::fcntl(keptFd, F_SETFD, 0);
    if (!display.empty())
        ::setenv("DISPLAY", display.c_str(), 1);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    // Reached only when exec failed. _exit skips the exit handlers and stream flushing that the
    // copy inherited from the test process.
    _exit(127);
}

void stop(pid_t pid)
{
    // kill() with -1 would signal every process this user may signal, and with 0 the whole process
    // group, so a child that was not started must stop here.
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

// The display number the server writes once it accepts connections.
std::string announcedDisplay(int fd)
{
    std::string number;
    // The number is read byte by byte up to the newline: "99" and a newline give ":99". The 200 ms
    // poll keeps the deadline checked while the server is silent.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        pollfd pipe { fd, POLLIN, 0 };
        if (::poll(&pipe, 1, 200) <= 0)
            continue;
        char c = 0;
        // End of file comes here when Xvfb exits before finishing the line, and the result is then
        // empty.
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return number.empty() ? std::string() : ":" + number;
        number += c;
    }
    return {};
}

bool windowManagerRuns(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    // Under the EWMH convention a running manager sets this property on the root window, so one
    // item there means a manager has announced itself.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, XDefaultRootWindow(display), check, 0, 1, False,
        AnyPropertyType, &type, &format, &count, &remaining, &data);
    const bool runs = status == Success && count == 1;
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return runs;
}

// Openbox announces itself before it handles map requests; a request sent in between is lost.
// Ready means a new window gets mapped.
bool mapsWindows(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display)
        return false;
    const Window window = XCreateSimpleWindow(display, XDefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    // Selected before the map request, or the MapNotify could be sent before this client listens
    // for it.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XFlush(display);
    bool mapped = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(500);
    XEvent event;
    while (!mapped && Clock::now() < deadline) {
        // This check doesn't block, so a window that is never mapped costs half a second and not
        // the whole test.
        mapped = XCheckTypedWindowEvent(display, window, MapNotify, &event);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    // The next client may get the same window id; the manager must have let go of this one first.
    const Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Clock::time_point released = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < released) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        bool listed = false;
        if (XGetWindowProperty(display, XDefaultRootWindow(display), clients, 0, 1024, False, XA_WINDOW,
                &type, &format, &count, &remaining, &data)
                == Success
            && data && format == 32) {
            // Xlib hands out format 32 items as C longs, 8 bytes each on 64-bit Linux, so reading
            // them as 32-bit integers would split the ids.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            listed = std::find(ids, ids + count, window) != ids + count;
        }
        if (data)
            XFree(data);
        if (!listed)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    return mapped;
}

} // namespace

PrivateDesktop::PrivateDesktop()
{
    start(1280, 800, {});
}

PrivateDesktop::PrivateDesktop(int width, int height)
{
    start(width, height, {});
}

PrivateDesktop::PrivateDesktop(const std::vector<Monitor>& monitors)
{
    int width = 0;
    int height = 0;
    // The screen is the bounding box from the origin: 1920x1080 at 0,0 beside 1280x720 at 1920,0
    // needs 3200x1080.
    for (const Monitor& monitor : monitors) {
        width = std::max(width, monitor.x + monitor.width);
        height = std::max(height, monitor.y + monitor.height);
    }
    start(width, height, monitors);
}

void PrivateDesktop::start(int width, int height, const std::vector<Monitor>& monitors)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return;
    server_ = launch(
        { "Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0",
            std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset" },
        {}, ends[1]);
    ::close(ends[1]);
    // The parent's write end is closed by now, so the server holds the last one and its death ends
    // the read at once instead of after 20 seconds.
    displayName_ = announcedDisplay(ends[0]);
    ::close(ends[0]);
    if (displayName_.empty())
        return;
    for (std::size_t index = 0; index < monitors.size(); ++index) {
        // For 1920x1080 at 1920,0 the geometry below becomes "1920/480x1080/270+1920+0".
        const Monitor& m = monitors[index];
        // Sizes in millimetres matter to nobody here. The primary monitor takes the screen's one
        // output, which is the primary output.
        const std::string geometry = std::to_string(m.width) + "/" + std::to_string(m.width / 4) + "x"
            + std::to_string(m.height) + "/" + std::to_string(m.height / 4) + "+" + std::to_string(m.x) + "+"
            + std::to_string(m.y);
        const ProcessRun set
            = runProgram({ "xrandr", "--setmonitor", m.name, geometry, index == 0 ? "screen" : "none" }, {},
                { { "DISPLAY", displayName_ } });
        if (set.status != 0)
            return;
    }
    windowManager_ = launch({ "openbox" }, displayName_);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    // The probe window is tried only once a manager has announced itself; each round repeats both
    // checks.
    while (!windowManagerRuns(displayName_) || !mapsWindows(displayName_)) {
        if (Clock::now() > deadline) {
            // Resetting the pid to -1 makes available() false and keeps end() from signalling a
            // process already reaped.
            stop(std::exchange(windowManager_, -1));
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

PrivateDesktop::~PrivateDesktop()
{
    end();
}

void PrivateDesktop::end()
{
    // The exchange makes a second call harmless, as when the destructor follows an explicit end().
    // The manager goes first, while its server still exists.
    stop(std::exchange(windowManager_, -1));
    stop(std::exchange(server_, -1));
}

} // namespace TestSupport
