#include "ZephCore/Commands/MouseCommand.h"

#include "Platform/Displays.h"
#include "Platform/Pointer.h"
#include "Platform/WindowSystem.h"
#include "ZephCore/Environment/AccessibilityTrust.h"
#include "ZephCore/Environment/CommandExit.h"
#include "ZephCore/Environment/DesktopAccess.h"

#include <algorithm>
#include <charconv>

namespace ZephCore {

namespace {

// Home is 10 points in from the upper-left corner; center is the midpoint.
Platform::Point target(const Platform::Rect& rect, bool toHome)
{
    if (toHome)
        return { rect.x + 10, rect.y + 10 };
    return { rect.x + rect.width / 2, rect.y + rect.height / 2 };
}

// An optional "+" or "-", then ASCII digits, within 64 bits; anything else reads as 0.
std::int64_t screenNumber(std::string_view text)
{
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-'))
            return 0;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

} // namespace

void moveMouse(const std::vector<std::string>& arguments, CommandEnvironment& environment)
{
    if (!ensureAccessibilityTrusted(environment))
        throw CommandExit(5);
    std::vector<std::string> words = arguments;
    bool toHome = false;
    if (!words.empty() && (words.back() == "home" || words.back() == "center")) {
        toHome = words.back() == "home";
        words.pop_back();
    }
    if (words.empty() || words.front() == "app") {
        moveMouseToActiveWindow(toHome, environment);
    } else if (words.front() == "screen") {
        moveMouseToScreen(words.size() > 1 ? screenNumber(words[1]) : 0, toHome, environment);
    } else {
        environment.writeOutput("Unknown target: " + words.front() + ". Use 'app' or 'screen'.\n");
    }
}

void moveMouseToScreen(std::int64_t screenNumber, bool toHome, CommandEnvironment& environment)
{
    std::vector<Platform::Rect> displays = ZephCore::displays(environment).activeDisplays();
    if (displays.empty()) {
        environment.writeOutput("No displays found.\n");
        return;
    }
    // A negative number has no entry to count from; refuse it rather than guess.
    if (screenNumber < 0) {
        environment.writeOutput("Invalid screen number: " + std::to_string(screenNumber) + ".\n");
        return;
    }
    // The primary display, then the others from left to right; equal left edges keep their order.
    std::stable_sort(displays.begin() + 1, displays.end(),
        [](const Platform::Rect& a, const Platform::Rect& b) { return a.x < b.x; });
    const auto index = static_cast<std::size_t>(static_cast<std::uint64_t>(screenNumber) % displays.size());
    pointer(environment).warp(target(displays[index], toHome));
}

void moveMouseToActiveWindow(bool toHome, CommandEnvironment& environment)
{
    Platform::WindowSystem& windows = windowSystem(environment);
    std::optional<Platform::WindowId> active;
    try {
        active = windows.activeWindow();
    } catch (const Platform::DesktopError&) {
        environment.writeOutput("No frontmost application.\n");
        return;
    }
    if (!active) {
        // The query answered, but with no window: the platform's code for that is 0.
        environment.writeOutput("Could not get focused window (AX error 0).\n");
        return;
    }
    const std::optional<Platform::Rect> frame = windows.frame(*active);
    if (!frame) {
        environment.writeOutput("Could not get window position.\n");
        return;
    }
    pointer(environment).warp(target(*frame, toHome));
}

} // namespace ZephCore
