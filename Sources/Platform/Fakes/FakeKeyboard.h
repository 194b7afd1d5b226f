#pragma once

#include "Platform/Keyboard.h"

#include <set>
#include <vector>

namespace Platform {

// A keyboard that records the keys it was asked to press and release.
class FakeKeyboard final : public Keyboard {
public:
    struct Event {
        bool down = false;
        VirtualKeyCode key = 0;
        KeyModifiers modifiers;

        bool operator==(const Event&) const = default;
    };

    bool pressKey(VirtualKeyCode key, KeyModifiers modifiers) override;
    void releaseKey(VirtualKeyCode key, KeyModifiers modifiers) override;

    std::vector<Event> events;
    // Keys the layout cannot type: pressing them sends nothing.
    std::set<VirtualKeyCode> untypable;
};

} // namespace Platform
