// Loaded into quorvane with LD_PRELOAD by Benchmarks/json-one-line.sh, when
// QUORVANE_KEY_TIMING names a file: times how long the window takes to answer keys while a JSON
// or XML file opens and while it comes back to that file's tab, and when the file's tree shows.
// With QUORVANE_KEY_TIMING_FORWARD it times a forwarded open instead (Benchmarks/forwarded-open.sh;
// see driveForward).
//
// A thread of its own sends a Shift key every 50 ms and times its answer (see KeyTiming.h), and
// drives the window as a user would:
//   1. the open: from the start of the process until the tree shows and the process is idle (it
//      used less than a fifth of a core over half a second);
//   2. RETURNS times (QUORVANE_KEY_TIMING_RETURNS, default 3): Ctrl+N opens a new tab, and once
//      the process is idle Ctrl+Tab returns to the file's tab; the return lasts until that tab's
//      tree shows again, and its keys until the process is idle again.
// Then it writes one line to the file and ends the program:
//   tree <ms> idle <ms> open-keys <n> <median ms> <longest ms> returns <ms>... return-keys <n> <median ms>
//   <longest ms>
// Times of the open count from the start of the process (to within 10 ms), those of a return from
// its Ctrl+Tab. A step that does not happen within 10 minutes writes "timeout".
// QUORVANE_KEY_TIMING_SLOW=<ms> also writes each key that waited longer to standard error, with
// when it was sent: from the process's start, and on the monotonic clock, which `perf record -k
// CLOCK_MONOTONIC` stamps its samples with.

#include "KeyTiming.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QListView>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace KeyTiming;

// When the process started, on the steady clock: its start in clock ticks since boot, against
// the boot clock now.
Clock::time_point processStart()
{
    std::ifstream stat("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = line.rfind(')');
    std::size_t at = close + 2;
    // Field 22, the 20th after the name.
    for (int field = 0; field < 19 && at < line.size(); ++field)
        at = line.find(' ', at) + 1;
    const double startTicks = std::strtod(line.c_str() + at, nullptr);
    timespec boot {};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double sinceStart = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) / 1e9
        - startTicks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return Clock::now()
        - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sinceStart));
}

struct Summary {
    std::size_t count = 0;
    double median = 0;
    double longest = 0;
};

Summary summarise(std::vector<double> waits)
{
    if (waits.empty())
        return {};
    std::sort(waits.begin(), waits.end());
    return { waits.size(), waits[(waits.size() - 1) / 2], waits.back() };
}

// What the window's thread shows, read by the driver.
struct Shown {
    std::atomic<unsigned long> window = 0;
    std::atomic<bool> tree = false;
    std::atomic<int> tab = -1;
    std::atomic<int> tabs = 0;
    std::atomic<bool> active = false;
};

