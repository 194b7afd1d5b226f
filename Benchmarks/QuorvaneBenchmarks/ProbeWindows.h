#pragma once

// What the launch probes share: a clock from exec, and the program's top-level window found by its
// process id below the window manager's frames.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <optional>

#include <cstdio>

#include <sys/types.h>
#include <unistd.h>

namespace ProbeWindows {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline std::optional<unsigned long> windowPid(Display* display, Window window)
{
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> pid;
    if (XGetWindowProperty(
            display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data)
            == Success
        && data) {
        if (count == 1 && format == 32)
            pid = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
    }
    return pid;
}

// A viewable top-level client window of the process, searched below the window manager's frames.
inline std::optional<Window> findWindow(Display* display, Window parent, pid_t pid, int depth = 0)
{
    Window root = 0;
    Window parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int index = 0; index < count && !found; ++index) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[index], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        if (windowPid(display, children[index]) == static_cast<unsigned long>(pid) && attributes.width > 200)
            found = children[index];
        else if (depth < 2)
            found = findWindow(display, children[index], pid, depth + 1);
    }
    if (children)
        XFree(children);
    return found;
}

// Starts `command` (a null-ended argument list) with its standard output thrown away.
inline pid_t startProgram(char** command)
{
    const pid_t child = fork();
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            _exit(127);
        execvp(command[0], command);
        _exit(127);
    }
    return child;
}

} // namespace ProbeWindows
