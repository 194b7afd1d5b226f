/*
 * Carries out one move-app step: it picks a window, works out its next frame from the stored
 * per-application state, applies it and stores the new state. The direction and accessibility are
 * checked before a window is touched. The focused window is preferred, with a minimized window of
 * an application that has a stored record as the fallback. Left and right use the saved locations
 * and filters, up uses the display's usable area, and down toggles minimizing. The stored frame is
 * what the next run compares against to notice a move made by hand.
 */
#include "ZephCore/WindowSnapping/MoveAppCommand.h"

#include "Platform/Displays.h"
#include "Platform/WindowSystem.h"
#include "ZephCore/Environment/AccessibilityTrust.h"
#include "ZephCore/Environment/CommandExit.h"
#include "ZephCore/Environment/DesktopAccess.h"
#include "ZephCore/Environment/Store.h"
#include "ZephCore/WindowSnapping/DisplayGeometry.h"
#include "ZephCore/WindowSnapping/TraceText.h"
#include "ZephCore/WindowSnapping/WindowActions.h"
#include "ZephCore/WindowSnapping/WindowState.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <tuple>

namespace ZephCore {

namespace {

using detail::traceFlag;
using detail::traceNumber;
using Platform::Rect;
using Platform::WindowId;

enum class Direction { left, right, up, down };

// Matches whole lower-case words only, so "Left" or an empty word gives nothing.
std::optional<Direction> parseDirection(std::string_view word)
{
    if (word == "left")
        return Direction::left;
    if (word == "right")
        return Direction::right;
    if (word == "up")
        return Direction::up;
    if (word == "down")
        return Direction::down;
    return std::nullopt;
}

// An application is known by its windows' WM_CLASS class name, which serves both as its name and
// as the identifier that rules use.
std::optional<std::string> applicationName(const Platform::WindowInfo& info)
{
    if (info.className.empty())
        return std::nullopt;
    return info.className;
}

// A window without a class name is still found; only its applicationName stays empty.
struct FoundWindow {
    WindowId window = 0;
    std::optional<std::string> applicationName;
};

// No active window, a window whose details are gone and a desktop error give the same empty
// result, which sends handleMoveApp to the minimized search.
std::optional<FoundWindow> getFrontmostWindow(const Platform::WindowSystem& windows)
{
    try {
        const std::optional<WindowId> active = windows.activeWindow();
        if (!active)
            return std::nullopt;
        const std::optional<Platform::WindowInfo> info = windows.window(*active);
        if (!info)
            return std::nullopt;
        return FoundWindow { *active, applicationName(*info) };
    } catch (const Platform::DesktopError&) {
        // A manager that does not say which window is active leaves no focused window to find.
        return std::nullopt;
    }
}

// The first minimized window of an application that has a stored record, applications taken
// in the order their first windows are listed.
std::optional<std::pair<WindowId, std::string>> findMinimizedWindow(
    const Platform::WindowSystem& windows, std::ostream& trace)
{
    trace << "DEBUG: Looking for minimized windows from tracked apps\n";
    const std::vector<Platform::WindowInfo> list = windows.windows();
    // Read once before the loop, so every application is checked against the same snapshot of the
    // stored records.
    const Store store = readStore(windowStateFile());
    std::vector<std::string> seen;
    for (const Platform::WindowInfo& first : list) {
        const std::optional<std::string> name = applicationName(first);
        // Windows with no class name are passed over, and an application with several windows is
        // examined only at its first. For the classes A, B, A the third entry is skipped.
        if (!name || std::find(seen.begin(), seen.end(), *name) != seen.end())
            continue;
        seen.push_back(*name);
        if (!store.values.contains(windowStateKey(*name)))
            continue;
        trace << "DEBUG: Checking tracked app: " << *name << "\n";
        // Scans the full list again, since the application's first window may be open while a
        // later one is minimized.
        for (const Platform::WindowInfo& window : list)
            if (window.className == *name && windows.isMinimized(window.id)) {
                trace << "DEBUG: Found minimized window for " << *name << "\n";
                return std::pair { window.id, *name };
            }
    }
    return std::nullopt;
}

// Handles "down" when the minimized search supplied the window. Only verticalState changes in the
// record; the stored frames and horizontal position stay as they were, and no record is created
// when none loads.
void handleMinimizedWindowRestore(const std::string& appName, WindowId window,
    Platform::WindowSystem& windows, const CommandEnvironment& environment)
{
    std::ostream& trace = environment.standardError;
    trace << "DEBUG: Restoring minimized window (early return path)\n";
    windows.setMinimized(window, false);
    if (std::optional<WindowState> state = loadWindowState(appName)) {
        state->verticalState = 0;
        trace << "DEBUG: Updated state to vState=0 after restore\n";
        saveWindowState(*state);
        trace << "DEBUG: Saved state after early restore\n";
    }
    // Reached whether or not a record was loaded, so the restore is followed by the wait in both
    // cases.
    pause(environment, std::chrono::milliseconds(100));
}

WindowState::WindowFrame onScreen(const Rect& frame, std::span<const Rect> displays)
{
    // The top-left corner alone decides the display, so a window straddling two belongs to the one
    // holding that corner, and a corner outside every display counts as index 0.
    return { frame.x, frame.y, frame.width, frame.height, screenIndex(displays, { frame.x, frame.y }) };
}

// Never returns, which lets callers dereference an optional right after the check that calls it.
[[noreturn]] void fail(const CommandEnvironment& environment, const std::string& message)
{
    environment.writeError(message);
    throw CommandExit(1);
}

} // namespace

void handleMoveApp(std::string_view direction, std::vector<TessalineOverride::SavedLocation> savedLocations,
    StateFilters stateFilters, bool fromUserRule, CommandEnvironment& environment)
{
    std::ostream& trace = environment.standardError;
    trace << "DEBUG: handleMoveApp called with direction: " << direction
          << ", fromUserRule: " << traceFlag(fromUserRule) << "\n";
    // Checked before anything changes, so a mistyped word never moves or restores a window.
    const std::optional<Direction> action = parseDirection(direction);
    if (!action)
        fail(environment, "Invalid direction: " + std::string(direction) + "\n");
    // Uses exit code 5 so that a caller can tell missing accessibility from the other failures
    // here, which exit with 1.
    if (!ensureAccessibilityTrusted(environment)) {
        environment.writeError("ERROR: Accessibility not trusted\n");
        throw CommandExit(5);
    }
    Platform::WindowSystem& windows = windowSystem(environment);

    if (!fromUserRule) {
        const std::optional<FoundWindow> front = getFrontmostWindow(windows);
        // Without a focused window or class name the rule lookup gets no application, so a
        // matching rule can still supply filters but no saved locations. A window found later by
        // the minimized search does not change this.
        const std::optional<std::string> bundleID = front ? front->applicationName : std::nullopt;
        if (std::optional<TessalineOverride> rule
            = checkZephOverride(direction, bundleID, tessalineConfigFile(), trace)) {
            trace << "DEBUG: Applying Tessaline override for direction '" << direction << "'\n";
            // The rule's values replace both arguments entirely rather than merging with them, so
            // a rule without saved locations leaves the list empty.
            savedLocations = std::move(rule->savedLocations);
            stateFilters = rule->stateFilters;
        }
    }
    for (std::size_t index = 0; index < savedLocations.size(); ++index) {
        const TessalineOverride::SavedLocation& saved = savedLocations[index];
        trace << "DEBUG: Saved location " << index + 1 << ": x=" << traceNumber(saved.frame.x)
              << ", y=" << traceNumber(saved.frame.y) << ", w=" << traceNumber(saved.frame.width)
              << ", h=" << traceNumber(saved.frame.height)
              << ", screenSpecific=" << traceFlag(saved.screenSpecific) << "\n";
    }

    WindowId window = 0;
    std::string name;
    bool fromMinimizedSearch = false;
    if (const std::optional<FoundWindow> front = getFrontmostWindow(windows)) {
        window = front->window;
        // Windows without a class name share the one state record kept under "Unknown".
        name = front->applicationName.value_or("Unknown");
        trace << "DEBUG: Frontmost app: " << name << "\n";
    } else {
        trace << "DEBUG: No frontmost window, searching for minimized windows\n";
        const auto minimized = findMinimizedWindow(windows, trace);
        if (!minimized)
            fail(environment, "ERROR: No frontmost window found and no tracked minimized windows\n");
        std::tie(window, name) = *minimized;
        trace << "DEBUG: Found minimized window for: " << name << "\n";
        // Down would otherwise minimize, so for a window that is already minimized it means
        // restore. Returning here skips the frame and display work below.
        if (*action == Direction::down) {
            handleMinimizedWindowRestore(name, window, windows, environment);
            return;
        }
        fromMinimizedSearch = true;
    }

    trace << "DEBUG: State key: " << windowStateKey(name) << "\n";
    // Left, right and up need a visible window, so it is restored first. The pause gives the
    // restore time to take effect before the frame is read.
    if (fromMinimizedSearch) {
        trace << "DEBUG: Restoring minimized window before move operation\n";
        windows.setMinimized(window, false);
        pause(environment, std::chrono::milliseconds(200));
    }

    const std::optional<Rect> found = windows.frame(window);
    if (!found)
        fail(environment, "ERROR: Could not get window frame\n");
    const Rect present = *found;
    trace << "DEBUG: Current frame: x=" << traceNumber(present.x) << ", y=" << traceNumber(present.y)
          << ", w=" << traceNumber(present.width) << ", h=" << traceNumber(present.height) << "\n";
    // Kept in a local vector because the spans passed to the geometry and direction functions
    // refer to its storage.
    const std::vector<Rect> displays = ZephCore::displays(environment).activeDisplays();
    const std::int64_t screen = screenIndex(displays, { present.x, present.y });
    trace << "DEBUG: Current screen index: " << screen << "\n";

    WindowState state;
    if (std::optional<WindowState> loaded = loadWindowState(name)) {
        state = std::move(*loaded);
        trace << "DEBUG: Loaded existing state - hState=" << state.horizontalState
              << ", vState=" << state.verticalState << "\n";
        const WindowState::WindowFrame& last = state.currentFrame;
        // Adds up the changes in position and size. Shifts of 4 in x and 3 in y with 4 more in
        // width give 11, which is over the limit of 10, while a difference of exactly 10 is
        // tolerated.
        const double difference = std::fabs(present.y - last.y) + std::fabs(present.x - last.x)
            + std::fabs(present.width - last.width) + std::fabs(present.height - last.height);
        trace << "DEBUG: Frame difference: " << traceNumber(difference) << "\n";
        if (difference > 10.0) {
            if (*action == Direction::left || *action == Direction::right) {
                trace << "DEBUG: User manually moved window, resetting initial state\n";
                // The place the user chose becomes the new original, and horizontalState 0
                // restarts the horizontal cycle from it.
                state.initialFrame = { present.x, present.y, present.width, present.height, screen };
                // For up and down the original frame is replaced only by a smaller area. A present
                // 800 by 600 (480000) replaces a stored 1000 by 700 (700000), but a larger window
                // leaves the stored frame alone. The horizontal position is kept in both cases.
                state.horizontalState = 0;
            } else if (present.width * present.height
                < state.initialFrame.width * state.initialFrame.height) {
                trace << "DEBUG: Current window smaller than stored, updating initial frame\n";
                state.initialFrame = { present.x, present.y, present.width, present.height, screen };
            }
        }
    } else {
        trace << "DEBUG: Creating new state for app\n";
        state.appName = name;
        state.initialFrame = { present.x, present.y, present.width, present.height, screen };
        // Both frames start out equal, since the window has not been moved by a step yet. The
        // state fields not set here keep their defaults.
        state.currentFrame = state.initialFrame;
    }

    // Vertical moves do not use saved locations, so they leave the stored list and its steps
    // untouched.
    if (*action == Direction::left || *action == Direction::right) {
        std::vector<WindowState::SavedLocation> effective;
        // At most three saved locations are used; later ones are ignored. The display index is
        // worked out afresh from the frame's corner and the displays active now.
        for (std::size_t index = 0; index < savedLocations.size() && index < 3; ++index)
            effective.push_back(
                { onScreen(savedLocations[index].frame, displays), savedLocations[index].screenSpecific });
        if (effective != state.savedLocations) {
            trace << "DEBUG: Updating savedLocations in state\n";
            state.savedLocations = std::move(effective);
            trace << "DEBUG: Rebuilding step list due to saved location change\n";
            // Runs after the new locations are stored in the state, because it is given only the
            // filters and displays and must take the locations from the state itself.
            state.buildStepList(stateFilters, displays, trace);
            const auto count = static_cast<std::int64_t>(state.savedLocations.size());
            // A horizontalState of 4 or more stands for the saved location at index
            // horizontalState - 4. With two locations left, state 6 means index 2, which no longer
            // exists, so it resets to 0; state 5 means index 1 and is kept.
            if (state.horizontalState >= 4 && state.horizontalState - 4 >= count) {
                trace << "DEBUG: Current state points to removed saved location, resetting to original\n";
                state.horizontalState = 0;
            }
        }
    }

    Rect target;
    switch (*action) {
    case Direction::right:
        // Display index 0 is the primary one, so the comparison tells the handler which half of
        // the filters applies.
        target = handleRightDirection(state, present, screen, screen == 0, stateFilters, displays, trace);
        break;
    case Direction::left:
        target = handleLeftDirection(state, present, screen, screen == 0, stateFilters, displays, trace);
        break;
    case Direction::up:
        // Up receives the display's area below the top inset, while left and right receive the
        // display list and the index.
        target = handleUpDirection(state, present, usableBounds(displays, screen), trace);
        break;
    case Direction::down:
        // Asks the window system rather than trusting the stored verticalState, which may be stale
        // if the window was minimized or restored by other means.
        if (windows.isMinimized(window)) {
            trace << "DEBUG: Restoring window from minimized\n";
            windows.setMinimized(window, false);
            state.verticalState = 0;
        } else {
            trace << "DEBUG: Minimizing window\n";
            windows.setMinimized(window, true);
            state.verticalState = 1;
        }
        trace << "DEBUG: Saving state - hState=" << state.horizontalState
              << ", vState=" << state.verticalState << "\n";
        // Saves and leaves before setFrame, as target has not been set on this path. The stored
        // currentFrame also stays as it was.
        saveWindowState(state);
        return;
    }

    windows.setFrame(window, target);
    // The manager may have adjusted or refused the frame: remember where the window really is,
    // so the next run does not take the difference for a move by hand.
    const Rect placed = windows.frame(window).value_or(target);
    // The display index is taken from the final position, since the move may have carried the
    // window to another display.
    state.currentFrame = onScreen(placed, displays);
    trace << "DEBUG: Saving state - hState=" << state.horizontalState << ", vState=" << state.verticalState
          << "\n";
    saveWindowState(state);
}

} // namespace ZephCore
