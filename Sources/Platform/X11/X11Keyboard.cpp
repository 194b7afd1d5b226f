/*
 * Turns a key position into an X key code in two steps, from position to keysym through a fixed
 * table and from keysym to key code through a cached copy of the server's mapping, and sends the
 * result as XTEST events. The connection is opened on first use by display(), which also loads the
 * cache, so pressKey and releaseKey call it before they look anything up. A keysym not found at
 * the unmodified level is bound to an empty key code and the cache is reloaded; the destructor
 * empties those key codes again.
 */
#include "Platform/X11/X11Keyboard.h"

#include "Platform/UniqueHandle.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <utility>

namespace Platform {

namespace {

using KeysymList = UniqueHandle<KeySym, XFree>;

struct KeyPosition {
    VirtualKeyCode key;
    KeySym keysym;
};

// What each ANSI key position carries with no modifier held.
constexpr KeyPosition keyPositions[] = {
    { 0, XK_a },
    { 11, XK_b },
    { 8, XK_c },
    { 2, XK_d },
    { 14, XK_e },
    { 3, XK_f },
    { 5, XK_g },
    { 4, XK_h },
    { 34, XK_i },
    { 38, XK_j },
    { 40, XK_k },
    { 37, XK_l },
    { 46, XK_m },
    { 45, XK_n },
    { 31, XK_o },
    { 35, XK_p },
    { 12, XK_q },
    { 15, XK_r },
    { 1, XK_s },
    { 17, XK_t },
    { 32, XK_u },
    { 9, XK_v },
    { 13, XK_w },
    { 7, XK_x },
    { 16, XK_y },
    { 6, XK_z },
    { 29, XK_0 },
    { 18, XK_1 },
    { 19, XK_2 },
    { 20, XK_3 },
    { 21, XK_4 },
    { 23, XK_5 },
    { 22, XK_6 },
    { 26, XK_7 },
    { 28, XK_8 },
    { 25, XK_9 },
    { 122, XK_F1 },
    { 120, XK_F2 },
    { 99, XK_F3 },
    { 118, XK_F4 },
    { 96, XK_F5 },
    { 97, XK_F6 },
    { 98, XK_F7 },
    { 100, XK_F8 },
    { 101, XK_F9 },
    { 109, XK_F10 },
    { 103, XK_F11 },
    { 111, XK_F12 },
    { 105, XK_F13 },
    { 107, XK_F14 },
    { 113, XK_F15 },
    { 106, XK_F16 },
    { 64, XK_F17 },
    { 79, XK_F18 },
    { 80, XK_F19 },
    { 90, XK_F20 },
    { 36, XK_Return },
    { 48, XK_Tab },
    { 49, XK_space },
    { 51, XK_BackSpace },
    { 53, XK_Escape },
    { 123, XK_Left },
    { 124, XK_Right },
    { 125, XK_Down },
    { 126, XK_Up },
    { 115, XK_Home },
    { 116, XK_Prior },
    { 117, XK_Delete },
    { 119, XK_End },
    { 121, XK_Next },
    { 27, XK_minus },
    { 24, XK_equal },
    { 33, XK_bracketleft },
    { 30, XK_bracketright },
    { 39, XK_apostrophe },
    { 41, XK_semicolon },
    { 42, XK_backslash },
    { 43, XK_comma },
    { 44, XK_slash },
    { 47, XK_period },
    { 50, XK_grave },
    { 82, XK_KP_0 },
    { 83, XK_KP_1 },
    { 84, XK_KP_2 },
    { 85, XK_KP_3 },
    { 86, XK_KP_4 },
    { 87, XK_KP_5 },
    { 88, XK_KP_6 },
    { 89, XK_KP_7 },
    { 91, XK_KP_8 },
    { 92, XK_KP_9 },
    { 65, XK_KP_Decimal },
    { 67, XK_KP_Multiply },
    { 69, XK_KP_Add },
    { 71, XK_Clear },
    { 75, XK_KP_Divide },
    { 76, XK_KP_Enter },
    { 78, XK_KP_Subtract },
    { 81, XK_KP_Equal },
    { 72, XF86XK_AudioRaiseVolume },
    { 73, XF86XK_AudioLowerVolume },
    { 74, XF86XK_AudioMute },
};

// A position without a row, such as 10, gives NoSymbol, which keyCodeFor turns into 0 and pressKey
// into false.
KeySym keysymOf(VirtualKeyCode key)
{
    const auto found = std::find_if(std::begin(keyPositions), std::end(keyPositions),
        [&](const KeyPosition& position) { return position.key == key; });
    return found == std::end(keyPositions) ? NoSymbol : found->keysym;
}

// In the order they are pressed; released in reverse.
std::array<std::pair<bool, KeySym>, 3> modifierKeys(KeyModifiers modifiers)
{
    // All three entries are returned whether wanted or not, so callers must skip those whose flag
    // is false.
    return { { { modifiers.control, XK_Control_L }, { modifiers.alt, XK_Alt_L },
        { modifiers.shift, XK_Shift_L } } };
}

} // namespace

// Defined here because the header only forward-declares _XDisplay and does not include Xlib.
void X11Keyboard::DisplayCloser::operator()(_XDisplay* display) const noexcept
{
    XCloseDisplay(display);
}

X11Keyboard::X11Keyboard(std::string displayName)
    : displayName_(std::move(displayName))
{
}

X11Keyboard::~X11Keyboard()
{
    if (!display_ || borrowed_.empty())
        return;
    // Give the borrowed key codes back; clients see the change after the keys sent with them.
    std::vector<KeySym> none(static_cast<std::size_t>(keysymsPerKeyCode_), NoSymbol);
    // One NoSymbol per level puts the key code back into the empty state that borrowedKeyCode
    // looks for.
    for (const unsigned keyCode : borrowed_)
        XChangeKeyboardMapping(display_.get(), static_cast<int>(keyCode), keysymsPerKeyCode_, none.data(), 1);
    XSync(display_.get(), False);
}

_XDisplay* X11Keyboard::display()
{
    if (display_)
        return display_.get();
    const char* named = displayName_.empty() ? std::getenv("DISPLAY") : displayName_.c_str();
    if (!named || !*named)
        throw KeyboardError("cannot send keys: no X display (DISPLAY is not set)");
    display_.reset(XOpenDisplay(named));
    if (!display_)
        throw KeyboardError("cannot send keys: cannot open X display " + std::string(named));
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display_.get(), &eventBase, &errorBase, &major, &minor))
        throw KeyboardError(
            "cannot send keys: the X display " + std::string(named) + " has no XTEST extension");
    // Keys sent through XTEST are not held up by another client's grab of the server.
    XTestGrabControl(display_.get(), True);
    // The lookups read only the cached mapping, so it is loaded before the first caller gets the
    // connection.
    loadMapping();
    return display_.get();
}

