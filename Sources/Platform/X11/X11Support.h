#pragma once

#include "Platform/Rect.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

// Pieces shared by the X11 services. Window and Atom are X's unsigned long ids.
namespace Platform::detail {

// The connection of one service object: opened on first use, so a service can be made where no
// display exists, and used on one thread only.
class X11Connection {
public:
    // An empty name means the display named by $DISPLAY.
    explicit X11Connection(std::string displayName = {});
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Throws DesktopError when the display cannot be opened.
    _XDisplay* display() const;
    unsigned long root() const;
    unsigned long atom(const char* name) const;

private:
    struct Closer {
        void operator()(_XDisplay* display) const noexcept;
    };

    std::string displayName_;
    mutable std::unique_ptr<_XDisplay, Closer> display_;
};

// Collects X protocol errors from its start to its end instead of letting Xlib end the process;
// a window may vanish between two requests.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(_XDisplay* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits for the server to answer every request so far; true when any of them failed.
    bool failed();

private:
    _XDisplay* display_;
    unsigned long errorsBefore_;
};

// A 32-bit property (CARDINAL, WINDOW, ATOM) as its items; nothing when it is absent or of
// another type.
std::optional<std::vector<unsigned long>> readItems(
    _XDisplay* display, unsigned long window, unsigned long property, unsigned long type);

// An 8-bit property (STRING, UTF8_STRING) as its bytes; nothing when it is absent or of another
// type.
std::optional<std::string> readText(
    _XDisplay* display, unsigned long window, unsigned long property, unsigned long type);

// The RandR monitors' bounds in root coordinates: the primary first (the monitor flagged
// primary, else the one holding the primary output, else the first), then the others in the
// server's order. Without monitors, the whole screen.
std::vector<Rect> monitorBounds(_XDisplay* display);
// The primary monitor's top-left corner in root coordinates: desktop coordinates start there.
Point desktopOrigin(_XDisplay* display);

} // namespace Platform::detail
