/*
 * Lists, describes, moves, minimizes and activates windows by reading their properties and sending
 * the window manager client messages through the root window. The manager acts in its own time, so
 * most changes are followed by polling until the result shows or a time limit passes. Moving,
 * restoring and activating fall back to plain Xlib requests when the manager does not announce the
 * message. placement() works in root coordinates, while frame() and setFrame() shift by the
 * primary monitor's corner. A window can vanish between two requests, so error traps turn that
 * into an empty result.
 */
#include "Platform/X11/X11WindowSystem.h"

#include "Platform/Unicode.h"
#include "Platform/UniqueHandle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace Platform {

namespace {

using PropertyData = UniqueHandle<unsigned char, XFree>;
using Clock = std::chrono::steady_clock;

// How long a request may take the window manager before we stop waiting for its result.
constexpr std::chrono::milliseconds settleLimit { 1000 };
// A frame that has stopped changing for this long has been placed, maybe not where asked.
constexpr std::chrono::milliseconds settledFor { 150 };
// Each poll costs round trips to the server; this spacing allows about a hundred of them within
// settleLimit.
constexpr std::chrono::milliseconds pollInterval { 10 };

// _NET_WM_STATE actions and the source indication of a pager, which managers always obey.
constexpr long stateRemove = 0;
constexpr long sourcePager = 2;

// Tests the condition before the deadline, so it runs at least once and a condition that already
// holds costs no sleep. The calling thread is blocked meanwhile.
template <typename Condition> bool waitUntil(Condition condition)
{
    const auto deadline = Clock::now() + settleLimit;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pollInterval);
    }
    return true;
}

// X coordinates and sizes are 16-bit in requests.
int coordinate(double value)
{
    // Clamped while still a double, because converting an out-of-range double to int is undefined:
    // 40000.4 becomes 32767.
    return static_cast<int>(std::clamp(std::round(value), -32768.0, 32767.0));
}

// The server rejects a width or height of zero, so the least is 1: 0.3 rounds to 0 and is raised
// to 1.
int size(double value)
{
    return static_cast<int>(std::clamp(std::round(value), 1.0, 32767.0));
}

// STRING properties are Latin-1, though many clients put UTF-8 there; keep text that is valid UTF-8.
std::string stringText(std::string_view text)
{
    // A lone byte E9 is not valid UTF-8 and is converted as Latin-1 é; the pair C3 A9 is already é
    // and stays.
    return isValidUtf8(text) ? std::string(text) : latin1ToUtf8(text);
}

// Allows one pixel on each value: widths 800 and 801 match, 800 and 802 do not.
bool sameFrame(const Rect& a, const Rect& b)
{
    // Managers round to whole pixels.
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1
        && std::abs(a.height - b.height) <= 1;
}

} // namespace

X11WindowSystem::X11WindowSystem(std::string displayName)
    : connection_(std::move(displayName))
{
}

std::vector<WindowInfo> X11WindowSystem::windows() const
{
    Display* display = connection_.display();
    const auto clients
        = detail::readItems(display, connection_.root(), connection_.atom("_NET_CLIENT_LIST"), XA_WINDOW);
    std::vector<WindowInfo> list;
    // A client that closed after the list was read yields nullopt and is left out; without the
    // property the list is empty.
    for (const unsigned long id : clients.value_or(std::vector<unsigned long> {}))
        if (std::optional<WindowInfo> info = window(id))
            list.push_back(std::move(*info));
    return list;
}

