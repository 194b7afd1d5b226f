#pragma once

#include "Platform/WindowSystem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// Windows in memory that record what they were asked.
class FakeWindowSystem final : public WindowSystem {
public:
    struct Window {
        WindowInfo info;
        Rect frame;
        bool minimized = false;
    };

    // A change asked of a window: "setFrame" (with the frame asked for), "minimize", "restore"
    // "activate" or "moveToCurrentDesktop".
    struct Request {
        std::string action;
        WindowId id = 0;
        std::optional<Rect> frame;

        bool operator==(const Request&) const = default;
    };

    std::vector<WindowInfo> windows() const override;
    std::optional<WindowId> activeWindow() const override;
    std::optional<WindowInfo> window(WindowId id) const override;
    std::optional<Rect> frame(WindowId id) const override;
    bool setFrame(WindowId id, const Rect& frame) override;
    bool isMinimized(WindowId id) const override;
    void setMinimized(WindowId id, bool minimized) override;
    void activate(WindowId id) override;
    void moveToCurrentDesktop(WindowId id) override;

    // Adds a window at the end of the list and returns it.
    Window& add(WindowId id, std::string className, Rect frame);
    Window* find(WindowId id);

    std::vector<Window> list;
    std::optional<WindowId> active;
    // False: the window manager does not say which window is active (activeWindow() throws).
    bool publishesActiveWindow = true;
    // Turns the frame asked for into the frame the window gets, as a manager that adjusts or
    // refuses does; by default the window gets what was asked.
    std::function<Rect(const Rect& asked, const Rect& had)> placement;
    std::vector<Request> requests;
    // When set, every call throws DesktopError with this message.
    std::optional<std::string> failure;

private:
    const Window* lookup(WindowId id) const;
    void check() const;
};

} // namespace Platform
