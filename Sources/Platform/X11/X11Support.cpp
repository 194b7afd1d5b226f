/*
 * Opens an X display on demand, reads window properties, measures monitors and turns X protocol
 * errors into a result callers can test. Both property readers go through one helper, which sets
 * an error trap, checks type and format, and lends the bytes to a callback that copies them. The
 * traps share one counter and one saved handler for the whole process, without locks, so they rely
 * on being used from one thread.
 */
#include "Platform/X11/X11Support.h"

#include "Platform/DesktopError.h"
#include "Platform/UniqueHandle.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <span>

namespace Platform::detail {

namespace {

using PropertyData = UniqueHandle<unsigned char, XFree>;
using MonitorList = UniqueHandle<XRRMonitorInfo, XRRFreeMonitors>;

// Errors seen while any trap is set, and the handler that was there before the first trap.
unsigned long trappedErrors = 0;
// Only the outermost trap swaps the handler: with one trap inside another the depth goes 1, 2, 1,
// 0, and the earlier handler returns at 0.
int trapDepth = 0;
XErrorHandler outerHandler = nullptr;

// Xlib calls this while it reads from the server, so it must make no requests itself; Xlib ignores
// the returned value.
int recordError(Display*, XErrorEvent*)
{
    ++trappedErrors;
    return 0;
}

// Hands the property's items to `take` when it has the type and format asked for.
template <typename Take>
void readProperty(Display* display, Window window, Atom property, Atom type, int format, Take take)
{
    X11ErrorTrap trap(display);
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* raw = nullptr;
    // 1 << 16 items is far beyond any window list, state set or title; longer properties are cut.
    const int status = XGetWindowProperty(display, window, property, 0, 1L << 16, False, type, &actualType,
        &actualFormat, &count, &remaining, &raw);
    // Taken over before the checks, so the buffer is freed on the early return too.
    const PropertyData data(raw);
    // An absent property still answers Success, but with type None, so the type test rejects it. A
    // present property without items passes, since Xlib allocates a spare byte even then: callers
    // get an empty result, not nullopt.
    if (status != Success || trap.failed() || actualType != type || actualFormat != format || !data)
        return;
    take(data.get(), count);
}

} // namespace

X11Connection::X11Connection(std::string displayName)
    : displayName_(std::move(displayName))
{
}

X11Connection::~X11Connection() = default;

void X11Connection::Closer::operator()(_XDisplay* display) const noexcept
{
    XCloseDisplay(display);
}

_XDisplay* X11Connection::display() const
{
    if (!display_) {
        // A null name makes Xlib read DISPLAY itself. After a failure display_ stays null, so the
        // next call tries again.
        display_.reset(XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str()));
        if (!display_) {
            const char* shown = displayName_.empty() ? std::getenv("DISPLAY") : displayName_.c_str();
            if (!shown || !*shown)
                throw DesktopError("no X display (DISPLAY is not set)");
            throw DesktopError("cannot open X display " + std::string(shown));
        }
    }
    return display_.get();
}

unsigned long X11Connection::root() const
{
    return DefaultRootWindow(display());
}

unsigned long X11Connection::atom(const char* name) const
{
    // False creates an atom the server does not know yet, so a name nobody has used still gets an
    // id.
    return XInternAtom(display(), name, False);
}

X11ErrorTrap::X11ErrorTrap(_XDisplay* display)
    : display_(display)
{
    // Errors arrive late. Syncing first charges those of earlier requests to the previous handler
    // or the enclosing trap, not to this one.
    XSync(display_, False);
    if (trapDepth++ == 0)
        outerHandler = XSetErrorHandler(recordError);
    errorsBefore_ = trappedErrors;
}

X11ErrorTrap::~X11ErrorTrap()
{
    // The sync must come before the handler is put back: an error still on its way would otherwise
    // reach the outer handler, and Xlib's default one ends the process.
    XSync(display_, False);
    if (--trapDepth == 0)
        XSetErrorHandler(outerHandler);
}

bool X11ErrorTrap::failed()
{
    XSync(display_, False);
    // The counter never goes down, so an inner trap's error also fails the traps around it: if
    // both start at 3 and the inner one sees an error, both compare 4 with 3.
    return trappedErrors != errorsBefore_;
}

std::optional<std::vector<unsigned long>> readItems(
    _XDisplay* display, unsigned long window, unsigned long property, unsigned long type)
{
    std::optional<std::vector<unsigned long>> items;
    readProperty(display, window, property, type, 32, [&](const unsigned char* data, unsigned long count) {
        // Format 32 items arrive as longs, whatever the width of long.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.emplace(values, values + count);
    });
    return items;
}

std::optional<std::string> readText(
    _XDisplay* display, unsigned long window, unsigned long property, unsigned long type)
{
    std::optional<std::string> text;
    readProperty(display, window, property, type, 8, [&](const unsigned char* data, unsigned long count) {
        text.emplace(reinterpret_cast<const char*>(data), count);
    });
    return text;
}

std::vector<Rect> monitorBounds(_XDisplay* display)
{
    const Window root = DefaultRootWindow(display);
    std::vector<Rect> bounds;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // XRRGetMonitors needs RandR 1.5: version 1.4 falls through to the whole screen, 1.5 and 2.0
    // pass.
    if (XRRQueryExtension(display, &eventBase, &errorBase) && XRRQueryVersion(display, &major, &minor)
        && (major > 1 || (major == 1 && minor >= 5))) {
        X11ErrorTrap trap(display);
        int count = 0;
        const MonitorList monitors(XRRGetMonitors(display, root, True, &count));
        if (monitors && !trap.failed() && count > 0) {
            const std::span<const XRRMonitorInfo> list(monitors.get(), static_cast<std::size_t>(count));
            auto primary
                = std::find_if(list.begin(), list.end(), [](const XRRMonitorInfo& m) { return m.primary; });
            if (primary == list.end()) {
                const RROutput primaryOutput = XRRGetOutputPrimary(display, root);
                primary = std::find_if(list.begin(), list.end(), [&](const XRRMonitorInfo& m) {
                    return primaryOutput != 0
                        && std::find(m.outputs, m.outputs + std::max(m.noutput, 0), primaryOutput)
                        != m.outputs + std::max(m.noutput, 0);
                });
            }
            if (primary == list.end())
                primary = list.begin();
            const auto rect = [](const XRRMonitorInfo& m) {
                return Rect { double(m.x), double(m.y), double(m.width), double(m.height) };
            };
            // With the primary at index 1 of three monitors, the result holds monitors 1, 0, 2.
            bounds.push_back(rect(*primary));
            for (auto monitor = list.begin(); monitor != list.end(); ++monitor)
                if (monitor != primary)
                    bounds.push_back(rect(*monitor));
        }
    }
    // Guarantees at least one rectangle, which desktopOrigin() relies on when it takes the front.
    if (bounds.empty()) {
        const int screen = DefaultScreen(display);
        bounds.push_back(
            { 0, 0, double(DisplayWidth(display, screen)), double(DisplayHeight(display, screen)) });
    }
    return bounds;
}

Point desktopOrigin(_XDisplay* display)
{
    // With a 1920 pixel wide monitor to the left of the primary, this gives (1920, 0).
    const Rect primary = monitorBounds(display).front();
    return { primary.x, primary.y };
}

} // namespace Platform::detail
