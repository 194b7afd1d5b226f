/*
 * Pins the version strings, so a bump must update both literals.
 */
#include "ZephCore/ZephVersion.h"

#include <gtest/gtest.h>

TEST(ZephVersion, StringsReadExactly)
{
    EXPECT_EQ(ZephCore::ZephVersion::versionString(), "0.1.1.216");
    // A changed build date fails here too.
    EXPECT_EQ(ZephCore::ZephVersion::fullVersionString(), "zeph v0.1.1.216 (built 2026-06-12)");
}
