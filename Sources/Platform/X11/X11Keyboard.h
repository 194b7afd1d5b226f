#pragma once

#include "Platform/Keyboard.h"

#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace Platform {

// Key presses sent through the XTEST extension to the focused window. A key position maps to
// the keysym it carries on the ANSI layout, and that keysym to whichever key of the current
// layout types it without modifiers; a keysym the layout lacks is bound for the moment to a key
// code no key uses, and the bindings are undone when the keyboard goes.
class X11Keyboard final : public Keyboard {
public:
    // An empty name means the display named by $DISPLAY; it is opened on the first key.
    explicit X11Keyboard(std::string displayName = {});
    ~X11Keyboard() override;
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    bool pressKey(VirtualKeyCode key, KeyModifiers modifiers) override;
    void releaseKey(VirtualKeyCode key, KeyModifiers modifiers) override;

private:
    struct DisplayCloser {
        void operator()(_XDisplay* display) const noexcept;
    };

    _XDisplay* display();
    void loadMapping();
    // The X key code that types `keysym` with no modifier held; 0 when there is none to be had.
    unsigned keyCodeFor(unsigned long keysym);
    unsigned borrowedKeyCode(unsigned long keysym);
    void send(unsigned keyCode, bool down);

    std::string displayName_;
    std::unique_ptr<_XDisplay, DisplayCloser> display_;
    int minimumKeyCode_ = 0;
    int keysymsPerKeyCode_ = 0;
    std::vector<unsigned long> mapping_; // keysymsPerKeyCode_ entries per key code, from the minimum
    std::vector<unsigned> borrowed_; // free key codes bound to keysyms the layout lacks
};

} // namespace Platform