void X11Keyboard::loadMapping()
{
    int maximum = 0;
    XDisplayKeycodes(display_.get(), &minimumKeyCode_, &maximum);
    int perKeyCode = 0;
    // Both ends are inclusive: key codes 8 to 255 make 248.
    const int count = maximum - minimumKeyCode_ + 1;
    const KeysymList keysyms(
        XGetKeyboardMapping(display_.get(), static_cast<KeyCode>(minimumKeyCode_), count, &perKeyCode));
    keysymsPerKeyCode_ = perKeyCode;
    // Copied because Xlib's array is freed on return. The keysyms of a key code start at (key code
    // - minimum) * perKeyCode: with a minimum of 8 and 7 keysyms each, key code 38 starts at index
    // 210.
    mapping_.assign(keysyms.get(), keysyms.get() + static_cast<std::ptrdiff_t>(count) * perKeyCode);
}

unsigned X11Keyboard::keyCodeFor(unsigned long keysym)
{
    // An unknown position has to stop here, since the first entry of an empty key code is also
    // NoSymbol and would match below.
    if (keysym == NoSymbol)
        return 0;
    const std::size_t perKeyCode = static_cast<std::size_t>(keysymsPerKeyCode_);
    // Each step lands on the first level of the next key code, so the lowest matching key code
    // wins. Index 210 with 7 keysyms each and a minimum of 8 gives 8 + 30 = 38.
    for (std::size_t index = 0; perKeyCode > 0 && index < mapping_.size(); index += perKeyCode) {
        // Only the unmodified level counts: the caller chooses the modifiers.
        if (mapping_[index] == keysym)
            return static_cast<unsigned>(minimumKeyCode_) + static_cast<unsigned>(index / perKeyCode);
    }
    return borrowedKeyCode(keysym);
}

