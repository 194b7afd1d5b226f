#pragma once

#include "Platform/Rect.h"
#include "ZephCore/WindowSnapping/StateFilters.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// One application's window record for window snapping. Frames are in desktop coordinates; a
// screen index is a position in the active-display list (0 is the primary display).
struct WindowState {
    struct WindowFrame {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        std::int64_t screenIndex = 0;

        bool operator==(const WindowFrame&) const = default;
    };

    struct SavedLocation {
        WindowFrame frame;
        bool screenSpecific = false; // carried and compared, never read by the step computation

        bool operator==(const SavedLocation&) const = default;
    };

    struct WindowStep {
        enum class StepType { original, fullWidth, alignRight, alignLeft, saved };

        StepType type = StepType::original;
        std::optional<std::int64_t> savedIndex; // into savedLocations; only for saved steps
        std::int64_t screenIndex = 0;
        std::int64_t sortOrder = 0;
        bool enabled = true;

        bool operator==(const WindowStep&) const = default;

        // The step's target frame. `displays` are the active displays' bounds.
        Platform::Rect computeFrame(const WindowFrame& initialFrame, const Platform::Rect& currentFrame,
            std::span<const SavedLocation> savedLocations, std::span<const Platform::Rect> displays) const;
    };

    std::string appName;
    WindowFrame initialFrame; // the home frame
    WindowFrame currentFrame; // the frame zeph last gave the window
    // 0 original, 1 fullWidth, 2 alignRight, 3 alignLeft, 4 + i saved location i.
    std::int64_t horizontalState = 0;
    // 0 home frame, 1 full usable height, 2 inset full screen (the "up" cycle); "down" sets 1
    // when it minimizes and 0 when it restores.
    std::int64_t verticalState = 0;
    std::vector<SavedLocation> savedLocations;
    std::vector<WindowStep> steps; // never stored

    bool operator==(const WindowState&) const = default;

    // Rebuilds `steps` for `displays` and prints the list to `trace`.
    void buildStepList(
        const StateFilters& filters, std::span<const Platform::Rect> displays, std::ostream& trace);
    // The step nearest to the window's present frame; nothing without steps.
    std::optional<std::size_t> findCurrentStepIndex(const Platform::Rect& presentFrame,
        std::int64_t currentScreenIndex, std::span<const Platform::Rect> displays) const;
    // The next enabled step from `from`, wrapping around; `direction` is -1 or +1.
    std::optional<std::size_t> findNextEnabledStep(std::size_t from, int direction) const;
};

const char* rawValue(WindowState::WindowStep::StepType type);

// "window_" + the name with every space replaced by "_".
std::string windowStateKey(std::string_view appName);

// The record's JSON text: compact, keys in declaration order, steps never written.
std::string encodeWindowState(const WindowState& state);
// Nothing when a required key is missing or has the wrong type. Without a valid
// "savedLocations", a valid legacy "homeFrame" becomes one screen-specific saved location.
std::optional<WindowState> decodeWindowState(std::string_view json);

// zeph's state.json in its data folder (the folder is created when missing).
std::filesystem::path windowStateFile();
// The record stored for the application; nothing when there is none or it does not decode.
std::optional<WindowState> loadWindowState(std::string_view appName);
// Rewrites state.json with the record under its key, keeping every other entry. Throws
// Platform::FileError when the file cannot be written.
void saveWindowState(const WindowState& state);

} // namespace ZephCore
