#pragma once

#include "Platform/Rect.h"
#include "ZephCore/WindowSnapping/StateFilters.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// A rule's or an override's filters; an unset flag counts as true when applied.
struct TessalineStateFilters {
    std::optional<bool> fullWidthOnPrimary = std::nullopt;
    std::optional<bool> fullWidthOnSecondary = std::nullopt;
    std::optional<bool> alignRightOnPrimary = std::nullopt;
    std::optional<bool> alignRightOnSecondary = std::nullopt;
    std::optional<bool> alignLeftOnPrimary = std::nullopt;
    std::optional<bool> alignLeftOnSecondary = std::nullopt;

    bool operator==(const TessalineStateFilters&) const = default;
};

struct TessalineRule {
    std::string id;
    std::optional<std::string> overrideZeph; // the move-app direction word the rule takes over
    std::optional<TessalineStateFilters> stateFilters;

    bool operator==(const TessalineRule&) const = default;
};

struct TessalineRuleOverride {
    bool enabled = true;
    std::optional<TessalineStateFilters> stateFilters;

    bool operator==(const TessalineRuleOverride&) const = default;
};

struct TessalineSavedLocation {
    Platform::Rect frame;
    std::int64_t screenIndex = 0;
    bool screenSpecific = true;

    bool operator==(const TessalineSavedLocation&) const = default;
};

struct TessalineAppConfig {
    std::string bundleID; // the application's WM_CLASS class name on this desktop
    std::vector<TessalineSavedLocation> savedLocations;
    std::map<std::string, TessalineRuleOverride> ruleOverrides; // by rule id

    bool operator==(const TessalineAppConfig&) const = default;
};

// The rule file that a configuration front end writes; zeph only reads it.
struct TessalineConfig {
    std::vector<TessalineRule> globalRules;
    std::vector<TessalineAppConfig> appConfigs;

    bool operator==(const TessalineConfig&) const = default;
};

// Nothing when the text is not JSON or not an object. Malformed parts are dropped: a whole
// list when one of its elements fails, an optional member, or one rule-override pair.
std::optional<TessalineConfig> decodeTessalineConfig(std::string_view json);

// What a rule that takes over a direction supplies instead of the command line's defaults.
struct TessalineOverride {
    struct SavedLocation {
        Platform::Rect frame;
        bool screenSpecific = true;

        bool operator==(const SavedLocation&) const = default;
    };

    std::vector<SavedLocation> savedLocations;
    StateFilters stateFilters;

    bool operator==(const TessalineOverride&) const = default;
};

// zeph's tessaline-config.json in its data folder; the folder is not created.
std::filesystem::path tessalineConfigFile();

// The rule that takes over `direction` for the application, read from `configFile`, with the
// application's customizations applied; nothing when no rule applies. Prints its trace lines.
std::optional<TessalineOverride> checkZephOverride(std::string_view direction,
    const std::optional<std::string>& bundleID, const std::filesystem::path& configFile, std::ostream& trace);

} // namespace ZephCore
