#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

// An X server of the test's own (Xvfb) with a window manager (openbox), so keystrokes, focus,
// the clipboard and the screen layout are shared with no other test. available() is false when
// the server, the manager or xrandr is missing.
class PrivateDesktop {
public:
    // A RandR monitor in root coordinates.
    struct Monitor {
        std::string name;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    // One 1280 x 800 screen.
    PrivateDesktop();
    // One screen of the given size.
    PrivateDesktop(int width, int height);
    // A screen as large as the monitors together, split into them; the first one is primary.
    explicit PrivateDesktop(const std::vector<Monitor>& monitors);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    bool available() const { return !displayName_.empty() && windowManager_ > 0; }
    // ":N", for DISPLAY.
    const std::string& displayName() const { return displayName_; }
    // Ends the server and its window manager now, as a display lost under the programs on it.
    void end();

private:
    void start(int width, int height, const std::vector<Monitor>& monitors);

    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string displayName_;
};

} // namespace TestSupport
