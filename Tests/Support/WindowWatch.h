#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct _XDisplay;

namespace TestSupport {

// Watches one top-level window of another program on $DISPLAY from the moment it is made: whether
// the program keeps that native window (never unmapped, destroyed or replaced by another), and what
// the window shows.
class WindowWatch {
public:
    // `window` is an X window id in decimal, as xdotool prints it.
    explicit WindowWatch(const std::string& window);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

    // True while the window has been neither unmapped nor destroyed since the watch began.
    bool unbroken();
    // How many of the window's pixels are within 3 of `rgb` (0xRRGGBB) in each channel; 0 once it
    // is gone.
    int pixelsNear(std::uint32_t rgb) const;
    // Waits until at least `count` pixels are near `rgb`; false when the time is up or, at once,
    // when the window breaks.
    bool waitForPixels(
        std::uint32_t rgb, int count, std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    _XDisplay* connection_;
    unsigned long window_;
    bool broken_ = false;
};

} // namespace TestSupport
