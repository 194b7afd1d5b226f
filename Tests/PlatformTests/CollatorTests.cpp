/*
 * Pins the signs the collator returns: case makes no difference, an accent does, and runs of
 * digits compare by value unless asText is chosen.
 */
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

TEST(Collator, DigitsAsTextGiveThePlainCaseInsensitiveOrder)
{
    const Platform::Collator byValue;
    const Platform::Collator asText(Platform::Collator::Digits::asText);
    EXPECT_LT(byValue.compare("a9", "A10"), 0);
    // As text the first digits decide, and 1 sorts before 9.
    EXPECT_GT(asText.compare("a9", "A10"), 0);
    EXPECT_EQ(asText.compare("work", "Work"), 0);
}
