/*
 * Drives window moves on invented displays and checks the frames, the stored state and the trace.
 * A left or right move builds the step list for the displays, finds the step the window is on,
 * goes to the neighbouring enabled step and computes its frame; an up move works from
 * verticalState instead. State carries over between moves, so a walk has to pass on the same
 * object together with the frame that the previous move returned.
 */
#include "ZephCore/WindowSnapping/WindowActions.h"

#include "ZephCore/WindowSnapping/DisplayGeometry.h"
#include "ZephCore/WindowSnapping/TraceText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

using namespace ZephCore;
using Platform::Rect;
using StepType = WindowState::WindowStep::StepType;

namespace {

const std::vector<Rect> laptop = { { 0, 0, 1440, 900 } };
// The list order is the cycle itself: left goes down this list, right goes up, and both wrap at
// the ends.
const std::string oneDisplaySteps = "DEBUG: Built step list with 4 steps:\n"
                                    "  [0] screen=0, type=alignRight, enabled=true\n"
                                    "  [1] screen=0, type=original, enabled=true\n"
                                    "  [2] screen=0, type=fullWidth, enabled=true\n"
                                    "  [3] screen=0, type=alignLeft, enabled=true\n";
// The primary display, a larger one to its right and a smaller one to its left.
const std::vector<Rect> threeDisplays
    = { { 0, 0, 1440, 900 }, { 1440, 0, 2560, 1440 }, { -1920, 0, 1920, 1080 } };

std::vector<std::pair<StepType, std::int64_t>> shape(const WindowState& state)
{
    std::vector<std::pair<StepType, std::int64_t>> steps;
    for (const WindowState::WindowStep& step : state.steps)
        steps.emplace_back(step.type, step.screenIndex);
    return steps;
}

WindowState homeAt(const Rect& frame, std::int64_t screen = 0)
{
    WindowState state;
    state.appName = "Editor";
    state.initialFrame = { frame.x, frame.y, frame.width, frame.height, screen };
    state.currentFrame = state.initialFrame;
    return state;
}

// Scaled sizes come from divisions, so the sides are compared within a few units in the last
// place, not bit for bit.
void expectFrame(const Rect& actual, const Rect& expected)
{
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

} // namespace

TEST(WindowSteps, DisplayHelpers)
{
    // The top 25 of a display are not usable: 900 - 25 = 875 here, and 1080 - 25 = 1055 on the
    // left display.
    EXPECT_EQ(usableBounds(laptop, 0), (Rect { 0, 25, 1440, 875 }));
    EXPECT_EQ(usableBounds(threeDisplays, 2), (Rect { -1920, 25, 1920, 1055 }));
    EXPECT_EQ(displayBounds(threeDisplays, 3), Rect {});
    EXPECT_EQ(displayBounds(threeDisplays, -1), Rect {});
    // Left and top edges belong to a display, right and bottom edges do not.
    EXPECT_EQ(screenIndex(threeDisplays, { 1440, 0 }), 1);
    EXPECT_EQ(screenIndex(threeDisplays, { -1, 1079 }), 2);
    // Display 2 covers x = -1, but its rows end at 1079. A point on no display counts as display
    // 0.
    EXPECT_EQ(screenIndex(threeDisplays, { -1, 1080 }), 0);
}

TEST(WindowSteps, StepListsFollowDisplaysFiltersAndSavedLocations)
{
    std::ostringstream trace;
    WindowState state = homeAt({ 420, 250, 600, 400 });
    state.buildStepList({}, laptop, trace);
    EXPECT_EQ(trace.str(), oneDisplaySteps);

    // The first saved location lies on display 1 and is listed among that display's steps.
    state.savedLocations = { { { 1500, 30, 800, 600, 1 }, true }, { { 10, 30, 800, 600, 0 }, false } };
    // An unset filter leaves its step in. Here full width drops out on displays 1 and 2 and align
    // right on display 0, which gives 4 + 4 + 3 = 11 steps. The new list replaces the earlier one.
    state.buildStepList(
        { .fullWidthOnSecondary = false, .alignRightOnPrimary = false }, threeDisplays, trace);
    const std::vector<std::pair<StepType, std::int64_t>> expected = {
        { StepType::original, 0 },
        { StepType::fullWidth, 0 },
        { StepType::alignLeft, 0 },
        { StepType::saved, 0 },
        { StepType::alignRight, 1 },
        { StepType::original, 1 },
        { StepType::alignLeft, 1 },
        { StepType::saved, 1 },
        { StepType::alignRight, 2 },
        { StepType::original, 2 },
        { StepType::alignLeft, 2 },
    };
    EXPECT_EQ(shape(state), expected);
    // savedIndex points into savedLocations as a whole, so display 0 shows index 1 and display 1
    // shows index 0.
    EXPECT_EQ(state.steps[3].savedIndex, 1);
    EXPECT_EQ(state.steps[3].sortOrder, 5);
    EXPECT_EQ(state.steps[7].savedIndex, 0);
}

TEST(WindowSteps, FramesScaleTheHomeSizeBetweenDisplays)
{
    const WindowState state = homeAt({ 420, 262.5, 600, 400 });
    const Rect present { 420, 250, 600, 400 };
    const auto frameOf = [&](StepType type, std::int64_t screen) {
        return WindowState::WindowStep { type, std::nullopt, screen, 0, true }.computeFrame(
            state.initialFrame, present, state.savedLocations, threeDisplays);
    };
    // Home 600 x 400 measured on a 1440 x 875 usable area, carried to 2560 x 1415.
    const double width = 600.0 / 1440 * 2560;
    const double height = 400.0 / 875 * 1415;
    // The scaled window is centred in the usable area: x = 1440 + (2560 - 1066.67) / 2 = 2186.67
    // and y = 25 + (1415 - 646.86) / 2 = 409.07.
    expectFrame(frameOf(StepType::original, 1),
        { 1440 + (2560 - width) * 0.5, 25 + (1415 - height) * 0.5, width, height });
    EXPECT_NEAR(width, 1066.67, 0.01);
    EXPECT_NEAR(height, 646.86, 0.01);
    expectFrame(frameOf(StepType::original, 0), { 420, 262.5, 600, 400 });
    // Side and full-width steps take y and height from the present frame (y 250), whereas the
    // original step centres the home size (y 262.5).
    expectFrame(frameOf(StepType::alignRight, 0), { 840, 250, 600, 400 });
    expectFrame(frameOf(StepType::fullWidth, 0), { 0, 250, 1440, 400 });
    // On another display the side steps keep the window's band in proportion.
    expectFrame(
        frameOf(StepType::alignLeft, 1), { 1440, 25 + 225.0 / 875 * 1415, width, 400.0 / 875 * 1415 });

    // Index 0 points at nothing in an empty list, and the result is an empty rectangle.
    const WindowState::WindowStep unsaved { StepType::saved, 0, 0, 4, true };
    EXPECT_EQ(unsaved.computeFrame(state.initialFrame, present, {}, threeDisplays), Rect {});
}

TEST(WindowSteps, AHomeOnAVanishedDisplayKeepsItsSize)
{
    // Display 5 does not exist, so there is no area to scale from and 800 x 500 is used unchanged.
    // Centring gives x = (1440 - 800) / 2 = 320 and y = 25 + (875 - 500) / 2 = 212.5.
    const WindowState state = homeAt({ 3000, 100, 800, 500 }, 5);
    const Rect frame = WindowState::WindowStep { StepType::original, std::nullopt, 0, 1, true }.computeFrame(
        state.initialFrame, { 3000, 100, 800, 500 }, {}, laptop);
    expectFrame(frame, { 320, 212.5, 800, 500 });

    // A window sitting on a display too short to have a usable area.
    const std::vector<Rect> strip = { { 0, 0, 1440, 900 }, { 0, 900, 1440, 20 } };
    const Rect carried
        = WindowState::WindowStep { StepType::alignLeft, std::nullopt, 0, 3, true }.computeFrame(
            state.initialFrame, { 100, 905, 400, 10 }, {}, strip);
    EXPECT_TRUE(std::isfinite(carried.y) && std::isfinite(carried.height));
}

TEST(WindowSteps, LeftAndRightWalkTheCycleWithTheirTrace)
{
    // horizontalState names the kind of step reached: 0 original, 1 full width, 2 align right, 3
    // align left. From step 1, right leads to step 0 and then wraps to step 3; the three left
    // moves go on to steps 0, 1 and 2.
    struct Move {
        bool right;
        Rect expected;
        std::int64_t horizontalState;
    };
    // From a centred home frame on a 1440 x 900 display.
    const Move moves[] = {
        { true, { 840, 250, 600, 400 }, 2 },
        { true, { 0, 250, 600, 400 }, 3 },
        { false, { 840, 250, 600, 400 }, 2 },
        { false, { 420, 262.5, 600, 400 }, 0 },
        { false, { 0, 262.5, 1440, 400 }, 1 },
    };
    WindowState state = homeAt({ 420, 250, 600, 400 });
    Rect present { 420, 250, 600, 400 };
    for (const Move& move : moves) {
        std::ostringstream trace;
        const Rect next = move.right ? handleRightDirection(state, present, 0, true, {}, laptop, trace)
                                     : handleLeftDirection(state, present, 0, true, {}, laptop, trace);
        SCOPED_TRACE(trace.str());
        EXPECT_EQ(next, move.expected);
        EXPECT_EQ(state.horizontalState, move.horizontalState);
        present = next;
    }

    std::ostringstream trace;
    WindowState fresh = homeAt({ 420, 250, 600, 400 });
    handleRightDirection(fresh, { 420, 250, 600, 400 }, 0, true, {}, laptop, trace);
    EXPECT_EQ(trace.str(),
        "DEBUG: Right action, current hState=0, isPrimary=true\n" + oneDisplaySteps
            + "DEBUG: Moving from step 1 to step 0 (screen=0, type=alignRight)\n"
              "DEBUG: After right action, hState=2\n");

    // Without displays there are no steps, and the frame passed in comes back unchanged.
    std::ostringstream none;
    WindowState nowhere = homeAt({ 420, 250, 600, 400 });
    EXPECT_EQ(handleLeftDirection(nowhere, { 1, 2, 3, 4 }, 0, false, {}, {}, none), (Rect { 1, 2, 3, 4 }));
    EXPECT_EQ(none.str(),
        "DEBUG: Left action, current hState=0, isPrimary=false\n"
        "DEBUG: Built step list with 0 steps:\n"
        "DEBUG: Could not find current step, staying at current position\n");
}

TEST(WindowSteps, AcrossDisplaysRightGoesToThePreviousDisplaysLastStep)
{
    const std::vector<Rect> two = { threeDisplays[0], threeDisplays[1] };
    WindowState state = homeAt({ 420, 250, 600, 400 });
    std::ostringstream trace;
    state.buildStepList({}, two, trace);
    // On display 1's right edge.
    const Rect onRightEdge = state.steps[4].computeFrame(state.initialFrame, { 420, 250, 600, 400 }, {}, two);
    // Steps 4 to 7 belong to display 1. No move has set horizontalState yet, so align right is
    // recognised from the frame and display. Right then goes from step 4 to step 3, align left on
    // display 0.
    EXPECT_EQ(state.findCurrentStepIndex(onRightEdge, 1, two), 4u);
    handleRightDirection(state, onRightEdge, 1, false, {}, two, trace);
    EXPECT_EQ(state.horizontalState, 3);
    EXPECT_EQ(state.findNextEnabledStep(7, +1), 0u);
    EXPECT_EQ(state.findNextEnabledStep(0, -1), 7u);
}

TEST(WindowSteps, UpCyclesHeightsAndSurvivesAnyStoredValue)
{
    const Rect usable { 0, 25, 1440, 875 };
    const Rect present { 420, 250, 600, 400 };
    struct Case {
        std::int64_t stored;
        std::int64_t next;
        Rect frame;
    };
    // The next value equals the remainder by 3 plus one, with 3 becoming 0. The largest integer
    // leaves 1 and gives 2, though adding one to it first would overflow. The smallest leaves -2
    // and gives -1, which stands for no height, so the frame stays. State 2 insets the usable area
    // by 5 on each side: 1440 - 10 = 1430.
    const Case cases[] = {
        { 0, 1, { 420, 25, 600, 875 } },
        { 1, 2, { 5, 30, 1430, 865 } },
        { 2, 0, { 100, 120, 640, 480 } },
        { -2, -1, present },
        { std::numeric_limits<std::int64_t>::max(), 2, { 5, 30, 1430, 865 } },
        { std::numeric_limits<std::int64_t>::min(), -1, present },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        WindowState state = homeAt({ 100, 120, 640, 480 });
        state.verticalState = c.stored;
        std::ostringstream trace;
        EXPECT_EQ(handleUpDirection(state, present, usable, trace), c.frame);
        EXPECT_EQ(state.verticalState, c.next);
    }
    WindowState state = homeAt({ 100, 120, 640, 480 });
    state.verticalState = 2;
    std::ostringstream trace;
    handleUpDirection(state, present, usable, trace);
    EXPECT_EQ(trace.str(),
        "DEBUG: Up pressed, verticalState now: 0\n"
        "DEBUG: Initial frame stored: w=640.0, h=480.0\n"
        "DEBUG: Restoring original size: w=640.0, h=480.0\n"
        "DEBUG: Calculated newFrame: x=100.0, y=120.0, w=640.0, h=480.0\n");
}

// The text is the shortest that reads back as the same double. Whole numbers outside exponent form
// get .0, negative zero keeps its sign, and very large or small values switch to an exponent of at
// least two digits.
TEST(WindowSteps, TraceNumbers)
{
    const std::pair<double, const char*> cases[] = {
        { 1440, "1440.0" },
        { 262.5, "262.5" },
        { -0.0, "-0.0" },
        { 0.1, "0.1" },
        { 1066.6666666666667, "1066.6666666666667" },
        { 1e16, "1e+16" },
        { 0.00001, "1e-05" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(detail::traceNumber(value), text);
}
