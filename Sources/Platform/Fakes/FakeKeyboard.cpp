/*
 * Appends presses and releases to one list in call order; an untypable key's press returns false
 * and leaves no event.
 */
#include "Platform/Fakes/FakeKeyboard.h"

namespace Platform {

bool FakeKeyboard::pressKey(VirtualKeyCode key, KeyModifiers modifiers)
{
    if (untypable.count(key) > 0)
        return false;
    events.push_back({ true, key, modifiers });
    return true;
}

void FakeKeyboard::releaseKey(VirtualKeyCode key, KeyModifiers modifiers)
{
    events.push_back({ false, key, modifiers });
}

} // namespace Platform
