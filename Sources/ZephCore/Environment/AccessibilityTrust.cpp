/*
 * Asks the trust service what stands in the way of sending input and, if anything does, explains
 * it on standard error.
 */
#include "ZephCore/Environment/AccessibilityTrust.h"

#include "Platform/InputTrust.h"

#include <optional>
#include <string>

namespace ZephCore {

bool ensureAccessibilityTrusted(CommandEnvironment& environment)
{
    // A missing service yields a fixed message, so it takes the same refusal path as a reported
    // obstacle. An empty optional means input may be sent.
    const std::optional<std::string> obstacle = environment.inputTrust
        ? environment.inputTrust->obstacle()
        : std::optional<std::string>("This build of zeph cannot send input.");
    if (!obstacle)
        return true;
    environment.writeError("\n\u26A0\uFE0F  Accessibility permission required!\n\n" + *obstacle
        + "\nzeph sends keystrokes and pointer moves through the X display's XTEST extension.\n"
          "1. Run zeph inside an X11 session (on a Wayland desktop, through XWayland)\n"
          "2. Make sure DISPLAY names that session's display\n"
          "3. Run this command again\n\n");
    return false;
}

} // namespace ZephCore
