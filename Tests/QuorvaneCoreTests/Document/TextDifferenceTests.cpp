#include "Quorvane/Core/Document/TextDifference.h"

#include <QString>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(CommonEnds, PrefixFirstAndNeverOverlapping)
{
    struct Case {
        QString before;
        QString after;
        CommonEnds expected;
    };
    const Case cases[] = {
        { u"abc"_s, u"abc"_s, { 3, 0 } },
        { u"abXc"_s, u"abc"_s, { 2, 1 } },
        { u"aa"_s, u"a"_s, { 1, 0 } }, // one of two equal letters removed: the prefix takes it
        { u"a\r\nb"_s, u"a\nb"_s, { 1, 2 } },
        { u""_s, u"x"_s, { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.toStdString() + " / " + c.after.toStdString());
        const CommonEnds ends = CommonEnds::of(c.before, c.after);
        EXPECT_EQ(ends.prefix, c.expected.prefix);
        EXPECT_EQ(ends.suffix, c.expected.suffix);
    }
}

TEST(CommonEnds, LongTextsCompareBlockWiseToTheUnitAndAViewOfTheSameUnitsIsAllPrefix)
{
    // Long enough for several blocks on either side of the change, which sits off any block edge.
    const QString base = QString(u"0123456789abcdef"_s).repeated(2'000);
    QString changed = base;
    changed.insert(12'345, u"XY"_s);
    EXPECT_EQ(CommonEnds::of(base, changed), (CommonEnds { 12'345, base.size() - 12'345 }));
    QString replaced = base;
    replaced[20'001] = u'#';
    EXPECT_EQ(CommonEnds::of(base, replaced), (CommonEnds { 20'001, base.size() - 20'002 }));
    // A change in the last unit and in the first one.
    QString last = base;
    last[last.size() - 1] = u'#';
    EXPECT_EQ(CommonEnds::of(base, last), (CommonEnds { base.size() - 1, 0 }));
    QString first = base;
    first[0] = u'#';
    EXPECT_EQ(CommonEnds::of(base, first), (CommonEnds { 0, base.size() - 1 }));
    EXPECT_EQ(CommonEnds::of(base, base), (CommonEnds { base.size(), 0 }));
    EXPECT_EQ(CommonEnds::of(QStringView(base).first(5'000), base), (CommonEnds { 5'000, 0 }));
}
