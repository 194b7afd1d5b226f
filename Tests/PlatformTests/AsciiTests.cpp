#include "Platform/Ascii.h"

#include <gtest/gtest.h>

TEST(Ascii, LowersOnlyAsciiLettersInBytesAndCodeUnits)
{
    EXPECT_EQ(Platform::asciiLowercased("SVG xLink:HREF @[`{"), "svg xlink:href @[`{");
    // UTF-8 bytes of "É" pass through.
    EXPECT_EQ(Platform::asciiLowercased("\xC3\x89"), "\xC3\x89");

    struct Case {
        char16_t unit;
        char16_t lower;
    };
    const Case cases[] = {
        { u'A', u'a' }, { u'Z', u'z' }, { u'a', u'a' }, { u'@', u'@' }, { u'[', u'[' },
        { u'\u00C9', u'\u00C9' }, // É: not ASCII
        { u'\u212A', u'\u212A' }, // Kelvin sign, which full lower-casing makes "k"
        { char16_t(0xD835), char16_t(0xD835) }, // a lone high surrogate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        EXPECT_EQ(Platform::asciiLower(c.unit), c.lower);
    }
}
