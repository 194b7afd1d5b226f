#include "Quorvane/Core/Editor/SourceLines.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(SourceLines, LineStartCountsEveryKindOfBreak)
{
    const QString text = u"ab\r\ncd\nef\rgh\u2028ij\u2029kl"_s;
    struct Case {
        qsizetype line;
        qsizetype expected;
    };
    const Case cases[] = { { -3, 0 }, { 0, 0 }, { 1, 0 }, { 2, 4 }, { 3, 7 }, { 4, 10 }, { 5, 13 }, { 6, 16 },
        { 7, 18 }, { 40, 18 } };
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
    struct Case {
        IndexRange range;
        IndexRange expected;
    };
    const Case cases[] = {
        { { 1, 0 }, { 0, 4 } }, // caret inside the first line
        { { 3, 0 }, { 0, 4 } }, // between CR and LF
        { { 4, 0 }, { 4, 3 } }, // at a line start
        { { 1, 4 }, { 0, 7 } }, // into the second line
        { { 0, 4 }, { 0, 4 } }, // ends right after a break: the next line is not touched
        { { 8, 0 }, { 7, 2 } }, // last line without terminator
        { { 9, 0 }, { 7, 2 } }, // end of text
        { { 20, 5 }, { 7, 2 } }, // clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.location << "," << c.range.length);
        EXPECT_EQ(SourceLines::lineRange(text, c.range), c.expected);
    }
    EXPECT_EQ(SourceLines::lineRange(u"a\n"_s, { 2, 0 }), (IndexRange { 2, 0 }));
}

TEST(SourceLines, ABoundedLineRangeIsTheLineClippedToItsBounds)
{
    const QString text = u"ab\r\ncd\u2028efghij\rk\u2029\n"_s;
    // Bounds that take in the whole text change nothing.
    for (qsizetype location = 0; location <= text.size(); ++location) {
        for (qsizetype length = 0; location + length <= text.size() && length < 4; ++length) {
            SCOPED_TRACE(testing::Message() << location << "," << length);
            EXPECT_EQ(SourceLines::lineRange(text, { location, length }, 0, text.size()),
                SourceLines::lineRange(text, { location, length }));
        }
    }
    struct Case {
        qsizetype caret;
        qsizetype lowest;
        qsizetype highest;
        IndexRange expected;
    };
    const Case cases[] = {
        { 9, 8, 11, { 8, 3 } }, // inside "efghij": clipped at both ends, no terminator
        { 9, 7, 20, { 7, 7 } }, // the line's start and its CR within the bounds
        { 9, 12, 3, { 9, 0 } }, // bounds on the wrong side of the caret: the caret alone
        { 3, 3, 3, { 3, 1 } }, // between CR and LF: from the bound through the LF
        { 15, 0, 15, { 14, 1 } }, // after "k": its U+2029 lies past the bound
        { 15, 0, 16, { 14, 2 } }, // and within it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.caret << " in " << c.lowest << ".." << c.highest);
        EXPECT_EQ(SourceLines::lineRange(text, { c.caret, 0 }, c.lowest, c.highest), c.expected);
    }
}

TEST(SourceLines, EveryBreakIsFoundWhereverItFallsAmongTheUnitsReadTogether)
{
    // Lines are read several units at a time: each break, and units next to breaks in value,
    // at every place in a stretch of plain text.
    const char16_t breaks[] = { u'\n', u'\r', 0x2028, 0x2029 };
    const char16_t near[] = { 0x000B, 0x000E, 0x2027, 0x202A, 0xD83D, 0x7FFF, 0x8000 };
    for (const char16_t unit : breaks) {
        for (qsizetype at = 0; at < 77; ++at) {
            QString text(77, u'x');
            text[at] = QChar(unit);
            SCOPED_TRACE(testing::Message() << std::hex << int(unit) << " at " << std::dec << at);
            for (qsizetype caret = 0; caret <= text.size(); ++caret) {
                const IndexRange line = SourceLines::lineRange(text, { caret, 0 });
                const bool before = caret <= at;
                EXPECT_EQ(line.location, before ? 0 : at + 1) << caret;
                EXPECT_EQ(line.location + line.length, before ? at + 1 : text.size()) << caret;
                EXPECT_EQ(SourceLines::lineRange(text, { caret, 0 }, 0, text.size()), line) << caret;
            }
        }
    }
    for (const char16_t unit : near) {
        QString text(77, u'x');
        text[40] = QChar(unit);
        EXPECT_EQ(SourceLines::lineRange(text, { 9, 0 }), (IndexRange { 0, 77 })) << int(unit);
    }
}
