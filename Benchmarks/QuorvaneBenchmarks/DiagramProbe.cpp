// Starts Quorvane (or any program) on the current X display and prints, in milliseconds from exec,
// when its window mapped and when a Mermaid diagram showed in it:
//
//   quorvane-diagram-probe [--map-only] -- PROGRAM ARGUMENTS...
//
// prints "map <ms> diagram <ms>" (with --map-only just "map <ms>") on one line, then ends the
// program. A diagram counts as shown once
// 400 pixels of the window have the light diagram theme's node fill (#f4f1ff), which nothing else
// of the window uses. Both are found to within 25 ms; a step that does not happen within two
// minutes prints "timeout".

#include "ProbeWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ProbeWindows;

// A request on a window that is gone (a program that replaces its window, or one that ended) fails
// quietly, and the probe looks for the window again.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

bool nodeFill(unsigned long pixel)
{
    const auto near = [](unsigned long value, unsigned long wanted) {
        return value + 3 >= wanted && value <= wanted + 3;
    };
    return near((pixel >> 16) & 0xFF, 0xF4) && near((pixel >> 8) & 0xFF, 0xF1) && near(pixel & 0xFF, 0xFF);
}

bool showsDiagram(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return false;
    int filled = 0;
    for (int y = 0; y < attributes.height && filled < 400; ++y) {
        for (int x = 0; x < attributes.width; ++x)
            filled += nodeFill(XGetPixel(image, x, y)) ? 1 : 0;
    }
    XDestroyImage(image);
    return filled >= 400;
}

} // namespace

int main(int argc, char** argv)
{
    const bool mapOnly = argc > 1 && std::string(argv[1]) == "--map-only";
    const int separator = mapOnly ? 2 : 1;
    if (argc < separator + 2 || std::string(argv[separator]) != "--") {
        std::fprintf(stderr, "usage: %s [--map-only] -- PROGRAM ARGUMENTS...\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreError);
    const Clock::time_point start = Clock::now();
    const pid_t child = startProgram(argv + separator + 1);
    int status = 0;
    const auto finish = [&](int code) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        std::printf("\n");
        XCloseDisplay(display);
        return code;
    };
    const auto timedOut
        = [&] { return millisecondsSince(start) > 120'000 || waitpid(child, &status, WNOHANG) == child; };

    std::optional<Window> window;
    while (!(window = findWindow(display, DefaultRootWindow(display), child))) {
        if (timedOut()) {
            std::printf("timeout");
            return finish(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("map %.0f", millisecondsSince(start));
    std::fflush(stdout);
    if (mapOnly)
        return finish(0);
    // A whole-window grab costs the X server a little: seldom enough to leave it to the program.
    while (!showsDiagram(display, *window)) {
        if (const std::optional<Window> current = findWindow(display, DefaultRootWindow(display), child))
            window = current;
        if (timedOut()) {
            std::printf(" timeout");
            return finish(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::printf(" diagram %.0f", millisecondsSince(start));
    return finish(0);
}
