/*
 * Simulates a window manager over a list of windows. Every override first runs check(), which
 * throws while `failure` is set; the changing ones then record the request and apply it to the
 * window found by ID. Queries leave no record, and add() and find() work even while a failure is
 * set.
 */
#include "Platform/Fakes/FakeWindowSystem.h"

#include <algorithm>

namespace Platform {

std::vector<WindowInfo> FakeWindowSystem::windows() const
{
    check();
    std::vector<WindowInfo> infos;
    for (const Window& window : list)
        infos.push_back(window.info);
    return infos;
}

std::optional<WindowId> FakeWindowSystem::activeWindow() const
{
    check();
    if (!publishesActiveWindow)
        throw DesktopError("the window manager does not report the active window");
    return active;
}

std::optional<WindowInfo> FakeWindowSystem::window(WindowId id) const
{
    check();
    const Window* found = lookup(id);
    return found ? std::optional<WindowInfo>(found->info) : std::nullopt;
}

std::optional<Rect> FakeWindowSystem::frame(WindowId id) const
{
    check();
    const Window* found = lookup(id);
    return found ? std::optional<Rect>(found->frame) : std::nullopt;
}

bool FakeWindowSystem::setFrame(WindowId id, const Rect& frame)
{
    check();
    // Recorded before the lookup, so a request for an unknown window is listed as well, with the
    // frame asked for rather than the one given.
    requests.push_back({ "setFrame", id, frame });
    Window* found = find(id);
    if (!found)
        return false;
    // A placement that returns its second argument leaves the window where it was, and the call
    // still returns true.
    found->frame = placement ? placement(frame, found->frame) : frame;
    return true;
}

bool FakeWindowSystem::isMinimized(WindowId id) const
{
    check();
    const Window* found = lookup(id);
    return found && found->minimized;
}

void FakeWindowSystem::setMinimized(WindowId id, bool minimized)
{
    check();
    requests.push_back({ minimized ? "minimize" : "restore", id, std::nullopt });
    if (Window* found = find(id)) {
        found->minimized = minimized;
        // A minimized window loses the focus; a restored one does not take it back by itself.
        if (minimized && active == id)
            active.reset();
    }
}

void FakeWindowSystem::moveToCurrentDesktop(WindowId id)
{
    check();
    // Only recorded: windows here carry no desktop, so no state changes.
    requests.push_back({ "moveToCurrentDesktop", id, std::nullopt });
}

void FakeWindowSystem::activate(WindowId id)
{
    check();
    requests.push_back({ "activate", id, std::nullopt });
    if (Window* found = find(id)) {
        // Activating also restores a minimized window; an unknown ID leaves the active window as
        // it was.
        found->minimized = false;
        active = id;
    }
}

FakeWindowSystem::Window& FakeWindowSystem::add(WindowId id, std::string className, Rect frame)
{
    Window window;
    window.info.id = id;
    // Copied here before the next line moves the string away; both names get the same text.
    window.info.instanceName = className;
    window.info.className = std::move(className);
    window.frame = frame;
    list.push_back(std::move(window));
    // The reference points into a vector, so a later add() may invalidate it.
    return list.back();
}

FakeWindowSystem::Window* FakeWindowSystem::find(WindowId id)
{
    // Casting const away is sound because this method is not const, so the list it points into is
    // modifiable.
    return const_cast<Window*>(lookup(id));
}

const FakeWindowSystem::Window* FakeWindowSystem::lookup(WindowId id) const
{
    const auto found
        = std::find_if(list.begin(), list.end(), [&](const Window& w) { return w.info.id == id; });
    return found == list.end() ? nullptr : &*found;
}

void FakeWindowSystem::check() const
{
    if (failure)
        throw DesktopError(*failure);
}

} // namespace Platform