class Probe final : public QObject {
public:
    explicit Probe(std::string output)
        : QObject(qApp)
        , output_(std::move(output))
        , start_(processStart())
    {
        qApp->installEventFilter(this);
        poll_.setInterval(10);
        connect(&poll_, &QTimer::timeout, this, [this] { look(); });
        poll_.start();
        driver_ = std::thread([this] { drive(); });
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { stop(); });
    }
    ~Probe() override { stop(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const std::optional<KeySender::Arrival> arrival = keys_.noteArrival(watched, event);
        if (arrival && slowerThan_ && arrival->wait > *slowerThan_)
            std::fprintf(stderr, "slow key %.0f ms, sent at %.3f s (monotonic %.3f)\n", arrival->wait,
                millisecondsBetween(start_, arrival->sent) / 1000,
                std::chrono::duration<double>(arrival->sent.time_since_epoch()).count());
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
        // The JSON tree's buttons show while the active tab's tree does, and the XML tree's list
        // while it has rows; the tab bar comes with a second tab.
        if (!treeButtons_)
            treeButtons_ = window_->findChild<QWidget*>(QStringLiteral("jsonTreeExpandCollapseButtons"));
        if (!xmlRows_) {
            if (QWidget* xmlTree = window_->findChild<QWidget*>(QStringLiteral("xmlTreeView")))
                xmlRows_ = xmlTree->findChild<QListView*>();
        }
        if (!tabBar_)
            tabBar_ = window_->findChild<QTabBar*>();
        shown_.active = window_->isActiveWindow();
        shown_.tree = (treeButtons_ && treeButtons_->isVisible())
            || (xmlRows_ && xmlRows_->isVisible() && xmlRows_->model() && xmlRows_->model()->rowCount() > 0);
        shown_.tabs = tabBar_ ? tabBar_->count() : 1;
        shown_.tab = tabBar_ ? tabBar_->currentIndex() : 0;
    }

    void stop()
    {
        keys_.stop();
        if (driver_.joinable())
            driver_.join();
    }

    void drive()
    {
        Keyboard keyboard;
        if (!keyboard.isOpen())
            return report("no X display");
        std::string line;
        // A step that timed out still tells how the keys fared until then.
        const auto finish = [&](const std::string& last) {
            if (last.find("timeout") == std::string::npos)
                return report(line);
            const Summary keys = summarise(keys_.takeWaits());
            report(line + last + " keys " + std::to_string(keys.count) + " "
                + std::to_string(std::lround(keys.median)) + " " + std::to_string(std::lround(keys.longest)));
        };
        if (!keys_.activateWhenShown(keyboard, shown_.window, shown_.active))
            return finish("timeout");
        if (const char* command = std::getenv("QUORVANE_KEY_TIMING_FORWARD"))
            return driveForward(keyboard, command, line, finish);
        if (std::getenv("QUORVANE_KEY_TIMING_UNDO"))
            return driveUndo(keyboard, line, finish);
        // The open: keys until the tree shows, and on until the process is idle.
        if (!keys_.sendKeysUntil(keyboard, [this] { return shown_.tree.load(); }))
            return finish("timeout");
        line += "tree " + std::to_string(std::lround(millisecondsBetween(start_, Clock::now())));
        if (!keys_.sendKeysUntilIdle(keyboard) || !keys_.waitForKeysInFlight())
            return finish(" timeout");
        line += " idle " + std::to_string(std::lround(millisecondsBetween(start_, Clock::now())));
        const Summary open = summarise(keys_.takeWaits());
        line += " open-keys " + std::to_string(open.count) + " " + std::to_string(std::lround(open.median))
            + " " + std::to_string(std::lround(open.longest));

        const char* returnsSetting = std::getenv("QUORVANE_KEY_TIMING_RETURNS");
        const int returns = returnsSetting ? std::atoi(returnsSetting) : 3;
        const int fileTab = shown_.tab;
        line += " returns";
        for (int round = 0; round < returns; ++round) {
            round == 0 ? keyboard.tapControlN() : keyboard.tapControlTab();
            if (!keys_.sendKeysUntil(keyboard, [&] { return shown_.tabs >= 2 && shown_.tab != fileTab; })
                || !keys_.sendKeysUntilIdle(keyboard))
                return finish(" timeout");
            const Clock::time_point back = Clock::now();
            keyboard.tapControlTab();
            if (!keys_.sendKeysUntil(keyboard, [&] { return shown_.tab == fileTab && shown_.tree; }))
                return finish(" timeout");
            // Two appends: GCC 12 warns falsely (-Wrestrict) on " " + std::to_string(...) here.
            line += " ";
            line += std::to_string(std::lround(millisecondsBetween(back, Clock::now())));
            if (!keys_.sendKeysUntilIdle(keyboard) || !keys_.waitForKeysInFlight())
                return finish(" timeout");
        }
        const Summary keys = summarise(keys_.takeWaits());
        line += " return-keys " + std::to_string(keys.count) + " " + std::to_string(std::lround(keys.median))
            + " " + std::to_string(std::lround(keys.longest));
        finish("");
    }

    // Benchmarks/forwarded-open.sh: once the window is idle on its own file, runs the command (a
    // second launch that hands a file over) and times the keys until the forwarded file's tab
    // shows and on until the process is idle again:
    //   forward <ms to the tab> idle <ms> forward-keys <n> <median ms> <longest ms>
    // With QUORVANE_KEY_TIMING_RELOAD it then reloads the file (Ctrl+R) and times the keys until the
    // process is idle again:
    //   reload <ms to idle> reload-keys <n> <median ms> <longest ms>
    template <typename Finish>
    void driveForward(Keyboard& keyboard, const std::string& command, std::string& line, Finish finish)
    {
        if (!keys_.sendKeysUntilIdle(keyboard) || !keys_.waitForKeysInFlight())
            return finish("timeout");
        keys_.takeWaits();
        const int tabs = shown_.tabs;
        const Clock::time_point start = Clock::now();
        const pid_t forwarder = spawnWithoutProbe(command);
        if (forwarder < 0)
            return report("could not run the forwarding command");
        const bool shown = keys_.sendKeysUntil(keyboard, [&] { return shown_.tabs > tabs; });
        ::waitpid(forwarder, nullptr, 0);
        if (!shown)
            return finish("timeout");
        line += "forward " + std::to_string(std::lround(millisecondsBetween(start, Clock::now())));
        if (!keys_.sendKeysUntilIdle(keyboard) || !keys_.waitForKeysInFlight())
            return finish(" timeout");
        line += " idle " + std::to_string(std::lround(millisecondsBetween(start, Clock::now())));
        const Summary keys = summarise(keys_.takeWaits());
        line += " forward-keys " + std::to_string(keys.count) + " " + std::to_string(std::lround(keys.median))
            + " " + std::to_string(std::lround(keys.longest));
        if (std::getenv("QUORVANE_KEY_TIMING_RELOAD")) {
            // Ctrl+R reads the file again; its keys until the process is idle again.
            const Clock::time_point reload = Clock::now();
            keyboard.tapControlR();
            if (!keys_.sendKeysUntilIdle(keyboard) || !keys_.waitForKeysInFlight())
                return finish(" timeout");
            line += " reload ";
            line += std::to_string(std::lround(millisecondsBetween(reload, Clock::now())));
            const Summary reloadKeys = summarise(keys_.takeWaits());
            line += " reload-keys " + std::to_string(reloadKeys.count) + " "
                + std::to_string(std::lround(reloadKeys.median)) + " "
                + std::to_string(std::lround(reloadKeys.longest));
        }
        finish("");
    }

    // Benchmarks/whole-text-undo.sh: once the window is idle on its file, selects all and types a
    // letter, then undoes and redoes that, timing the keys of each step until the process is idle
    // again:
    //   edit-keys <n> <median ms> <longest ms> undo-keys ... redo-keys ...
    template <typename Finish> void driveUndo(Keyboard& keyboard, std::string& line, Finish finish)
    {
        if (!keys_.sendKeysUntilIdle(keyboard) || !keys_.waitForKeysInFlight())
            return finish("timeout");
        keys_.takeWaits();
        const auto step = [&](const char* name, auto press) {
            press();
            if (!keys_.sendKeysUntilIdle(keyboard) || !keys_.waitForKeysInFlight())
                return false;
            const Summary keys = summarise(keys_.takeWaits());
            // Appends one by one: GCC 12 warns falsely (-Wrestrict) on " " + std::to_string(...).
            for (const std::string& part : { std::string(name), std::to_string(keys.count),
                     std::to_string(std::lround(keys.median)), std::to_string(std::lround(keys.longest)) }) {
                line += part;
                line += ' ';
            }
            return true;
        };
        const bool done = step("edit-keys", [&] {
            keyboard.tapControlA();
            keyboard.tapX();
        }) && step("undo-keys", [&] {
            keyboard.tapControlZ();
        }) && step("redo-keys", [&] { keyboard.tapShiftControlZ(); });
        finish(done ? "" : "timeout");
    }

    // Runs `command` with the shell, without this module or its settings in its environment.
    static pid_t spawnWithoutProbe(const std::string& command)
    {
        std::vector<char*> environment = environmentWithout("QUORVANE_KEY_TIMING");
        std::string shell = "/bin/sh", option = "-c", text = command;
        char* arguments[] = { shell.data(), option.data(), text.data(), nullptr };
        pid_t child = -1;
        return ::posix_spawn(&child, "/bin/sh", nullptr, nullptr, arguments, environment.data()) == 0 ? child
                                                                                                      : -1;
    }

    void report(const std::string& line) { KeyTiming::report(output_, line, keys_.stopping()); }

    std::string output_;
    Clock::time_point start_;
    std::optional<double> slowerThan_ = [] {
        const char* setting = std::getenv("QUORVANE_KEY_TIMING_SLOW");
        return setting ? std::optional(std::atof(setting)) : std::nullopt;
    }();
    QTimer poll_;
    QPointer<QWidget> window_;
    QPointer<QWidget> treeButtons_;
    QPointer<QListView> xmlRows_;
    QPointer<QTabBar> tabBar_;
    Shown shown_;
    // Idle: less than a fifth of a core over half a second.
    KeySender keys_ {
        { .timeoutMilliseconds = 600'000, .idleMilliseconds = 500, .idleShare = 10, .inFlightTries = 60'000 }
    };
    std::thread driver_;
};

void startProbe()
{
    const char* output = std::getenv("QUORVANE_KEY_TIMING");
    // Only the application's own start; a QApplication of a later dialog or tool is not probed.
    if (!output || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    new Probe(output);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
