// Loaded into quorvane with LD_PRELOAD by Benchmarks/many-tabs.sh, when QUORVANE_TAB_TIMING
// names a file: times the tab operations of a window that holds COUNT tabs
// (QUORVANE_TAB_TIMING_COUNT): a forwarded open, Ctrl+Tab and Ctrl+W.
//
// As in the key-timing module, a thread of its own sends a Shift key every 50 ms and times its
// answer (see KeyTiming.h), and drives the window:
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

#include "KeyTiming.h"

#include <QApplication>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace KeyTiming;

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
        keys_.noteArrival(watched, event);
        return QObject::eventFilter(watched, event);
    }

private:
    void look()
    {
        if (!window_) {
            window_ = shownDocumentWindow();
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
        keys_.stop();
        if (driver_.joinable())
            driver_.join();
    }

    double windowThreadMilliseconds() const
    {
        timespec used {};
        clock_gettime(windowThreadClock_, &used);
        return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
    }

    // Waits for the keys still on their way, and hands back the waits noted since the last call.
    std::vector<double> takeWaits()
    {
        keys_.waitForKeysInFlight();
        return keys_.takeWaits();
    }

    // Starts a second quorvane on `path`, which hands it to this window.
    static pid_t forward(const std::string& path)
    {
        char executable[4096] = {};
        if (readlink("/proc/self/exe", executable, sizeof executable - 1) <= 0)
            return -1;
        std::vector<char*> environment = environmentWithout("QUORVANE_TAB_TIMING");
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
        if (!keys_.sendKeysUntil(keyboard, done))
            return false;
        const double took = millisecondsBetween(since, Clock::now());
        if (!keys_.sendKeysUntilIdle(keyboard))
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
        if (!keys_.activateWhenShown(keyboard, shown_.window, shown_.active))
            return;
        if (!keys_.sendKeysUntilIdle(keyboard))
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

    void report(const std::string& line) { KeyTiming::report(output_, line, keys_.stopping()); }

    std::string output_;
    clockid_t windowThreadClock_ {};
    QTimer poll_;
    QPointer<QWidget> window_;
    QPointer<QTabBar> tabBar_;
    Shown shown_;
    // Idle: less than a fifth of a core over a quarter second.
    KeySender keys_ {
        { .timeoutMilliseconds = 120'000, .idleMilliseconds = 250, .idleShare = 20, .inFlightTries = 12'000 }
    };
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
