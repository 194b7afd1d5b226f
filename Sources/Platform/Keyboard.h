#pragma once

#include <cstdint>
#include <stdexcept>

namespace Platform {

// A key position, numbered as the ANSI keyboard's virtual key codes: "a" is 0, Return is 36.
using VirtualKeyCode = std::uint16_t;

// The modifier keys held around a key.
struct KeyModifiers {
    bool control = false;
    bool alt = false;
    bool shift = false;

    bool operator==(const KeyModifiers&) const = default;
};

// The keyboard could not be reached.
class KeyboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Synthesised key presses, delivered to the focused window as if typed.
class Keyboard {
public:
    virtual ~Keyboard() = default;

    // Presses the modifiers' keys, then the key. False, with nothing pressed, when no key of the
    // current layout can type `key`.
    virtual bool pressKey(VirtualKeyCode key, KeyModifiers modifiers) = 0;
    // Releases the key, then the modifiers' keys.
    virtual void releaseKey(VirtualKeyCode key, KeyModifiers modifiers) = 0;
};

} // namespace Platform
