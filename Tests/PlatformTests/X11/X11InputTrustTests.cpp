/*
 * Checks that obstacle() gives a readable reason when no X display can be used, and nothing when
 * one can.
 */
#include "Platform/X11/X11InputTrust.h"

#include "DisplayKeepAlive.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Platform;

TEST(X11InputTrust, NamesWhyNoDisplayCanBeUsed)
{
    EXPECT_EQ(X11InputTrust(":4711").obstacle(), "The X display :4711 cannot be opened.");

    const char* shown = std::getenv("DISPLAY");
    // Copied before the variable is removed, because the pointer from getenv may not stay valid
    // after that.
    const std::string saved = shown ? shown : "";
    ::unsetenv("DISPLAY");
    EXPECT_EQ(X11InputTrust().obstacle(), "There is no X display: DISPLAY is not set.");
    if (shown)
        ::setenv("DISPLAY", saved.c_str(), 1);
}

TEST(X11InputTrust, DisplayWithXtestIsTrusted)
{
    const TestSupport::DisplayKeepAlive display;
    if (!display.available())
        GTEST_SKIP() << "needs an X display";
    EXPECT_EQ(X11InputTrust().obstacle(), std::nullopt);
}
