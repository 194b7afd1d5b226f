/*
 * Checks that ensureAccessibilityTrusted takes its answer from the environment's input trust
 * service and explains a refusal on the error stream. A new harness has no such service, so a test
 * that wants one points inputTrust at a local fake.
 */
#include "ZephCore/Environment/AccessibilityTrust.h"

#include "../Commands/CommandHarness.h"
#include "Platform/Fakes/FakeInputTrust.h"

#include <gtest/gtest.h>

using namespace ZephCore;

TEST(AccessibilityTrust, TrustedSaysNothing)
{
    CommandHarness harness;
    // A fake with no refusal set counts as trusted.
    Platform::FakeInputTrust trust;
    harness.environment.inputTrust = &trust;
    EXPECT_TRUE(ensureAccessibilityTrusted(harness.environment));
    EXPECT_EQ(harness.error.str(), "");
}

TEST(AccessibilityTrust, RefusalNamesTheCause)
{
    CommandHarness harness;
    Platform::FakeInputTrust trust;
    trust.refusal = "There is no X display: DISPLAY is not set.";
    harness.environment.inputTrust = &trust;
    EXPECT_FALSE(ensureAccessibilityTrusted(harness.environment));
    // The refusal stands on its own line between a fixed heading and fixed steps. The escaped
    // bytes are the warning sign U+26A0 and the variation selector U+FE0F.
    EXPECT_EQ(harness.error.str(),
        "\n\xE2\x9A\xA0\xEF\xB8\x8F  Accessibility permission required!\n\n"
        "There is no X display: DISPLAY is not set.\n"
        "zeph sends keystrokes and pointer moves through the X display's XTEST extension.\n"
        "1. Run zeph inside an X11 session (on a Wayland desktop, through XWayland)\n"
        "2. Make sure DISPLAY names that session's display\n"
        "3. Run this command again\n\n");

    // An environment without the service is never trusted.
    CommandHarness bare;
    EXPECT_FALSE(ensureAccessibilityTrusted(bare.environment));
    EXPECT_NE(bare.error.str().find("This build of zeph cannot send input.\n"), std::string::npos);
}
