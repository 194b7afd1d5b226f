#include "PrivateDesktop.h"

#include "ProcessRun.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& arguments, const std::string& display, int keepOpen = -1)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (const int devNull = ::open("/dev/null", O_RDWR); devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        if (keepOpen >= 0)
            ::fcntl(keepOpen, F_SETFD, 0);
        if (!display.empty())
            ::setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<unsigned long> windowItems(Display* display, Window window, const char* name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, type, &actualType,
                           &format, &count, &remaining, &data) == Success && data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

} // namespace

PrivateDesktop::PrivateDesktop(std::vector<Monitor> monitors)
{
    start(monitors);
    if (!available()) {
        stop(manager_);
        stop(server_);
    }
}

PrivateDesktop::~PrivateDesktop()
{
    stop(manager_);
    stop(server_);
}

void PrivateDesktop::start(const std::vector<Monitor>& monitors)
{
    int width = 0;
    int height = 0;
    for (const Monitor& monitor : monitors) {
        width = std::max(width, monitor.x + monitor.width);
        height = std::max(height, monitor.y + monitor.height);
    }

    // The server picks a free display number and writes it to this pipe.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        problem_ = "pipe failed";
        return;
    }
    server_ = spawn({"Xvfb", "-displayfd", std::to_string(ends[1]), "-noreset", "-nolisten", "tcp", "-screen", "0",
                     std::to_string(width) + "x" + std::to_string(height) + "x24"},
                    "", ends[1]);
    ::close(ends[1]);
    std::string number;
    pollfd ready{ends[0], POLLIN, 0};
    char buffer[32];
    while (::poll(&ready, 1, 10000) > 0) {
        const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(count));
        if (number.find('\n') != std::string::npos)
            break;
    }
    ::close(ends[0]);
    number.erase(std::remove(number.begin(), number.end(), '\n'), number.end());
    if (number.empty()) {
        problem_ = "Xvfb did not start";
        return;
    }
    displayName_ = ":" + number;

    const Environment environment = {{"DISPLAY", displayName_}};
    for (std::size_t index = 0; index < monitors.size(); ++index) {
        const Monitor& m = monitors[index];
        // The primary monitor holds the screen's one output, which is the primary output.
        const std::string geometry = std::to_string(m.width) + "/" + std::to_string(m.width / 4) + "x"
            + std::to_string(m.height) + "/" + std::to_string(m.height / 4) + "+" + std::to_string(m.x) + "+"
            + std::to_string(m.y);
        const ProcessRun set = runProgram(
            {"xrandr", "--setmonitor", m.name, geometry, index == 0 ? "screen" : "none"}, {}, environment);
        if (set.status != 0) {
            problem_ = "xrandr --setmonitor failed: " + set.error;
            return;
        }
    }

    manager_ = spawn({"openbox", "--sm-disable"}, displayName_);
    Display* display = XOpenDisplay(displayName_.c_str());
    if (!display) {
        problem_ = "cannot open " + displayName_;
        return;
    }
    const bool managing = waitFor([&] {
        return !windowItems(display, DefaultRootWindow(display), "_NET_SHOWING_DESKTOP", XA_CARDINAL).empty();
    });
    XCloseDisplay(display);
    if (!managing)
        problem_ = "openbox did not start";
}

TestWindow::TestWindow(const std::string& displayName, const std::string& className, int x, int y, int width,
                       int height)
    : display_(XOpenDisplay(displayName.c_str()))
{
    if (!display_)
        return;
    Display* display = display_;
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | USSize;
    hints->x = x;
    hints->y = y;
    hints->width = width;
    hints->height = height;
    XSetWMNormalHints(display, window_, hints);
    XFree(hints);
    std::string instance = className;
    XClassHint classHint{instance.data(), const_cast<char*>(className.c_str())};
    XSetClassHint(display, window_, &classHint);
    XStoreName(display, window_, ("Test window of " + className).c_str());
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    const auto framedAndFocused = [&] {
        const std::vector<unsigned long> active
            = windowItems(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        return !windowItems(display, window_, "_NET_FRAME_EXTENTS", XA_CARDINAL).empty() && !active.empty()
            && active.front() == window_;
    };
    // openbox may drop a map request that arrives while it is still starting; ask again then.
    for (int attempt = 0; attempt < 10 && !managed_; ++attempt) {
        XUnmapWindow(display, window_);
        XMapWindow(display, window_);
        XSync(display, False);
        managed_ = waitFor(framedAndFocused, std::chrono::milliseconds(1000));
    }
}

TestWindow::~TestWindow()
{
    if (display_)
        XCloseDisplay(display_);
}

} // namespace TestSupport
