// Loaded into quorvane with LD_PRELOAD by Benchmarks/many-tabs.sh, when QUORVANE_TAB_TIMING
// names a file: times the tab operations of a window that holds COUNT tabs
// (QUORVANE_TAB_TIMING_COUNT): a forwarded open, Ctrl+Tab and Ctrl+W.
//
// As in the key-timing module, a thread of its own sends a Shift key through XTest every 50 ms
// and the application's event filter notes when each arrives on the window's thread; the longest
// wait is the longest the window left a key unanswered. The thread drives the window:
//   1. the files QUORVANE_TAB_TIMING_FILES/tab-001.txt, tab-002.txt... are forwarded one at a
//      time (a second quorvane process on the file) until the window holds COUNT tabs, each once
//      the process is idle (it used less than a fifth of a core over a quarter second);
//   2. ROUNDS times (QUORVANE_TAB_TIMING_ROUNDS, default 10) Ctrl+Tab;
//   3. ROUNDS times Ctrl+W, each followed by a forwarded open (not timed) that brings the window
//      back to COUNT tabs.
// An operation lasts from its start until its tab shows (or is gone); its processor time is that
// of the window's thread from its start until the process is idle again. Then it writes one line
// to the file and ends the program:
//   tabs <n> open <median ms> <median cpu ms> <longest key ms> switch ... close ...
// with the figures of the last ROUNDS opens that made the COUNT tabs. A step that does not happen
// within 2 minutes writes "timeout".

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct _XDisplay; // Xlib's Display

namespace {

using Clock = std::chrono::steady_clock;

// The keys this thread sends, through a display connection of its own. Defined at the end of the
// file, after the X11 headers, whose macros would break Qt's.
class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    void tapShift();
    // Control with Tab or W.
    void tapControlTab();
    void tapControlW();
    // Asks the window manager to activate `window`.
    void activate(unsigned long window);

private:
    _XDisplay* display_;
};

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The processor time this process has used, all its threads, in clock ticks.
long long processorTicks()
{
    std::ifstream stat("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::size_t at = line.rfind(')') + 2;
    // Fields 14 and 15, user and system time, are the 12th and 13th after the name.
    for (int field = 0; field < 11 && at < line.size(); ++field)
        at = line.find(' ', at) + 1;
    char* end = nullptr;
    const long long user = std::strtoll(line.c_str() + at, &end, 10);
    return user + std::strtoll(end, nullptr, 10);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2];
}

// What the window's thread shows, read by the driver.
struct Shown {
    std::atomic<unsigned long> window = 0;
    std::atomic<int> tab = -1;
    std::atomic<int> tabs = 0;
    std::atomic<bool> active = false;
};

// The figures of one kind of operation.
struct Timings {
    std::vector<double> times;
    std::vector<double> processor;
    double longestKey = 0;

    std::string text() const
    {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%.0f %.1f %.0f", median(times), median(processor), longestKey);
        return buffer;
    }
};

