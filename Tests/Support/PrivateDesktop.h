#pragma once

#include <string>
#include <sys/types.h>

namespace TestSupport {

// An X server of the test's own (Xvfb) with a window manager (openbox), so keystrokes, focus
// and the clipboard are shared with no other test. available() is false when either is missing.
class PrivateDesktop {
public:
    PrivateDesktop();
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    bool available() const { return !displayName_.empty() && windowManager_ > 0; }
    // ":N", for DISPLAY.
    const std::string& displayName() const { return displayName_; }

private:
    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string displayName_;
};

} // namespace TestSupport
