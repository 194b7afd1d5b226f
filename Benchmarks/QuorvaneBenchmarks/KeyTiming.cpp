/*
 * Sends synthetic keys through an X connection that each Keyboard opens and closes itself, and
 * reads the process's processor time from /proc. The key methods use the connection unchecked, so
 * callers must test isOpen() first.
 */
#include "KeyTiming.h"

#include <cstdlib>
#include <iterator>

#include "ProbeKeys.h"

namespace KeyTiming {

long long processorTicks()
{
    std::ifstream stat("/proc/self/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name may itself hold spaces or parentheses, so counting starts after the last ')': at
    // field 3, from where 11 spaces lead to field 14.
    std::size_t at = line.rfind(')') + 2;
    // Fields 14 and 15, user and system time, are the 12th and 13th after the name.
    for (int field = 0; field < 11 && at < line.size(); ++field)
        at = line.find(' ', at) + 1;
    char* end = nullptr;
    // Leaves `end` just past the user time, so the next call reads the system time: "12 34" gives
    // 46.
    const long long user = std::strtoll(line.c_str() + at, &end, 10);
    return user + std::strtoll(end, nullptr, 10);
}

Keyboard::Keyboard()
    : display_(XOpenDisplay(nullptr))
{
}

Keyboard::~Keyboard()
{
    if (display_)
        XCloseDisplay(display_);
}

void Keyboard::tapShift()
{
    ProbeKeys::tap(display_, XK_Shift_L, false);
}

void Keyboard::tapControlN()
{
    ProbeKeys::tap(display_, XK_n, true);
}

void Keyboard::tapControlTab()
{
    ProbeKeys::tap(display_, XK_Tab, true);
}

void Keyboard::tapControlW()
{
    ProbeKeys::tap(display_, XK_w, true);
}

void Keyboard::tapControlR()
{
    ProbeKeys::tap(display_, XK_r, true);
}

void Keyboard::tapX()
{
    ProbeKeys::tap(display_, XK_x, false);
}

void Keyboard::tapControlA()
{
    ProbeKeys::tap(display_, XK_a, true);
}

void Keyboard::tapControlZ()
{
    ProbeKeys::tap(display_, XK_z, true);
}

void Keyboard::tapShiftControlZ()
{
    const KeyCode shift = XKeysymToKeycode(display_, XK_Shift_L);
    // Shift stays down around the whole Ctrl+Z tap; without the release, later keys would arrive
    // shifted.
    XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    ProbeKeys::tap(display_, XK_z, true);
    XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XFlush(display_);
}

void Keyboard::activate(unsigned long window)
{
    ProbeKeys::activate(display_, window);
}

} // namespace KeyTiming