unsigned X11Keyboard::borrowedKeyCode(unsigned long keysym)
{
    // A key code with no keysym at any level belongs to no key. The highest free one is taken,
    // far from the keys people type; each keysym gets its own, so a client that reads several
    // presses at once never sees one key code change its meaning between them.
    const std::size_t perKeyCode = static_cast<std::size_t>(keysymsPerKeyCode_);
    // The index is one past the group being tested and moves down from the end of the mapping.
    // With 1736 entries, 7 per key code and a minimum of 8, the first group is 1729 to 1735, which
    // is key code 8 + 247 = 255. The index is unsigned, so the loop must end before a subtraction
    // could go below zero.
    for (std::size_t index = mapping_.size(); perKeyCode > 0 && index >= perKeyCode; index -= perKeyCode) {
        const auto first = mapping_.begin() + static_cast<std::ptrdiff_t>(index - perKeyCode);
        if (!std::all_of(first, first + static_cast<std::ptrdiff_t>(perKeyCode),
                [](unsigned long symbol) { return symbol == NoSymbol; }))
            continue;
        const unsigned keyCode = static_cast<unsigned>(minimumKeyCode_)
            + static_cast<unsigned>((index - perKeyCode) / perKeyCode);
        // The keysym at every level, so no modifier changes what the key types.
        std::vector<KeySym> bound(perKeyCode, keysym);
        XChangeKeyboardMapping(
            display_.get(), static_cast<int>(keyCode), keysymsPerKeyCode_, bound.data(), 1);
        XSync(display_.get(), False);
        // Recorded so that the destructor can undo the binding.
        borrowed_.push_back(keyCode);
        // With the new binding in the cache, the matching releaseKey and later presses find this
        // key code instead of borrowing another.
        loadMapping();
        return keyCode;
    }
    // No key code is empty, so the keysym cannot be typed.
    return 0;
}

void X11Keyboard::send(unsigned keyCode, bool down)
{
    // The last argument is a delay, and CurrentTime is 0, so the event is not held back. The
    // request is only queued here; the callers finish with XSync.
    XTestFakeKeyEvent(display_.get(), keyCode, down ? True : False, CurrentTime);
}

// Every key code is resolved before the first event is sent, so returning false leaves no modifier
// held down.
bool X11Keyboard::pressKey(VirtualKeyCode key, KeyModifiers modifiers)
{
    Display* const connection = display();
    const unsigned keyCode = keyCodeFor(keysymOf(key));
    if (keyCode == 0)
        return false;
    std::vector<unsigned> modifierCodes;
    for (const auto& [wanted, keysym] : modifierKeys(modifiers)) {
        if (!wanted)
            continue;
        // Without its modifier the key would type something else.
        const unsigned modifierCode = XKeysymToKeycode(connection, keysym);
        if (modifierCode == 0)
            return false;
        modifierCodes.push_back(modifierCode);
    }
    // Modifiers go down before the key, so that it arrives with them already held.
    for (const unsigned modifierCode : modifierCodes)
        send(modifierCode, true);
    send(keyCode, true);
    XSync(connection, False);
    return true;
}

// Undoes pressKey in the opposite order: after Control, Shift and C went down, C comes up first,
// then Shift, then Control. A key code that cannot be found is skipped rather than ending the
// call, so the remaining keys are still released.
void X11Keyboard::releaseKey(VirtualKeyCode key, KeyModifiers modifiers)
{
    Display* const connection = display();
    const unsigned keyCode = keyCodeFor(keysymOf(key));
    if (keyCode != 0)
        send(keyCode, false);
    const auto keys = modifierKeys(modifiers);
    for (auto modifier = keys.rbegin(); modifier != keys.rend(); ++modifier) {
        if (!modifier->first)
            continue;
        if (const unsigned modifierCode = XKeysymToKeycode(connection, modifier->second))
            send(modifierCode, false);
    }
    XSync(connection, False);
}

} // namespace Platform
