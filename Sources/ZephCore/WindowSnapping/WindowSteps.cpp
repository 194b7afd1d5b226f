/*
 * Works out where a window goes for the left, right and up commands and records the new position
 * in the WindowState. Left and right share one path: build the step list if it is empty, find the
 * step whose frame lies nearest to the window, walk to the neighbouring enabled step and compute
 * its frame. Up ignores the steps and cycles verticalState on its own. The frame is only returned;
 * neither the window nor state.currentFrame is changed here. A built list is reused as long as it
 * is not empty, so changed filters, displays or saved locations show up only after a rebuild.
 */
#include "ZephCore/WindowSnapping/WindowActions.h"

#include "ZephCore/WindowSnapping/DisplayGeometry.h"
#include "ZephCore/WindowSnapping/TraceText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

namespace ZephCore {

namespace {

using StepType = WindowState::WindowStep::StepType;
using Platform::Rect;

// value / from x to: a length moved between displays of different sizes. A display with no
// usable length (one that is gone) leaves the length as it is, so nothing divides by zero.
double proportion(double value, double from, double to)
{
    // Written as a negation so that NaN takes this path as well as zero and negative lengths.
    if (!(from > 0))
        return value;
    // A width of 600 on an area 1200 wide becomes 600 / 1200 * 1920 = 960 on one 1920 wide. If the
    // result overflows or is NaN, the original length is kept.
    const double scaled = value / from * to;
    return std::isfinite(scaled) ? scaled : value;
}

// Maps a step to the number kept in horizontalState. These numbers are stored with the record, so
// changing one changes the meaning of records already saved. Saved location 2 gives 4 + 2 = 6.
std::int64_t horizontalCode(const WindowState::WindowStep& step)
{
    switch (step.type) {
    case StepType::original:
        return 0;
    case StepType::fullWidth:
        return 1;
    case StepType::alignRight:
        return 2;
    case StepType::alignLeft:
        return 3;
    case StepType::saved:
        return step.savedIndex ? 4 + *step.savedIndex : 0;
    }
    return 0;
}

// Shared body of the left and right commands. On either early return the window keeps its frame
// and horizontalState keeps its value.
Rect moveHorizontally(WindowState& state, const Rect& currentFrame, std::int64_t currentScreenIndex,
    bool isPrimaryScreen, const StateFilters& filters, std::span<const Rect> displays, std::ostream& trace,
    int direction)
{
    // A negative direction means right because each display's alignRight step is sorted before its
    // original step, and alignLeft after it.
    const bool right = direction < 0;
    trace << (right ? "DEBUG: Right action, current hState=" : "DEBUG: Left action, current hState=")
          << state.horizontalState << ", isPrimary=" << detail::traceFlag(isPrimaryScreen) << "\n";
    if (state.steps.empty())
        state.buildStepList(filters, displays, trace);
    // The starting point comes from where the window really is, not from horizontalState, so a
    // window moved by hand continues from its nearest step.
    const std::optional<std::size_t> present
        = state.findCurrentStepIndex(currentFrame, currentScreenIndex, displays);
    if (!present) {
        trace << "DEBUG: Could not find current step, staying at current position\n";
        return currentFrame;
    }
    const std::optional<std::size_t> next = state.findNextEnabledStep(*present, direction);
    if (!next) {
        trace << (right ? "DEBUG: No next enabled step found, staying at current position\n"
                        : "DEBUG: No previous enabled step found, staying at current position\n");
        return currentFrame;
    }
    const WindowState::WindowStep& step = state.steps[*next];
    trace << "DEBUG: Moving from step " << *present << " to step " << *next << " (screen=" << step.screenIndex
          << ", type=" << rawValue(step.type) << ")\n";
    // The current frame is passed along because the side steps and fullWidth take their vertical
    // position and height from it.
    const Rect frame = step.computeFrame(state.initialFrame, currentFrame, state.savedLocations, displays);
    // The code holds the kind of step but not its display: alignRight stores 2 on whichever
    // display it lands.
    state.horizontalState = horizontalCode(step);
    trace << (right ? "DEBUG: After right action, hState=" : "DEBUG: After left action, hState=")
          << state.horizontalState << "\n";
    return frame;
}

} // namespace

// Saved steps return their stored frame unchanged, without scaling. The other types are worked out
// from the target display's usable area, the home size scaled to it, and the window's present
// vertical band.
Rect WindowState::WindowStep::computeFrame(const WindowFrame& initialFrame, const Rect& currentFrame,
    std::span<const SavedLocation> savedLocations, std::span<const Rect> displays) const
{
    if (type == StepType::saved) {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned number. An index that fits no saved location gives a default Rect.
        if (!savedIndex || *savedIndex < 0
            || static_cast<std::uint64_t>(*savedIndex) >= savedLocations.size())
            return {};
        const WindowFrame& saved = savedLocations[static_cast<std::size_t>(*savedIndex)].frame;
        return { saved.x, saved.y, saved.width, saved.height };
    }
    const Rect present = standardized(currentFrame);
    // The namespace is needed because the plain name means the step's own screenIndex member here.
    // The window's top-level x and y alone decide which display it counts as being on.
    const std::int64_t presentScreen = ZephCore::screenIndex(displays, { present.x, present.y });
    const Rect target = usableBounds(displays, screenIndex);
    const Rect presentArea = usableBounds(displays, presentScreen);
    // A home display that is gone has no size to measure against: measure on the target instead.
    const bool homeDisplayExists = initialFrame.screenIndex >= 0
        && static_cast<std::uint64_t>(initialFrame.screenIndex) < displays.size();
    const Rect homeArea = homeDisplayExists ? usableBounds(displays, initialFrame.screenIndex) : target;
    // The home size keeps its share of the display: 800 wide on a 1600 area becomes 1000 on a 2000
    // area.
    const double width = proportion(initialFrame.width, homeArea.width, target.width);
    const double height = proportion(initialFrame.height, homeArea.height, target.height);

    // The side steps keep the window's vertical band, carried over to another display in proportion.
    double bandY = present.y;
    double bandHeight = present.height;
    if (screenIndex != presentScreen) {
        // The distance from the area's edge is scaled, not the absolute y. A window 100 into an
        // area 1000 high and 500 tall lands 200 into an area 2000 high and becomes 1000 tall.
        bandY = target.y + proportion(present.y - presentArea.y, presentArea.height, target.height);
        bandHeight = proportion(present.height, presentArea.height, target.height);
    }

    switch (type) {
    case StepType::original:
        // Half of the leftover space goes on each side: width 800 in an area 1600 wide starts 400
        // from its edge.
        return { target.x + (target.width - width) * 0.5, target.y + (target.height - height) * 0.5, width,
            height };
    case StepType::fullWidth:
        return { target.x, bandY, target.width, bandHeight };
    case StepType::alignRight:
        return { target.x + target.width - width, bandY, width, bandHeight };
    case StepType::alignLeft:
        return { target.x, bandY, width, bandHeight };
    case StepType::saved:
        break;
    }
    return {};
}

// Makes each display contribute its steps in slot order, with the first display treated as the
// primary one. Without displays the list stays empty, and horizontal moves then leave the window
// where it is.
void WindowState::buildStepList(
    const StateFilters& filters, std::span<const Rect> displays, std::ostream& trace)
{
    std::vector<WindowStep> list;
    for (std::size_t display = 0; display < displays.size(); ++display) {
        const bool primary = display == 0;
        const auto s = static_cast<std::int64_t>(display);
        const auto add = [&](StepType type, std::int64_t slot, std::optional<std::int64_t> savedIndex = {}) {
            // Ten numbers per display keep the groups apart: on display 1 alignRight gets 10,
            // original 11, fullWidth 12, alignLeft 13 and saved location 0 gets 14.
            list.push_back({ type, savedIndex, s, 10 * s + slot, true });
        };
        if (primary ? filters.alignRightOnPrimary : filters.alignRightOnSecondary)
            add(StepType::alignRight, 0);
        // Not subject to a filter, so each display has at least this step.
        add(StepType::original, 1);
        if (primary ? filters.fullWidthOnPrimary : filters.fullWidthOnSecondary)
            add(StepType::fullWidth, 2);
        if (primary ? filters.alignLeftOnPrimary : filters.alignLeftOnSecondary)
            add(StepType::alignLeft, 3);
        // A saved location whose screenIndex matches no present display adds no step. The index
        // counts through the whole savedLocations list, not per display, because computeFrame
        // looks it up there.
        for (std::size_t index = 0; index < savedLocations.size(); ++index)
            if (savedLocations[index].frame.screenIndex == s) {
                const auto i = static_cast<std::int64_t>(index);
                add(StepType::saved, 4 + i, i);
            }
    }
    // Stability settles equal numbers by insertion order: saved location 6 on display 0 gets 4 + 6
    // = 10, the same as alignRight on display 1, and stays ahead of it.
    std::stable_sort(list.begin(), list.end(),
        [](const WindowStep& a, const WindowStep& b) { return a.sortOrder < b.sortOrder; });
    steps = std::move(list);

    trace << "DEBUG: Built step list with " << steps.size() << " steps:\n";
    for (std::size_t position = 0; position < steps.size(); ++position)
        trace << "  [" << position << "] screen=" << steps[position].screenIndex
              << ", type=" << rawValue(steps[position].type)
              << ", enabled=" << detail::traceFlag(steps[position].enabled) << "\n";
}

// Scores each step by the sum of the differences in x, y, width and height. A step 3 off in x and
// 2 off in width scores 5. On a tie the earlier step wins, because only a strictly smaller
// distance replaces the best.
std::optional<std::size_t> WindowState::findCurrentStepIndex(
    const Rect& presentFrame, std::int64_t currentScreenIndex, std::span<const Rect> displays) const
{
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Rect frame = steps[index].computeFrame(initialFrame, presentFrame, savedLocations, displays);
        double distance = std::fabs(frame.x - presentFrame.x) + std::fabs(frame.y - presentFrame.y)
            + std::fabs(frame.width - presentFrame.width) + std::fabs(frame.height - presentFrame.height);
        // A step on another display must be more than 1000 closer to win: an exact match there
        // scores 1000 and loses to a step here that is 400 off.
        if (steps[index].screenIndex != currentScreenIndex)
            distance += 1000.0;
        // NaN must be skipped before the comparison. Taken as the first candidate it would stay
        // the best, as no distance compares less than NaN.
        if (std::isnan(distance))
            continue;
        // Testing for a missing best lets a first candidate with infinite distance be accepted,
        // which the comparison alone would refuse.
        if (!best || distance < bestDistance) {
            best = index;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<std::size_t> WindowState::findNextEnabledStep(std::size_t from, int direction) const
{
    const std::size_t count = steps.size();
    if (count == 0)
        return std::nullopt;
    // The remainder brings any starting position into range; the empty list has already returned,
    // so it never divides by zero.
    std::size_t index = from % count;
    // As many tries as steps means the last one comes back to the start, so a sole enabled step is
    // its own successor.
    for (std::size_t tries = 0; tries < count; ++tries) {
        // Adding count before subtracting keeps the unsigned index from wrapping below zero: from
        // 0 of 4 steps, (0 + 4 - 1) % 4 = 3.
        index = direction < 0 ? (index + count - 1) % count : (index + 1) % count;
        if (steps[index].enabled)
            return index;
    }
    return std::nullopt;
}

Rect handleRightDirection(WindowState& state, const Rect& currentFrame, std::int64_t currentScreenIndex,
    bool isPrimaryScreen, const StateFilters& filters, std::span<const Rect> displays, std::ostream& trace)
{
    return moveHorizontally(
        state, currentFrame, currentScreenIndex, isPrimaryScreen, filters, displays, trace, -1);
}

Rect handleLeftDirection(WindowState& state, const Rect& currentFrame, std::int64_t currentScreenIndex,
    bool isPrimaryScreen, const StateFilters& filters, std::span<const Rect> displays, std::ostream& trace)
{
    return moveHorizontally(
        state, currentFrame, currentScreenIndex, isPrimaryScreen, filters, displays, trace, +1);
}

Rect handleUpDirection(
    WindowState& state, const Rect& currentFrame, const Rect& screenBounds, std::ostream& trace)
{
    // (verticalState + 1) remainder 3, without overflowing at the largest stored value.
    const std::int64_t stored = state.verticalState;
    // Stored 0, 1 and 2 give 1, 2 and 0. A negative value may give a negative remainder: -3 gives
    // -2, and further presses count up through -1 to 0, where the normal cycle resumes.
    const std::int64_t next = stored >= 0 ? (stored % 3 + 1) % 3 : (stored + 1) % 3;
    state.verticalState = next;
    trace << "DEBUG: Up pressed, verticalState now: " << next << "\n";
    trace << "DEBUG: Initial frame stored: w=" << detail::traceNumber(state.initialFrame.width)
          << ", h=" << detail::traceNumber(state.initialFrame.height) << "\n";
    const Rect usable = standardized(screenBounds);
    const Rect present = standardized(currentFrame);
    switch (next) {
    case 2:
        trace << "DEBUG: Setting full screen (margin to avoid the window manager's full-screen)\n";
        // Five units are left free on each edge, so the size shrinks by ten: an area of 1440 by
        // 900 at 0, 0 gives 1430 by 890 at 5, 5.
        return { usable.x + 5, usable.y + 5, usable.width - 10, usable.height - 10 };
    case 1:
        trace << "DEBUG: Setting full height\n";
        // Only the vertical extent changes, so a horizontal placement survives this step.
        return { present.x, usable.y, present.width, usable.height };
    case 0: {
        const WindowState::WindowFrame& home = state.initialFrame;
        trace << "DEBUG: Restoring original size: w=" << detail::traceNumber(home.width)
              << ", h=" << detail::traceNumber(home.height) << "\n";
        // The home frame is used in its own desktop coordinates and is not fitted to screenBounds,
        // so a window on another display goes back to where it was first recorded.
        const Rect frame { home.x, home.y, home.width, home.height };
        trace << "DEBUG: Calculated newFrame: x=" << detail::traceNumber(frame.x)
              << ", y=" << detail::traceNumber(frame.y) << ", w=" << detail::traceNumber(frame.width)
              << ", h=" << detail::traceNumber(frame.height) << "\n";
        return frame;
    }
    // Reached only for the remainders -1 and -2 of a negative stored value; the frame stays while
    // the state has already advanced.
    default:
        return currentFrame;
    }
}

} // namespace ZephCore
