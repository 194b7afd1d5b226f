#pragma once

#include "Platform/DesktopError.h"
#include "Platform/Rect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// A top-level window's identifier (an X window id); 0 names no window.
using WindowId = std::uint64_t;

// What the window manager tells about a top-level window.
struct WindowInfo {
    WindowId id = 0;
    std::string title; // UTF-8; empty when the window has none
    std::string instanceName; // WM_CLASS, first string
    std::string className; // WM_CLASS, second string: the application's name
    std::optional<std::int64_t> processId; // of the client that owns the window, when it says

    bool operator==(const WindowInfo&) const = default;
};

// The desktop's windows, as a window manager keeps them. Frames are outer frames (decorations
// included) in desktop coordinates. Every call throws DesktopError when the desktop cannot be
// reached; a window that has gone away answers nothing or false instead.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The managed top-level windows, minimized ones included, oldest first.
    virtual std::vector<WindowInfo> windows() const = 0;
    // The window that has the focus; nothing when none has. Throws DesktopError when the window
    // manager does not publish which window is active.
    virtual std::optional<WindowId> activeWindow() const = 0;
    virtual std::optional<WindowInfo> window(WindowId id) const = 0;

    virtual std::optional<Rect> frame(WindowId id) const = 0;
    // Leaves maximized and full-screen state, asks for `frame` and waits briefly until the window
    // manager has placed the window. The manager may adjust or refuse the frame, so read frame()
    // back for the result. False when the window is gone.
    virtual bool setFrame(WindowId id, const Rect& frame) = 0;

    virtual bool isMinimized(WindowId id) const = 0;
    // Minimizes the window, or restores it; waits briefly until that has happened.
    virtual void setMinimized(WindowId id, bool minimized) = 0;
    // Raises and focuses the window, restoring it when minimized.
    virtual void activate(WindowId id) = 0;
    // Moves the window to the desktop the user is on, when it sits on another one (a window on
    // every desktop stays there).
    virtual void moveToCurrentDesktop(WindowId id) = 0;
};

} // namespace Platform