std::optional<WindowId> X11WindowSystem::activeWindow() const
{
    const auto active = detail::readItems(
        connection_.display(), connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
    // An absent property means the manager cannot tell, which is an error; an empty one or id 0
    // means that no window is active.
    if (!active)
        throw DesktopError("the window manager does not report the active window");
    if (active->empty() || active->front() == 0)
        return std::nullopt;
    return active->front();
}

std::optional<WindowInfo> X11WindowSystem::window(WindowId id) const
{
    Display* display = connection_.display();
    detail::X11ErrorTrap trap(display);
    XWindowAttributes attributes;
    // The attributes themselves are not used: the call only proves that the window exists.
    if (!XGetWindowAttributes(display, id, &attributes) || trap.failed())
        return std::nullopt;

    WindowInfo info;
    info.id = id;
    XClassHint hint { nullptr, nullptr };
    if (XGetClassHint(display, id, &hint)) {
        // Xlib allocates the two strings separately and leaves both to the caller. Both are owned
        // before the conversions below, which may throw.
        const PropertyData name(reinterpret_cast<unsigned char*>(hint.res_name));
        const PropertyData className(reinterpret_cast<unsigned char*>(hint.res_class));
        info.instanceName = stringText(hint.res_name ? hint.res_name : "");
        info.className = stringText(hint.res_class ? hint.res_class : "");
    }
    const Atom utf8String = connection_.atom("UTF8_STRING");
    // readText() accepts one type per call, so WM_NAME is tried twice, as STRING and as
    // UTF8_STRING. A _NET_WM_NAME that is present but empty ends the search with an empty title.
    if (std::optional<std::string> title
        = detail::readText(display, id, connection_.atom("_NET_WM_NAME"), utf8String))
        info.title = stringText(*title);
    else if (std::optional<std::string> plain = detail::readText(display, id, XA_WM_NAME, XA_STRING))
        info.title = stringText(*plain);
    else if (std::optional<std::string> utf8 = detail::readText(display, id, XA_WM_NAME, utf8String))
        info.title = stringText(*utf8);
    if (const auto pid = detail::readItems(display, id, connection_.atom("_NET_WM_PID"), XA_CARDINAL);
        pid && !pid->empty())
        info.processId = static_cast<std::int64_t>(pid->front());
    // Errors inside the property reads count here too, so a window that vanished halfway is not
    // returned half described.
    if (trap.failed())
        return std::nullopt;
    return info;
}

std::optional<X11WindowSystem::Placement> X11WindowSystem::placement(WindowId id) const
{
    Display* display = connection_.display();
    detail::X11ErrorTrap trap(display);
    XWindowAttributes attributes;
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be the manager's decoration
    // window, so the client's corner is translated to root coordinates instead.
    if (!XGetWindowAttributes(display, id, &attributes)
        || !XTranslateCoordinates(display, id, connection_.root(), 0, 0, &rootX, &rootY, &child)
        || trap.failed())
        return std::nullopt;
    Placement result;
    // Without this property the extents stay zero and the frame is the client area. The cap keeps
    // later conversions to int in range.
    if (const auto extents
        = detail::readItems(display, id, connection_.atom("_NET_FRAME_EXTENTS"), XA_CARDINAL);
        extents && extents->size() >= 4)
        for (std::size_t side = 0; side < 4; ++side)
            result.extents[side] = static_cast<long>(std::min((*extents)[side], 32767UL));
    // A client of 800 x 600 at (105, 130) with extents 5, 5, 30, 5 has the frame (100, 100), 810 x
    // 635.
    const auto [left, right, top, bottom] = result.extents;
    result.frame = { double(rootX - left), double(rootY - top), double(attributes.width + left + right),
        double(attributes.height + top + bottom) };
    return result;
}

std::optional<Rect> X11WindowSystem::frame(WindowId id) const
{
    std::optional<Placement> found = placement(id);
    if (!found)
        return std::nullopt;
    const Point origin = detail::desktopOrigin(connection_.display());
    Rect frame = found->frame;
    frame.x -= origin.x;
    frame.y -= origin.y;
    return frame;
}

// The result tells whether the window still exists at the end, not whether it got the frame asked
// for.
bool X11WindowSystem::setFrame(WindowId id, const Rect& frame)
{
    if (!placement(id))
        return false;
    Display* display = connection_.display();

    // A maximized or full-screen window keeps its size until that state is left.
    const Atom vertical = connection_.atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const Atom horizontal = connection_.atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    const Atom fullScreen = connection_.atom("_NET_WM_STATE_FULLSCREEN");
    // Reads the states anew on each call, so the wait below sees the manager's change.
    const auto holdsSize = [&] {
        const std::vector<unsigned long> now = states(id).value_or(std::vector<unsigned long> {});
        return std::any_of(now.begin(), now.end(),
            [&](unsigned long s) { return s == vertical || s == horizontal || s == fullScreen; });
    };
    if (holdsSize()) {
        const Atom state = connection_.atom("_NET_WM_STATE");
        // One _NET_WM_STATE message carries at most two states, so leaving three takes two
        // messages.
        sendToRoot(id, state, { stateRemove, long(vertical), long(horizontal), sourcePager, 0 });
        sendToRoot(id, state, { stateRemove, long(fullScreen), 0, sourcePager, 0 });
        // The outcome is ignored: after a timeout the move is still requested.
        waitUntil([&] { return !holdsSize(); });
    }

    // Read again, since leaving full screen can bring decorations back and change the extents.
    const std::optional<Placement> before = placement(id);
    if (!before)
        return false;
    const Point origin = detail::desktopOrigin(display);
    const auto [left, right, top, bottom] = before->extents;
    const int x = coordinate(frame.x + origin.x);
    const int y = coordinate(frame.y + origin.y);
    // The request sizes the client, not the frame: a frame width of 810 with borders of 5 and 5
    // asks for 800.
    const int width = size(std::round(frame.width) - double(left + right));
    const int height = size(std::round(frame.height) - double(top + bottom));
    // Rebuilt from the rounded and clamped values, so the wait compares with what was really
    // requested.
    const Rect wanted { double(x), double(y), double(width + left + right), double(height + top + bottom) };

    if (managerSupports("_NET_MOVERESIZE_WINDOW")) {
        // Gravity NorthWest: x and y place the outer frame; width and height are the client's.
        constexpr long allFieldsFromPager = NorthWestGravity | (0xF << 8) | (sourcePager << 12);
        // The first value comes to 0x2F01: gravity 1 in the low byte, four bits marking x, y,
        // width and height as present, and source 2 from bit 12.
        sendToRoot(
            id, connection_.atom("_NET_MOVERESIZE_WINDOW"), { allFieldsFromPager, x, y, width, height });
    } else {
        detail::X11ErrorTrap trap(display);
        // This request places the client window, so the left and top extents are added to the
        // frame's corner.
        XMoveResizeWindow(display, id, x + int(left), y + int(top), static_cast<unsigned>(width),
            static_cast<unsigned>(height));
        XFlush(display);
    }

    // Wait for the manager's answer: the frame asked for, or a frame that stopped changing.
    Rect last = before->frame;
    auto lastChange = Clock::now();
    bool exists = true;
    waitUntil([&] {
        const std::optional<Placement> now = placement(id);
        // Returning true ends the wait at once; `exists` keeps a vanished window apart from a
        // placed one.
        if (!now) {
            exists = false;
            return true;
        }
        if (sameFrame(now->frame, wanted))
            return true;
        if (!(now->frame == last)) {
            last = now->frame;
            lastChange = Clock::now();
            return false;
        }
        // A frame still equal to the old one is no answer yet, so it is polled up to the limit.
        // One that changes at 20 ms and then rests elsewhere ends the wait at about 170 ms.
        return Clock::now() - lastChange >= settledFor && !(last == before->frame);
    });
    return exists;
}

std::optional<std::vector<unsigned long>> X11WindowSystem::states(WindowId id) const
{
    return detail::readItems(connection_.display(), id, connection_.atom("_NET_WM_STATE"), XA_ATOM);
}

bool X11WindowSystem::isMinimized(WindowId id) const
{
    const Atom wmState = connection_.atom("WM_STATE");
    // The property WM_STATE has a type of the same name, hence the atom passed twice. When it
    // holds a value that value decides, and _NET_WM_STATE is not consulted.
    if (const auto state = detail::readItems(connection_.display(), id, wmState, wmState);
        state && !state->empty())
        return state->front() == IconicState;
    const Atom hidden = connection_.atom("_NET_WM_STATE_HIDDEN");
    const std::vector<unsigned long> now = states(id).value_or(std::vector<unsigned long> {});
    return std::find(now.begin(), now.end(), hidden) != now.end();
}

void X11WindowSystem::setMinimized(WindowId id, bool minimized)
{
    Display* display = connection_.display();
    if (minimized) {
        detail::X11ErrorTrap trap(display);
        XIconifyWindow(display, id, DefaultScreen(display));
        XFlush(display);
    } else if (managerSupports("_NET_ACTIVE_WINDOW")) {
        // Activating an iconified window is how EWMH managers restore it.
        sendToRoot(id, connection_.atom("_NET_ACTIVE_WINDOW"), { sourcePager, CurrentTime, 0, 0, 0 });
    } else {
        detail::X11ErrorTrap trap(display);
        XMapRaised(display, id);
        XFlush(display);
    }
    // A missing window has to end the wait by itself: isMinimized() answers false for it, so
    // waiting for true would last the full limit.
    waitUntil([&] { return !placement(id) || isMinimized(id) == minimized; });
}

void X11WindowSystem::activate(WindowId id)
{
    Display* display = connection_.display();
    if (managerSupports("_NET_ACTIVE_WINDOW")) {
        sendToRoot(id, connection_.atom("_NET_ACTIVE_WINDOW"), { sourcePager, CurrentTime, 0, 0, 0 });
        waitUntil([&] {
            const auto active = detail::readItems(
                display, connection_.root(), connection_.atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
            return !placement(id) || (active && !active->empty() && active->front() == id);
        });
    } else {
        detail::X11ErrorTrap trap(display);
        XMapRaised(display, id);
        // The server refuses focus for a window that is not viewable yet; the trap absorbs that
        // error.
        XSetInputFocus(display, id, RevertToParent, CurrentTime);
        XFlush(display);
    }
}

void X11WindowSystem::moveToCurrentDesktop(WindowId id)
{
    Display* display = connection_.display();
    const auto current = detail::readItems(
        display, connection_.root(), connection_.atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL);
    // Either property may be missing, as under a manager without virtual desktops; then nothing is
    // sent.
    const auto own = detail::readItems(display, id, connection_.atom("_NET_WM_DESKTOP"), XA_CARDINAL);
    if (!current || current->empty() || !own || own->empty())
        return;
    // 0xFFFFFFFF: shown on every desktop.
    if (own->front() == current->front() || own->front() == 0xFFFFFFFFUL)
        return;
    // Sent without waiting, so the window may still be on its old desktop when this returns.
    sendToRoot(id, connection_.atom("_NET_WM_DESKTOP"),
        { static_cast<long>(current->front()), sourcePager, 0, 0, 0 });
}

void X11WindowSystem::sendToRoot(WindowId id, unsigned long messageType, const long (&data)[5]) const
{
    Display* display = connection_.display();
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = messageType;
    event.xclient.format = 32;
    // The parameter is a reference to exactly five longs, which is what data.l holds.
    std::copy(std::begin(data), std::end(data), event.xclient.data.l);
    detail::X11ErrorTrap trap(display);
    // The event goes to the root, where the manager listens with these masks; the window it
    // concerns is named only inside the event.
    XSendEvent(display, connection_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

bool X11WindowSystem::managerSupports(const char* atomName) const
{
    // Read on each call, so a manager started later is noticed. Without the property the answer is
    // false and callers take the Xlib path.
    const auto supported = detail::readItems(
        connection_.display(), connection_.root(), connection_.atom("_NET_SUPPORTED"), XA_ATOM);
    const Atom wanted = connection_.atom(atomName);
    return supported && std::find(supported->begin(), supported->end(), wanted) != supported->end();
}

} // namespace Platform
