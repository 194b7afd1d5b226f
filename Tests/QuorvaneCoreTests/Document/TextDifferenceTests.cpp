#include "Quorvane/Core/Document/TextDifference.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(CommonEnds, PrefixFirstAndNeverOverlapping)
{
    struct Case { QString before; QString after; CommonEnds expected; };
    const Case cases[] = {
        {u"abc"_s, u"abc"_s, {3, 0}},
        {u"abXc"_s, u"abc"_s, {2, 1}},
        {u"aa"_s, u"a"_s, {1, 0}},   // one of two equal letters removed: the prefix takes it
        {u"a\r\nb"_s, u"a\nb"_s, {1, 2}},
        {u""_s, u"x"_s, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString() + " / " + c.after.toStdString());
        const CommonEnds ends = CommonEnds::of(c.before, c.after);
        EXPECT_EQ(ends.prefix, c.expected.prefix);
        EXPECT_EQ(ends.suffix, c.expected.suffix);
    }
}
