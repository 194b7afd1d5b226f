#pragma once

#include "ZephCore/Environment/CommandEnvironment.h"

namespace ZephCore {

// True when zeph may send keystrokes and pointer moves. Otherwise writes to standard error a
// warning naming the cause, and returns false; the caller prints its own line and exits 5.
[[nodiscard]] bool ensureAccessibilityTrusted(CommandEnvironment& environment);

} // namespace ZephCore
