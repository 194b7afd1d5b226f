#include "Quorvane/Core/Editor/SourceLines.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(SourceLines, LineStartCountsEveryKindOfBreak)
{
    const QString text = u"ab\r\ncd\nef\rgh\u2028ij\u2029kl"_s;
    struct Case { qsizetype line; qsizetype expected; };
    const Case cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 4}, {3, 7}, {4, 10}, {5, 13}, {6, 16}, {7, 18}, {40, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SourceLines::lineStart(text, c.line), c.expected);
    }
    // A final break opens one more, empty, line at the end.
    EXPECT_EQ(SourceLines::lineStart(u"a\r\n"_s, 2), 3);
    EXPECT_EQ(SourceLines::lineStart(u"a\r\n"_s, 3), 3);
    EXPECT_EQ(SourceLines::lineStart(QString(), 4), 0);
}

TEST(SourceLines, LineRangeCoversTheTouchedLinesWithTheirTerminators)
{
    const QString text = u"ab\r\ncd\nef"_s;
    struct Case { IndexRange range; IndexRange expected; };
    const Case cases[] = {
        {{1, 0}, {0, 4}},  // caret inside the first line
        {{3, 0}, {0, 4}},  // between CR and LF
        {{4, 0}, {4, 3}},  // at a line start
        {{1, 4}, {0, 7}},  // into the second line
        {{0, 4}, {0, 4}},  // ends right after a break: the next line is not touched
        {{8, 0}, {7, 2}},  // last line without terminator
        {{9, 0}, {7, 2}},  // end of text
        {{20, 5}, {7, 2}}, // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.location << "," << c.range.length);
        EXPECT_EQ(SourceLines::lineRange(text, c.range), c.expected);
    }
    EXPECT_EQ(SourceLines::lineRange(u"a\n"_s, {2, 0}), (IndexRange{2, 0}));
}
