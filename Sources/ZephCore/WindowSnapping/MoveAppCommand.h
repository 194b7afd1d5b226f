#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"
#include "ZephCore/WindowSnapping/StateFilters.h"
#include "ZephCore/WindowSnapping/TessalineConfig.h"

#include <string_view>
#include <vector>

namespace ZephCore {

// zeph move-app <left|right|up|down>: snaps the focused window through its positions, keeps the
// application's window state in state.json and writes its "DEBUG: " trace to standard error.
// `fromUserRule` skips the rule file and uses the given saved locations and filters as they
// are. Ends with CommandExit 1 or 5 on failure.
void handleMoveApp(std::string_view direction, std::vector<TessalineOverride::SavedLocation> savedLocations,
    StateFilters stateFilters, bool fromUserRule, CommandEnvironment& environment);

} // namespace ZephCore
