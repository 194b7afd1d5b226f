#include "Quorvane/Core/SourceTextMirror.h"

#include "Quorvane/Core/EditorSelection.h"
#include "QtPrinting.h"

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

TEST(SourceTextMirror, EditsKeepEveryUntouchedBreakAndSpaceExactly)
{
    const QString text = u"a\r\nb\rc\u2028d\u00A0e\u2029f\n"_s;
    SourceTextMirror mirror(text);
    EXPECT_EQ(mirror.displayText(), u"a\nb\nc\u2028d\u00A0e\nf\n"_s);
    EXPECT_EQ(mirror.textOffset(2), 3);
    EXPECT_EQ(mirror.displayOffset(3), 2);
    EXPECT_EQ(mirror.displayOffset(2), 1); // inside the CR LF pair

    // Typing "X" after "b", and an editor reporting the change wider than it was.
    ASSERT_TRUE(mirror.applyEdit(3, 0, u"X"_s));
    EXPECT_EQ(mirror.text(), u"a\r\nbX\rc\u2028d\u00A0e\u2029f\n"_s);
    ASSERT_TRUE(mirror.applyEdit(0, 5, u"a\u2029bXY\u2029"_s));
    EXPECT_EQ(mirror.text(), u"a\r\nbXY\rc\u2028d\u00A0e\u2029f\n"_s);

    // A new line break typed by the user is a line feed; removing a CR LF removes both units.
    ASSERT_TRUE(mirror.applyEdit(0, 1, u"Q\u2029"_s));
    EXPECT_EQ(mirror.text(), u"Q\n\r\nbXY\rc\u2028d\u00A0e\u2029f\n"_s);
    ASSERT_TRUE(mirror.applyEdit(2, 1, {}));
    EXPECT_EQ(mirror.text(), u"Q\nbXY\rc\u2028d\u00A0e\u2029f\n"_s);
    EXPECT_FALSE(mirror.applyEdit(40, 1, {}));
}

TEST(EditorSelection, ClampsAndFiltersPublishedRanges)
{
    struct Case { IndexRange given; IndexRange expected; };
    const Case cases[] = {{{-5, 3}, {0, 3}}, {{20, 4}, {10, 0}}, {{8, 9}, {8, 2}}, {{2, 3}, {2, 3}}};
    for (const Case& c : cases)
        EXPECT_EQ(EditorSelection::clamped(c.given, 10), c.expected);

    EditorSelection selection;
    selection.publish({1, 2}, {{1, 2}, {-1, 2}, {11, 0}, {8, 5}}, 10);
    EXPECT_EQ(selection.ranges(), (std::vector<IndexRange>{{1, 2}, {8, 2}}));
    EXPECT_TRUE(selection.hasRectangularSelection());
    selection.publish({1, 0}, {{1, 0}, {4, 0}}, 10);
    EXPECT_FALSE(selection.hasRectangularSelection());
}

TEST(SourceTextMirror, RestoresRememberedBreaksOntoTheShownText)
{
    SourceTextMirror mirror(u"a\r\nb\r\nc\rd\u2029e\n"_s);
    const SourceTextMirror::BreakRuns runs = mirror.breakRuns();
    EXPECT_EQ(runs, (SourceTextMirror::BreakRuns{{u"\r\n"_s, 2}, {u"\r"_s, 1}, {u"\u2029"_s, 1}, {u"\n"_s, 1}}));

    // The editor brings back a shown text whose breaks it reports as line feeds.
    mirror.setText(u"A\nB\nC\nD\nE\n"_s);
    ASSERT_TRUE(mirror.restoreBreaks(runs));
    EXPECT_EQ(mirror.text(), u"A\r\nB\r\nC\rD\u2029E\n"_s);
    EXPECT_EQ(mirror.textOffset(4), 6);

    // A different number of breaks leaves the text alone.
    mirror.setText(u"x\ny"_s);
    EXPECT_FALSE(mirror.restoreBreaks(runs));
    EXPECT_EQ(mirror.text(), u"x\ny"_s);
}
