#pragma once

#include <string>

struct _XDisplay;

namespace TestSupport {

// A plain top-level window of this process: fixed class, title and _NET_WM_PID, no resize
// increments, placed where asked. The constructor waits until the window manager has framed
// and focused it.
class TestWindow {
public:
    TestWindow(
        const std::string& displayName, const std::string& className, int x, int y, int width, int height);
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
