#pragma once

#include "Platform/WindowSystem.h"
#include "Platform/X11/X11Support.h"

#include <string>

namespace Platform {

// Windows of an EWMH window manager: the client list, _NET_ACTIVE_WINDOW, WM_CLASS, _NET_WM_PID,
// frames widened by _NET_FRAME_EXTENTS, and moves through _NET_MOVERESIZE_WINDOW.
class X11WindowSystem final : public WindowSystem {
public:
    // An empty name means the display named by $DISPLAY; it is opened on first use.
    explicit X11WindowSystem(std::string displayName = {});

    std::vector<WindowInfo> windows() const override;
    std::optional<WindowId> activeWindow() const override;
    std::optional<WindowInfo> window(WindowId id) const override;
    std::optional<Rect> frame(WindowId id) const override;
    bool setFrame(WindowId id, const Rect& frame) override;
    bool isMinimized(WindowId id) const override;
    void setMinimized(WindowId id, bool minimized) override;
    void activate(WindowId id) override;
    void moveToCurrentDesktop(WindowId id) override;

private:
    // The frame in root coordinates and the decoration widths (left, right, top, bottom).
    struct Placement {
        Rect frame;
        long extents[4] = { 0, 0, 0, 0 };
    };

    std::optional<Placement> placement(WindowId id) const;
    std::optional<std::vector<unsigned long>> states(WindowId id) const;
    void sendToRoot(WindowId id, unsigned long messageType, const long (&data)[5]) const;
    bool managerSupports(const char* atomName) const;

    detail::X11Connection connection_;
};

} // namespace Platform
