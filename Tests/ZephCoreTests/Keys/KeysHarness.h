/*
 * Adds a fake keyboard, clock and input trust to the command harness and spells the recorded key
 * events as a short text for comparison. The constructor hands the environment pointers to its own
 * members, so an instance has to stay where it was built: a copied environment would still point
 * at the first one's fakes.
 */
#pragma once

#include "../Commands/CommandHarness.h"
#include "Platform/Fakes/FakeClock.h"
#include "Platform/Fakes/FakeInputTrust.h"
#include "Platform/Fakes/FakeKeyboard.h"

#include <string>

// zeph's command line over fakes, with a keyboard, a clock and input trust.
struct KeysHarness : CommandHarness {
    Platform::FakeKeyboard keyboard;
    Platform::FakeClock clock;
    Platform::FakeInputTrust trust;

    KeysHarness()
    {
        environment.keyboard = &keyboard;
        environment.clock = &clock;
        environment.inputTrust = &trust;
    }

    // The keys pressed, in order, as "36" or "8+ctrl+alt+shift"; releases are checked to match.
    std::string typed() const
    {
        std::string text;
        for (std::size_t index = 0; index < keyboard.events.size(); ++index) {
            const Platform::FakeKeyboard::Event& event = keyboard.events[index];
            // Releases add no text; each is looked at only as the event that follows a press.
            if (!event.down)
                continue;
            if (!text.empty())
                text += " ";
            text += std::to_string(event.key);
            if (event.modifiers.control)
                text += "+ctrl";
            if (event.modifiers.alt)
                text += "+alt";
            if (event.modifiers.shift)
                text += "+shift";
            // The release must come directly after the press, with the same key and modifiers. The
            // bounds check comes first, so a press at the end of the list counts as not released.
            const bool released = index + 1 < keyboard.events.size()
                && keyboard.events[index + 1]
                    == Platform::FakeKeyboard::Event { false, event.key, event.modifiers };
            if (!released)
                text += "(not released)";
        }
        return text;
    }
};
