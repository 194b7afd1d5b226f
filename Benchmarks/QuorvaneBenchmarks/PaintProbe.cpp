// Starts an editor on the current X display and prints, in milliseconds, when its window mapped,
// when it first painted text, and how long each typed character took to show:
//
//   quorvane-paint-probe KEYS [--line N] -- PROGRAM ARGUMENTS...
//
// With --line the keys are typed at the start of line N, reached through the editor's Jump to Line
// prompt (Ctrl+J) once the text shows: typing in the middle of a long text rather than at its start.
// prints "map <ms> paint <ms> idle <ms> keys <ms> <ms> ..." on one line, then ends the program (map
// and paint are found to within 10 ms, idle to within 250 ms, keystrokes to within 1 ms). Text
// counts as painted once 2 % (and less
// than half, which is a window not drawn yet) of the pixels in the middle band of the window are
// dark, and 1 % of those in the band's left part: text
// starts at the left edge, while a centred "Loading file…" overlay (a busy bar and its label) has
// none there, so the keys are typed only once the text itself shows. A keystroke counts as shown
// once more than 100 pixels of the window differ from before it (a blinking caret changes fewer).
// The keys wait until the program is idle (it used less than a fifth of a core over a quarter
// second): an editor may still be taking in the rest of a long text after its first paint, and
// the keys time typing, not that.
// PROBE_KEY_GAP_MS (at least 150, the default) is the pause before each key: a longer one lets an
// editor's work after a pause in typing (an autosave) start before the next key.
// A step that does not happen within its time limit prints "timeout" and ends the run.

#include "ProbeKeys.h"
#include "ProbeWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ProbeWindows;
using ProbeKeys::activate;
using ProbeKeys::tap;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned int> pixels;
};

std::optional<Image> grab(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return std::nullopt;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    Image result { attributes.width, attributes.height, {} };
    result.pixels.reserve(
        static_cast<std::size_t>(attributes.width) * static_cast<std::size_t>(attributes.height));
    for (int y = 0; y < attributes.height; ++y) {
        if (image->bits_per_pixel == 32) {
            // The common depth: a row is copied at once rather than a pixel at a time.
            const auto* row = reinterpret_cast<const unsigned int*>(image->data + y * image->bytes_per_line);
            result.pixels.insert(result.pixels.end(), row, row + attributes.width);
            continue;
        }
        for (int x = 0; x < attributes.width; ++x)
            result.pixels.push_back(static_cast<unsigned int>(XGetPixel(image, x, y)));
    }
    XDestroyImage(image);
    return result;
}

// The processor time `pid` has used, all its threads, in clock ticks; none once it is gone.
std::optional<long long> processorTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks: the fields are counted from its closing parenthesis.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < line.size()) {
        const std::size_t end = line.find(' ', at);
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // Fields 14 and 15 of the line, user and system time, are the 12th and 13th after the name.
    if (fields.size() < 13)
        return std::nullopt;
    return std::stoll(fields[11]) + std::stoll(fields[12]);
}

bool showsText(const Image& image)
{
    std::size_t dark = 0;
    std::size_t total = 0;
    std::size_t leftDark = 0;
    std::size_t leftTotal = 0;
    const int leftEnd = image.width * 3 / 10;
    for (int y = image.height * 3 / 10; y < image.height * 7 / 10; ++y) {
        for (int x = image.width / 10; x < image.width * 9 / 10; ++x) {
            const unsigned int pixel = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            const unsigned int level = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
            const std::size_t isDark = level < 3 * 128 ? 1U : 0U;
            dark += isDark;
            ++total;
            if (x < leftEnd) {
                leftDark += isDark;
                ++leftTotal;
            }
        }
    }
    // Mostly dark is a window not drawn yet, not text.
    return total > 0 && dark * 50 > total && dark * 2 < total && leftDark * 100 > leftTotal;
}

std::size_t differingPixels(const Image& first, const Image& second)
{
    if (first.width != second.width || first.height != second.height)
        return first.pixels.size();
    std::size_t differing = 0;
    for (std::size_t index = 0; index < first.pixels.size(); ++index)
        differing += first.pixels[index] != second.pixels[index] ? 1U : 0U;
    return differing;
}

} // namespace

int main(int argc, char** argv)
{
    std::string line;
    int programAt = 3;
    if (argc > 4 && std::string(argv[2]) == "--line") {
        line = argv[3];
        programAt = 5;
    }
    if (argc <= programAt || std::string(argv[programAt - 1]) != "--"
        || line.find_first_not_of("0123456789") != std::string::npos) {
        std::fprintf(stderr, "usage: %s KEYS [--line N] -- PROGRAM ARGUMENTS...\n", argv[0]);
        return 2;
    }
    const int keys = std::atoi(argv[1]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const Clock::time_point start = Clock::now();
    const pid_t child = startProgram(argv + programAt);
    int status = 0;
    const auto finish = [&](int code) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        std::printf("\n");
        XCloseDisplay(display);
        return code;
    };

    std::optional<Window> window;
    while (!(window = findWindow(display, DefaultRootWindow(display), child))) {
        if (millisecondsSince(start) > 120'000 || waitpid(child, &status, WNOHANG) == child) {
            std::printf("timeout");
            return finish(1);
        }
        // Seldom enough not to take the CPU and the X server from the program it waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf("map %.0f", millisecondsSince(start));
    std::fflush(stdout);
    for (;;) {
        if (const std::optional<Image> image = grab(display, *window); image && showsText(*image))
            break;
        if (millisecondsSince(start) > 600'000) {
            std::printf(" timeout");
            return finish(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::printf(" paint %.0f", millisecondsSince(start));
    std::fflush(stdout);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    for (std::optional<long long> before = processorTicks(child);;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        const std::optional<long long> after = processorTicks(child);
        if (!before || !after) {
            std::printf(" timeout");
            return finish(1);
        }
        if ((*after - *before) * 1000 < ticksPerSecond * 50)
            break;
        if (millisecondsSince(start) > 600'000) {
            std::printf(" timeout");
            return finish(1);
        }
        before = after;
    }
    std::printf(" idle %.0f keys", millisecondsSince(start));
    std::fflush(stdout);

    activate(display, *window);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!line.empty()) {
        tap(display, XK_j, true);
        // The prompt takes a moment to open and to take the keys.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        for (const char digit : line)
            tap(display, XK_0 + static_cast<KeySym>(digit - '0'));
        tap(display, XK_Return);
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    }
    const KeyCode key = XKeysymToKeycode(display, XK_x);
    const char* gapSetting = std::getenv("PROBE_KEY_GAP_MS");
    const int gap = gapSetting && std::atoi(gapSetting) >= 150 ? std::atoi(gapSetting) : 150;
    for (int typed = 0; typed < keys; ++typed) {
        std::optional<Image> before = grab(display, *window);
        // Let a blinking caret settle into the picture taken before the key.
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
        before = grab(display, *window);
        if (!before)
            return finish(1);
        const Clock::time_point pressed = Clock::now();
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XFlush(display);
        for (;;) {
            if (const std::optional<Image> after = grab(display, *window);
                after && differingPixels(*before, *after) > 100)
                break;
            if (millisecondsSince(pressed) > 60'000) {
                std::printf(" timeout");
                return finish(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::printf(" %.0f", millisecondsSince(pressed));
        std::fflush(stdout);
    }
    return finish(0);
}
