// Loaded into quorvane with LD_PRELOAD by Benchmarks/json-one-line.sh, when
// QUORVANE_KEY_TIMING names a file: times how long the window takes to answer keys while a JSON
// or XML file opens and while it comes back to that file's tab, and when the file's tree shows.
// With QUORVANE_KEY_TIMING_FORWARD it times a forwarded open instead (Benchmarks/forwarded-open.sh;
// see driveForward).
//
// A thread of its own sends a Shift key through XTest every 50 ms, and the application's event
// filter notes when each arrives on the window's thread: a key waits there for whatever that
// thread is doing, so the longest wait is the longest the window left a key unanswered. Shift does
// nothing in the window. The thread drives the window as a user would:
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

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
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
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
    // Control with N or Tab.
    void tapControlN();
    void tapControlTab();
    // Asks the window manager to activate `window`.
    void activate(unsigned long window);

private:
    _XDisplay* display_;
};

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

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
        // Seen first by the window, once, before it goes to the widget with the focus.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift
            && watched->isWindowType()) {
            const Clock::time_point now = Clock::now();
            const std::lock_guard lock(mutex_);
            if (!sent_.empty()) {
                waits_.push_back(millisecondsBetween(sent_.front(), now));
                if (slowerThan_ && waits_.back() > *slowerThan_)
                    std::fprintf(stderr, "slow key %.0f ms, sent at %.3f s (monotonic %.3f)\n", waits_.back(),
                        millisecondsBetween(start_, sent_.front()) / 1000,
                        std::chrono::duration<double>(sent_.front().time_since_epoch()).count());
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
        stopping_ = true;
        if (driver_.joinable())
            driver_.join();
    }

    // Waits, sending keys, until `done` holds; false after 10 minutes or when stopped.
    template <typename Done> bool sendKeysUntil(Keyboard& keyboard, Done done)
    {
        const Clock::time_point since = Clock::now();
        while (!done()) {
            if (stopping_ || millisecondsBetween(since, Clock::now()) > 600'000)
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

    // Sends keys until the process has used less than a fifth of a core over half a second.
    bool sendKeysUntilIdle(Keyboard& keyboard)
    {
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        long long before = processorTicks();
        Clock::time_point since = Clock::now();
        return sendKeysUntil(keyboard, [&] {
            if (millisecondsBetween(since, Clock::now()) < 500)
                return false;
            const long long after = processorTicks();
            const bool idle = (after - before) * 10 < ticksPerSecond;
            before = after;
            since = Clock::now();
            return idle;
        });
    }

    std::vector<double> takeWaits()
    {
        const std::lock_guard lock(mutex_);
        std::vector<double> waits = std::move(waits_);
        waits_.clear();
        return waits;
    }

    // Waits for the keys still on their way, so that a stall at the end of a step counts too.
    bool waitForKeysInFlight()
    {
        for (int tries = 0; tries < 60'000 && !stopping_; ++tries) {
            {
                const std::lock_guard lock(mutex_);
                if (sent_.empty())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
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
            const Summary keys = summarise(takeWaits());
            report(line + last + " keys " + std::to_string(keys.count) + " "
                + std::to_string(std::lround(keys.median)) + " " + std::to_string(std::lround(keys.longest)));
        };
        while (shown_.window == 0) {
            if (stopping_)
                return finish("timeout");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        keyboard.activate(shown_.window);
        // A key sent before the window has the focus goes elsewhere and is never answered.
        for (int tries = 0; !shown_.active && tries < 1'000; ++tries) {
            if (stopping_)
                return finish("timeout");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (const char* command = std::getenv("QUORVANE_KEY_TIMING_FORWARD"))
            return driveForward(keyboard, command, line, finish);
        // The open: keys until the tree shows, and on until the process is idle.
        if (!sendKeysUntil(keyboard, [this] { return shown_.tree.load(); }))
            return finish("timeout");
        line += "tree " + std::to_string(std::lround(millisecondsBetween(start_, Clock::now())));
        if (!sendKeysUntilIdle(keyboard) || !waitForKeysInFlight())
            return finish(" timeout");
        line += " idle " + std::to_string(std::lround(millisecondsBetween(start_, Clock::now())));
        const Summary open = summarise(takeWaits());
        line += " open-keys " + std::to_string(open.count) + " " + std::to_string(std::lround(open.median))
            + " " + std::to_string(std::lround(open.longest));

        const char* returnsSetting = std::getenv("QUORVANE_KEY_TIMING_RETURNS");
        const int returns = returnsSetting ? std::atoi(returnsSetting) : 3;
        const int fileTab = shown_.tab;
        line += " returns";
        for (int round = 0; round < returns; ++round) {
            round == 0 ? keyboard.tapControlN() : keyboard.tapControlTab();
            if (!sendKeysUntil(keyboard, [&] { return shown_.tabs >= 2 && shown_.tab != fileTab; })
                || !sendKeysUntilIdle(keyboard))
                return finish(" timeout");
            const Clock::time_point back = Clock::now();
            keyboard.tapControlTab();
            if (!sendKeysUntil(keyboard, [&] { return shown_.tab == fileTab && shown_.tree; }))
                return finish(" timeout");
            line += " " + std::to_string(std::lround(millisecondsBetween(back, Clock::now())));
            if (!sendKeysUntilIdle(keyboard) || !waitForKeysInFlight())
                return finish(" timeout");
        }
        const Summary keys = summarise(takeWaits());
        line += " return-keys " + std::to_string(keys.count) + " " + std::to_string(std::lround(keys.median))
            + " " + std::to_string(std::lround(keys.longest));
        finish("");
    }

    // Benchmarks/forwarded-open.sh: once the window is idle on its own file, runs the command (a
    // second launch that hands a file over) and times the keys until the forwarded file's tab
    // shows and on until the process is idle again:
    //   forward <ms to the tab> idle <ms> forward-keys <n> <median ms> <longest ms>
    template <typename Finish>
    void driveForward(Keyboard& keyboard, const std::string& command, std::string& line, Finish finish)
    {
        if (!sendKeysUntilIdle(keyboard) || !waitForKeysInFlight())
            return finish("timeout");
        takeWaits();
        const int tabs = shown_.tabs;
        const Clock::time_point start = Clock::now();
        const pid_t forwarder = spawnWithoutProbe(command);
        if (forwarder < 0)
            return report("could not run the forwarding command");
        const bool shown = sendKeysUntil(keyboard, [&] { return shown_.tabs > tabs; });
        ::waitpid(forwarder, nullptr, 0);
        if (!shown)
            return finish("timeout");
        line += "forward " + std::to_string(std::lround(millisecondsBetween(start, Clock::now())));
        if (!sendKeysUntilIdle(keyboard) || !waitForKeysInFlight())
            return finish(" timeout");
        line += " idle " + std::to_string(std::lround(millisecondsBetween(start, Clock::now())));
        const Summary keys = summarise(takeWaits());
        line += " forward-keys " + std::to_string(keys.count) + " " + std::to_string(std::lround(keys.median))
            + " " + std::to_string(std::lround(keys.longest));
        finish("");
    }

    // Runs `command` with the shell, without this module or its settings in its environment.
    static pid_t spawnWithoutProbe(const std::string& command)
    {
        std::vector<std::string> kept;
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view variable(*entry);
            if (!variable.starts_with("LD_PRELOAD=") && !variable.starts_with("QUORVANE_KEY_TIMING"))
                kept.emplace_back(variable);
        }
        std::vector<char*> environment;
        for (std::string& variable : kept)
            environment.push_back(variable.data());
        environment.push_back(nullptr);
        std::string shell = "/bin/sh", option = "-c", text = command;
        char* arguments[] = { shell.data(), option.data(), text.data(), nullptr };
        pid_t child = -1;
        return ::posix_spawn(&child, "/bin/sh", nullptr, nullptr, arguments, environment.data()) == 0 ? child
                                                                                                      : -1;
    }

    void report(const std::string& line)
    {
        std::ofstream(output_) << line << "\n";
        if (!stopping_)
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }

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
    std::mutex mutex_;
    std::deque<Clock::time_point> sent_;
    std::vector<double> waits_;
    std::atomic<bool> stopping_ = false;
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

void Keyboard::tapControlN()
{
    tap(display_, XK_n, true);
}

void Keyboard::tapControlTab()
{
    tap(display_, XK_Tab, true);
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
