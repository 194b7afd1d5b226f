#include "Platform/Collator.h"

#include <gtest/gtest.h>

TEST(Collator, ComparesDigitsByValueAndIgnoresCase)
{
    const Platform::Collator collator;
    EXPECT_LT(collator.compare("a9", "a10"), 0);
    EXPECT_LT(collator.compare("a10", "B"), 0);
    EXPECT_EQ(collator.compare("abc", "ABC"), 0);
    EXPECT_NE(collator.compare("e", "é"), 0);
}
