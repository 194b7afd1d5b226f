#pragma once

#include "ProcessRun.h"

#include <chrono>
#include <string>
#include <vector>

namespace TestSupport {

// The first window `xdotool search <arguments>` finds, looked for again until `timeLimit` has
// passed; empty when none showed. xdotool's own --sync is not enough: it ends with nothing when a
// window it walks past is destroyed mid-search, which a busy desktop does all the time.
std::string findWindow(const std::vector<std::string>& arguments, const Environment& environment = {},
    std::chrono::milliseconds timeLimit = std::chrono::seconds(60));

} // namespace TestSupport