class Probe final : public QObject {
public:
    explicit Probe(std::string output)
        : QObject(qApp)
        , output_(std::move(output))
    {
        pthread_getcpuclockid(pthread_self(), &windowThreadClock_);
        qApp->installEventFilter(this);
        poll_.setInterval(5);
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start();
        driver_ = std::thread([this] { drive(); });
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { stop(); });
    }
    ~Probe() override { stop(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Seen first by the window, once, before it goes to the widget with the focus.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift
            && watched->isWindowType()) {
            const Clock::time_point now = Clock::now();
            const std::lock_guard lock(mutex_);
            if (!sent_.empty()) {
                waits_.push_back(millisecondsBetween(sent_.front(), now));
                sent_.pop_front();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void look()
    {
        if (!window_) {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->isVisible() && top->inherits("Quorvane::DocumentWindow"))
                    window_ = top;
            }
            if (!window_)
                return;
            shown_.window = static_cast<unsigned long>(window_->winId());
        }
        if (!tabBar_)
            tabBar_ = window_->findChild<QTabBar*>();
        shown_.active = window_->isActiveWindow();
        shown_.tabs = tabBar_ ? tabBar_->count() : 1;
        shown_.tab = tabBar_ ? tabBar_->currentIndex() : 0;
    }

    void stop()
    {
        stopping_ = true;
        if (driver_.joinable())
            driver_.join();
    }

    double windowThreadMilliseconds() const
    {
        timespec used {};
        clock_gettime(windowThreadClock_, &used);
        return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
    }

    // Waits, sending keys, until `done` holds; false after 2 minutes or when stopped.
    template <typename Done> bool sendKeysUntil(Keyboard& keyboard, Done done)
    {
        const Clock::time_point since = Clock::now();
        while (!done()) {
            if (stopping_ || millisecondsBetween(since, Clock::now()) > 120'000)
                return false;
            {
                const std::lock_guard lock(mutex_);
                sent_.push_back(Clock::now());
            }
            keyboard.tapShift();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Sends keys until the process has used less than a fifth of a core over a quarter second.
    bool sendKeysUntilIdle(Keyboard& keyboard)
    {
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        long long before = processorTicks();
        Clock::time_point since = Clock::now();
        return sendKeysUntil(keyboard, [&] {
            if (millisecondsBetween(since, Clock::now()) < 250)
                return false;
            const long long after = processorTicks();
            const bool idle = (after - before) * 20 < ticksPerSecond;
            before = after;
            since = Clock::now();
            return idle;
        });
    }

    // Waits for the keys still on their way, and hands back the waits noted since the last call.
    std::vector<double> takeWaits()
    {
        for (int tries = 0; tries < 12'000 && !stopping_; ++tries) {
            {
                const std::lock_guard lock(mutex_);
                if (sent_.empty())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const std::lock_guard lock(mutex_);
        std::vector<double> waits = std::move(waits_);
        waits_.clear();
        return waits;
    }

    // Starts a second quorvane on `path`, which hands it to this window.
    static pid_t forward(const std::string& path)
    {
        char executable[4096] = {};
        if (readlink("/proc/self/exe", executable, sizeof executable - 1) <= 0)
            return -1;
        std::vector<char*> environment;
        for (char** entry = environ; *entry; ++entry) {
            if (std::strncmp(*entry, "LD_PRELOAD=", 11) != 0
                && std::strncmp(*entry, "QUORVANE_TAB_TIMING", 19) != 0)
                environment.push_back(*entry);
        }
        environment.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string argument = path;
        char* arguments[] = { executable, argument.data(), nullptr };
        pid_t child = -1;
        if (posix_spawn(&child, executable, &actions, nullptr, arguments, environment.data()) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        return child;
    }

    // Runs one operation: `start` begins it, `done` tells when it shows. False when it did not.
    template <typename Start, typename Done>
    bool time(Keyboard& keyboard, Timings* timings, Start start, Done done)
    {
        takeWaits();
        const double processorBefore = windowThreadMilliseconds();
        const Clock::time_point since = Clock::now();
        start();
        // A key right behind the operation waits for all of it.
        if (!sendKeysUntil(keyboard, done))
            return false;
        const double took = millisecondsBetween(since, Clock::now());
        if (!sendKeysUntilIdle(keyboard))
            return false;
        const std::vector<double> waits = takeWaits();
        if (timings) {
            timings->times.push_back(took);
            timings->processor.push_back(windowThreadMilliseconds() - processorBefore);
            for (const double wait : waits)
                timings->longestKey = std::max(timings->longestKey, wait);
        }
        return true;
    }

    void drive()
    {
        Keyboard keyboard;
        if (!keyboard.isOpen())
            return report("no X display");
        const char* countSetting = std::getenv("QUORVANE_TAB_TIMING_COUNT");
        const char* roundsSetting = std::getenv("QUORVANE_TAB_TIMING_ROUNDS");
        const char* filesSetting = std::getenv("QUORVANE_TAB_TIMING_FILES");
        const int count = countSetting ? std::atoi(countSetting) : 3;
        const int rounds = roundsSetting ? std::atoi(roundsSetting) : 10;
        const std::string files = filesSetting ? filesSetting : ".";
        while (shown_.window == 0) {
            if (stopping_)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        keyboard.activate(shown_.window);
        // A key sent before the window has the focus goes elsewhere and is never answered.
        for (int tries = 0; !shown_.active && tries < 1'000; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!sendKeysUntilIdle(keyboard))
            return report("timeout");

        int nextFile = 1;
        pid_t child = -1;
        const auto openNext = [&](Timings* timings) {
            char name[32];
            std::snprintf(name, sizeof name, "/tab-%03d.txt", nextFile++);
            const int before = shown_.tabs;
            const bool opened = time(
                keyboard, timings, [&] { child = forward(files + name); },
                [&] { return shown_.tabs == before + 1 && shown_.tab == before; });
            if (child > 0)
                waitpid(child, nullptr, 0);
            return opened;
        };
        Timings opens;
        for (int tabs = shown_.tabs; tabs < count; ++tabs) {
            if (!openNext(count - tabs <= rounds ? &opens : nullptr))
                return report("timeout in the opens");
        }
        std::string line = "tabs " + std::to_string(shown_.tabs.load()) + " open " + opens.text();

        Timings switches;
        for (int round = 0; round < rounds; ++round) {
            const int from = shown_.tab;
            const int to = (from + 1) % shown_.tabs;
            if (!time(
                    keyboard, &switches, [&] { keyboard.tapControlTab(); }, [&] { return shown_.tab == to; }))
                return report(line + " timeout in the switches");
        }
        line += " switch " + switches.text();

        Timings closes;
        for (int round = 0; round < rounds; ++round) {
            const int before = shown_.tabs;
            if (!time(
                    keyboard, &closes, [&] { keyboard.tapControlW(); },
                    [&] { return shown_.tabs == before - 1; })
                || !openNext(nullptr))
                return report(line + " timeout in the closes");
        }
        line += " close " + closes.text();
        report(line);
    }

    void report(const std::string& line)
    {
        std::ofstream(output_) << line << "\n";
        if (!stopping_)
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }

    std::string output_;
    clockid_t windowThreadClock_ {};
    QTimer poll_;
    QPointer<QWidget> window_;
    QPointer<QTabBar> tabBar_;
    Shown shown_;
    std::mutex mutex_;
    std::deque<Clock::time_point> sent_;
    std::vector<double> waits_;
    std::atomic<bool> stopping_ = false;
    std::thread driver_;
};

void startProbe()
{
    const char* output = std::getenv("QUORVANE_TAB_TIMING");
    // Only the application's own start; a QApplication of a later dialog or tool is not probed.
    if (!output || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    new Probe(output);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)

#include "ProbeKeys.h"

namespace {

using ProbeKeys::tap;

Keyboard::Keyboard()
    : display_(XOpenDisplay(nullptr))
{
}

Keyboard::~Keyboard()
{
    if (display_)
        XCloseDisplay(display_);
}

void Keyboard::tapShift()
{
    tap(display_, XK_Shift_L, false);
}

void Keyboard::tapControlTab()
{
    tap(display_, XK_Tab, true);
}

void Keyboard::tapControlW()
{
    tap(display_, XK_w, true);
}

void Keyboard::activate(unsigned long window)
{
    Display* display = display_;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // from a pager: the window manager does not second-guess it
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
        &event);
    XFlush(display);
}

} // namespace
