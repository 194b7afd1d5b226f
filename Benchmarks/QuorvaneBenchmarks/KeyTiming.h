#pragma once

// What the key-timing hooks loaded into quorvane share. A thread of the hook's own sends a Shift
// key through XTest every 50 ms, and the application's event filter notes when each arrives on the
// window's thread: a key waits there for whatever that thread is doing, so the longest wait is the
// longest the window left a key unanswered. Shift does nothing in the window.

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

extern char** environ;

struct _XDisplay; // Xlib's Display

namespace KeyTiming {

using Clock = std::chrono::steady_clock;

inline double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The processor time this process has used, all its threads, in clock ticks.
long long processorTicks();

// The keys the driving thread sends, through a display connection of its own. Defined in
// KeyTiming.cpp, after the X11 headers, whose macros would break Qt's.
class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    void tapShift();
    // Control with N, Tab, W or R.
    void tapControlN();
    void tapControlTab();
    void tapControlW();
    void tapControlR();
    // A lone x, Ctrl+A, Ctrl+Z and Shift+Ctrl+Z.
    void tapX();
    void tapControlA();
    void tapControlZ();
    void tapShiftControlZ();
    // Asks the window manager to activate `window`.
    void activate(unsigned long window);

private:
    _XDisplay* display_;
};

// How long a hook waits for a step, and when it takes the process to be idle: it used less than
// 1/`idleShare` of a second of processor time over `idleMilliseconds`.
struct Pace {
    int timeoutMilliseconds;
    int idleMilliseconds;
    int idleShare;
    // How many times to look, 10 ms apart, for the keys still on their way.
    int inFlightTries;
};

// The keys sent and their waits, shared by the driving thread and the window's.
class KeySender {
public:
    explicit KeySender(Pace pace)
        : pace_(pace)
    {
    }

    struct Arrival {
        Clock::time_point sent;
        double wait;
    };

    // On the window's thread: notes a Shift key that reached the window. A key is seen first by the
    // window, once, before it goes to the widget with the focus.
    std::optional<Arrival> noteArrival(QObject* watched, QEvent* event)
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Shift
            || !watched->isWindowType())
            return std::nullopt;
        const Clock::time_point now = Clock::now();
        const std::lock_guard lock(mutex_);
        if (sent_.empty())
            return std::nullopt;
        const Arrival arrival { sent_.front(), millisecondsBetween(sent_.front(), now) };
        waits_.push_back(arrival.wait);
        sent_.pop_front();
        return arrival;
    }

    void stop() { stopping_ = true; }
    bool stopping() const { return stopping_; }

    // Waits for `window` to show, asks for it to be activated and waits (up to 5 s) until it is:
    // a key sent before the window has the focus goes elsewhere and is never answered. False when
    // stopped before the window showed.
    bool activateWhenShown(
        Keyboard& keyboard, const std::atomic<unsigned long>& window, const std::atomic<bool>& active)
    {
        while (window == 0) {
            if (stopping_)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        keyboard.activate(window);
        for (int tries = 0; !active && !stopping_ && tries < 1'000; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    }

    // Waits, sending keys, until `done` holds; false after the pace's timeout or when stopped.
    template <typename Done> bool sendKeysUntil(Keyboard& keyboard, Done done)
    {
        const Clock::time_point since = Clock::now();
        while (!done()) {
            if (stopping_ || millisecondsBetween(since, Clock::now()) > pace_.timeoutMilliseconds)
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

    // Sends keys until the process is idle.
    bool sendKeysUntilIdle(Keyboard& keyboard)
    {
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        long long before = processorTicks();
        Clock::time_point since = Clock::now();
        return sendKeysUntil(keyboard, [&] {
            if (millisecondsBetween(since, Clock::now()) < pace_.idleMilliseconds)
                return false;
            const long long after = processorTicks();
            const bool idle = (after - before) * pace_.idleShare < ticksPerSecond;
            before = after;
            since = Clock::now();
            return idle;
        });
    }

    // Waits for the keys still on their way, so that a stall at the end of a step counts too.
    bool waitForKeysInFlight()
    {
        for (int tries = 0; tries < pace_.inFlightTries && !stopping_; ++tries) {
            {
                const std::lock_guard lock(mutex_);
                if (sent_.empty())
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The waits noted since the last call.
    std::vector<double> takeWaits()
    {
        const std::lock_guard lock(mutex_);
        std::vector<double> waits = std::move(waits_);
        waits_.clear();
        return waits;
    }

private:
    const Pace pace_;
    std::mutex mutex_;
    std::deque<Clock::time_point> sent_;
    std::vector<double> waits_;
    std::atomic<bool> stopping_ = false;
};

// The application's document window once it shows, or null.
inline QWidget* shownDocumentWindow()
{
    QWidget* window = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->inherits("Quorvane::DocumentWindow"))
            window = top;
    }
    return window;
}

// This process's environment without the hook: without LD_PRELOAD and the variables that start
// with `prefix`. Null-terminated, pointing into `environ`.
inline std::vector<char*> environmentWithout(std::string_view prefix)
{
    std::vector<char*> kept;
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (!variable.starts_with("LD_PRELOAD=") && !variable.starts_with(prefix))
            kept.push_back(*entry);
    }
    kept.push_back(nullptr);
    return kept;
}

// Writes the hook's one line to `output` and, unless the program is already ending, ends it.
inline void report(const std::string& output, const std::string& line, bool stopping)
{
    std::ofstream(output) << line << "\n";
    if (!stopping)
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace KeyTiming
