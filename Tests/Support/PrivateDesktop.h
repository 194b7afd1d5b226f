#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct _XDisplay;

namespace TestSupport {

// A private X server (Xvfb with -noreset, on a free display number) whose screen is split into
// RandR monitors, with openbox managing it. Everything is stopped again when this object goes.
class PrivateDesktop {
public:
    struct Monitor {
        std::string name;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // The first monitor is the primary one; the screen is as large as the monitors together.
    explicit PrivateDesktop(std::vector<Monitor> monitors);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    // False when the server, xrandr or openbox could not be started; problem() says why.
    bool available() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    // ":<number>"
    const std::string& displayName() const { return displayName_; }

private:
    void start(const std::vector<Monitor>& monitors);

    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string displayName_;
    std::string problem_;
};

// A plain top-level window of this process: fixed class, title and _NET_WM_PID, no resize
// increments, placed where asked. The constructor waits until the window manager has framed
// and focused it.
class TestWindow {
public:
    TestWindow(const std::string& displayName, const std::string& className, int x, int y, int width,
               int height);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool managed() const { return managed_; }
    unsigned long id() const { return window_; }

private:
    _XDisplay* display_;
    unsigned long window_ = 0;
    bool managed_ = false;
};

} // namespace TestSupport
