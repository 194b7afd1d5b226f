#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace ZephCore {

// Modifier flags of a typed key, with the bit values of the original event flags.
using KeyModifierFlags = std::uint64_t;

namespace KeyFlags {
constexpr KeyModifierFlags shift = 0x20000;
constexpr KeyModifierFlags control = 0x40000;
constexpr KeyModifierFlags alternate = 0x80000;
constexpr KeyModifierFlags command = 0x100000;
} // namespace KeyFlags

// One step of a parsed key string.
struct KeyAction {
    // A key press; `keyCode` is the key's virtual key code (see keyMap()).
    struct TypeKey {
        std::uint16_t keyCode = 0;
        KeyModifierFlags flags = 0;
        bool operator==(const TypeKey&) const = default;
    };
    struct Pause {
        std::int64_t milliseconds = 0;
        bool operator==(const Pause&) const = default;
    };
    struct InsertBefore {
        std::string text;
        bool operator==(const InsertBefore&) const = default;
    };
    struct InsertAfter {
        std::string text;
        bool operator==(const InsertAfter&) const = default;
    };
    struct TrimBefore {
        std::string text;
        bool operator==(const TrimBefore&) const = default;
    };
    struct TrimAfter {
        std::string text;
        bool operator==(const TrimAfter&) const = default;
    };
    struct TransformBuffer {
        std::string transformId;
        std::string displayToken; // the braced word as written, lower-cased
        bool operator==(const TransformBuffer&) const = default;
    };
    struct GrabClipboard {
        bool operator==(const GrabClipboard&) const = default;
    };
    struct PutToClipboard {
        bool operator==(const PutToClipboard&) const = default;
    };
    struct PasteBuffer {
        bool operator==(const PasteBuffer&) const = default;
    };

    std::variant<TypeKey, Pause, InsertBefore, InsertAfter, TrimBefore, TrimAfter, TransformBuffer,
        GrabClipboard, PutToClipboard, PasteBuffer>
        value;

    bool operator==(const KeyAction&) const = default;
};

} // namespace ZephCore
