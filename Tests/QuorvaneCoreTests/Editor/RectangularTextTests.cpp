/*
 * Checks the editing of a rectangular selection, held as one range per line: which ranges form a
 * block, what cutting and pasting them does to the text, and how the rows are encoded for the
 * pasteboard. Positions are UTF-16 offsets into the whole text, so the expected ranges count the
 * units of each line break, two for CR LF and one for the others. A paste takes its column from
 * the caret and reports where each row landed in the new text. The tests are independent of each
 * other.
 */
#include "Quorvane/Core/Editor/RectangularText.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(RectangularText, BlockKeepsNonEmptyRangesOnMoreThanOneLine)
{
    // The lines start at 0, 5 and 8, and the text is 12 units long.
    const QString text = u"abcd\nef\nghij"_s;
    struct Case {
        const char* name;
        std::vector<IndexRange> ranges;
        std::vector<IndexRange> expected;
    };
    // A block needs non-empty ranges on at least two different lines; otherwise the result is
    // empty. In the last case { 11, 9 } is cut to the one unit left before the end at 12, and {
    // 40, 2 }, which starts past the end, is dropped.
    const Case cases[] = {
        { "three rows, sorted", { { 9, 2 }, { 1, 2 }, { 6, 1 } }, { { 1, 2 }, { 6, 1 }, { 9, 2 } } },
        // A line too short for the columns gives an empty range: no row.
        { "short middle line", { { 1, 2 }, { 7, 0 }, { 9, 2 } }, { { 1, 2 }, { 9, 2 } } },
        { "one range", { { 1, 2 } }, {} },
        { "two on one line", { { 0, 1 }, { 2, 1 } }, {} },
        { "carets only", { { 0, 0 }, { 5, 0 } }, {} },
        { "clamped and dropped", { { 1, 2 }, { 11, 9 }, { 40, 2 } }, { { 1, 2 }, { 11, 1 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RectangularText::block(text, c.ranges), c.expected);
    }
    EXPECT_EQ(RectangularText::rows(text, { { 1, 2 }, { 6, 1 }, { 9, 2 } }),
        (QStringList { u"bc"_s, u"f"_s, u"hi"_s }));
    // The ranges come unsorted: the lowest start is 1 and the highest end is 9 + 2 = 11, which
    // gives a length of 10.
    EXPECT_EQ(RectangularText::enclosingRange({ { 6, 1 }, { 1, 2 }, { 9, 2 } }), (IndexRange { 1, 10 }));
    EXPECT_EQ(RectangularText::enclosingRange({}), (IndexRange {}));
}

TEST(RectangularText, CutRemovesEachPieceAndLeavesTheCaretAtTheFirst)
{
    // The ranges refer to the text before the cut, so removing one must not shift the next. The
    // second line starts at 6 after the CR LF, which makes { 7, 2 } "fg", and { 12, 2 } is "jk".
    const RectangularText::Cut cut
        = RectangularText::cut(u"abcd\r\nefgh\u2028ijkl"_s, { { 1, 2 }, { 7, 2 }, { 12, 2 } });
    EXPECT_EQ(cut.text, u"ad\r\neh\u2028il"_s);
    EXPECT_EQ(cut.caret, 1);
}

TEST(RectangularText, PastePutsEachRowAtTheCaretColumn)
{
    struct Case {
        const char* name;
        QString text;
        // These ranges are removed before the rows go in.
        std::vector<IndexRange> selected;
        // An offset into the text as it was before the removal. Its line number and column decide
        // where the first row goes.
        qsizetype caret;
        QStringList rows;
        QString expected;
        // Where each row lies in the resulting text, with a zero length for an empty row.
        std::vector<IndexRange> pieces;
    };
    const QStringList two { u"XY"_s, u"ZW"_s };
    const QStringList three { u"1"_s, u"2"_s, u"3"_s };
    // In the first case the caret stands at column 6, so "ab" gets four spaces before its row.
    // That row starts at 17: 11 units of the longer first line with its break, plus 6. In the case
    // with an added line after a lone CR the second row is empty, so an LF there would join the CR
    // into a single break and lose a line; a second CR is added instead.
    const Case cases[] = {
        { "short next line padded", u"abcdefgh\nab\n"_s, {}, 6, two, u"abcdefXYgh\nab    ZW\n"_s,
            { { 6, 2 }, { 17, 2 } } },
        { "missing lines added", u"one\nlast"_s, {}, 6, three, u"one\nla1st\n  2\n  3"_s,
            { { 6, 1 }, { 12, 1 }, { 16, 1 } } },
        { "empty text", QString(), {}, 0, three, u"1\n2\n3"_s, { { 0, 1 }, { 2, 1 }, { 4, 1 } } },
        { "CR LF kept", u"ab\r\ncd\r\n"_s, {}, 1, two, u"aXYb\r\ncZWd\r\n"_s, { { 1, 2 }, { 7, 2 } } },
        { "row at the end of a CR LF line", u"ab\r\nc\r\n"_s, {}, 2, two, u"abXY\r\nc ZW\r\n"_s,
            { { 2, 2 }, { 8, 2 } } },
        { "over a selection", u"abcdef\nxy"_s, { { 2, 3 } }, 2, two, u"abXYf\nxyZW"_s,
            { { 2, 2 }, { 8, 2 } } },
        // A final lone CR stays one break, and no LF pairs with it.
        { "final lone CR", u"ab\r"_s, {}, 1, three, u"a1b\r 2\n 3"_s, { { 1, 1 }, { 5, 1 }, { 8, 1 } } },
        { "added line after a lone CR", u"ab\r"_s, {}, 0, QStringList { u"X"_s, QString(), u"Z"_s },
            u"Xab\r\rZ"_s, { { 0, 1 }, { 4, 0 }, { 5, 1 } } },
        // After a final line or paragraph separator the next row goes onto the line after it.
        { "final U+2028", u"ab\u2028"_s, {}, 0, two, u"XYab\u2028ZW"_s, { { 0, 2 }, { 5, 2 } } },
        { "final U+2029", u"ab\u2029"_s, {}, 0, two, u"XYab\u2029ZW"_s, { { 0, 2 }, { 5, 2 } } },
        // A separator-ended line no longer than the column gets its row before the separator.
        { "short U+2028 line", u"abcd\nab\u2028x"_s, {}, 3, two, u"abcXYd\nab ZW\u2028x"_s,
            { { 3, 2 }, { 10, 2 } } },
        { "short U+2029 line", u"abcd\nab\u2029x"_s, {}, 3, two, u"abcXYd\nab ZW\u2029x"_s,
            { { 3, 2 }, { 10, 2 } } },
        { "short lone CR line", u"abcd\nab\rx"_s, {}, 3, two, u"abcXYd\nab ZW\rx"_s,
            { { 3, 2 }, { 10, 2 } } },
        // Ranges removed before the caret's line: the rows go to the line of its number.
        { "removed before the caret line", u"a\nb\nc\nd"_s, { { 0, 2 } }, 4, two, u"b\nc\nXYd\nZW"_s,
            { { 4, 2 }, { 8, 2 } } },
        { "removed lines leave it past the end", u"a\nb\nc"_s, { { 0, 4 } }, 4, QStringList { u"X"_s },
            u"c\n\nX"_s, { { 3, 1 } } },
        { "empty rows", u"ab\ncd"_s, {}, 1, QStringList { QString(), QString() }, u"ab\ncd"_s,
            { { 1, 0 }, { 4, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RectangularText::Paste paste = RectangularText::paste(c.text, c.selected, c.caret, c.rows);
        EXPECT_EQ(paste.text, c.expected);
        EXPECT_EQ(paste.pieces, c.pieces);
        // The caret ends up behind the last row. Reading back() needs at least one piece in every
        // case.
        EXPECT_EQ(paste.caret, c.pieces.back().location + c.pieces.back().length);
    }
}

TEST(RectangularText, PayloadReadsVersionOneWithRowsOnly)
{
    const RectangularPasteboardPayload written { 1, { u"ab"_s, QString(), u"\u00E9\""_s } };
    // The comparison is byte for byte: compact JSON with the keys in alphabetical order, the quote
    // escaped and the accented letter written as itself. The empty row has to survive, since it
    // stands for a line of the block.
    EXPECT_EQ(written.encoded(), R"({"lines":["ab","","é\""],"version":1})"_ba);
    EXPECT_EQ(RectangularPasteboardPayload::decode(written.encoded())->lines, written.lines);
    // Unknown keys are ignored, and a single empty row is still a valid payload, unlike the empty
    // list below.
    EXPECT_EQ(RectangularPasteboardPayload::decode(R"({"version":1,"lines":[""],"extra":{"a":2}})"_ba)->lines,
        QStringList { QString() });
    // Each of these is refused as a whole: another version or none, a version given as a string,
    // rows that are missing, empty or not a list, one row that is not a string, a root that is no
    // object, and bytes that are no JSON.
    for (const QByteArray& unreadable :
        { R"({"version":2,"lines":["a"]})"_ba, R"({"version":1,"lines":[]})"_ba, R"({"lines":["a"]})"_ba,
            R"({"version":1})"_ba, R"({"version":"1","lines":["a"]})"_ba, R"({"version":1,"lines":"a"})"_ba,
            R"({"version":1,"lines":["a",3]})"_ba, R"([1])"_ba, "not json"_ba, ""_ba }) {
        SCOPED_TRACE(unreadable.toStdString());
        EXPECT_FALSE(RectangularPasteboardPayload::decode(unreadable));
    }
}
