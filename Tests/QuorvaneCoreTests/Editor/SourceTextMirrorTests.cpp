#include "Quorvane/Core/Editor/SourceTextMirror.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Editor/EditorSelection.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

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

TEST(SourceTextMirror, ALoneCRAndAnLFThatMeetStayTwoBreaks)
{
    struct Case {
        const char* name;
        QString text;
        qsizetype position;
        qsizetype removed;
        QString inserted;
        QString expected;
    };
    const Case cases[] = {
        { "Return after a lone CR", u"a\rb"_s, 2, 0, u"\u2029"_s, u"a\r\rb"_s },
        { "Return at the end after a lone CR", u"a\r"_s, 2, 0, u"\u2029"_s, u"a\r\r"_s },
        { "the only character between a lone CR and an LF deleted", u"a\rk\nb"_s, 2, 1, {}, u"a\r\rb"_s },
        { "a CR LF pair after a lone CR stays as it is", u"a\rk\r\nb"_s, 2, 1, {}, u"a\r\r\nb"_s },
        { "an LF before a lone CR stays as it is", u"a\nk\rb"_s, 2, 1, {}, u"a\n\rb"_s },
        { "an LF that another LF follows becomes CR LF", u"a\r \n\nb"_s, 2, 1, {}, u"a\r\r\n\nb"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceTextMirror mirror(c.text);
        ASSERT_TRUE(mirror.applyEdit(c.position, c.removed, c.inserted));
        EXPECT_EQ(mirror.text(), c.expected);
        EXPECT_EQ(SourceTextMirror(mirror.text()).displayText(), mirror.displayText());
    }
}

TEST(SourceTextMirror, ShowsEveryBreakAsOneLineFeedWhereverItStands)
{
    const struct Case {
        QString text;
        QString display;
    } cases[] = {
        { {}, {} },
        { u"\r"_s, u"\n"_s },
        { u"\r\n"_s, u"\n"_s },
        { u"\n\r\r\n\u2029\u2028x"_s, u"\n\n\n\n\u2028x"_s },
        { u"x\u00A0y\r"_s, u"x\u00A0y\n"_s },
        { u"ab\r\ncd\rxy\u2029"_s, u"ab\ncd\nxy\n"_s },
        { u"\u2029ab"_s, u"\nab"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        SourceTextMirror mirror(c.text);
        EXPECT_EQ(mirror.displayText(), c.display);
        EXPECT_EQ(mirror.text(), c.text);
        EXPECT_EQ(mirror.textOffset(mirror.displayText().size()), c.text.size());
    }
}

TEST(EditorSelection, ClampsAndFiltersPublishedRanges)
{
    struct Case {
        IndexRange given;
        IndexRange expected;
    };
    const Case cases[] = { { { -5, 3 }, { 0, 3 } }, { { 20, 4 }, { 10, 0 } }, { { 8, 9 }, { 8, 2 } },
        { { 2, 3 }, { 2, 3 } } };
    for (const Case& c : cases)
        EXPECT_EQ(EditorSelection::clamped(c.given, 10), c.expected);

    EditorSelection selection;
    selection.publish({ 1, 2 }, { { 1, 2 }, { -1, 2 }, { 11, 0 }, { 8, 5 } }, 10);
    EXPECT_EQ(selection.ranges(), (std::vector<IndexRange> { { 1, 2 }, { 8, 2 } }));
    EXPECT_TRUE(selection.hasRectangularSelection());
    selection.publish({ 1, 0 }, { { 1, 0 }, { 4, 0 } }, 10);
    EXPECT_FALSE(selection.hasRectangularSelection());
}

TEST(SourceTextMirror, RestoresRememberedBreaksOntoTheShownText)
{
    SourceTextMirror mirror(u"a\r\nb\r\nc\rd\u2029e\n"_s);
    const SourceTextMirror::BreakRuns runs = mirror.breakRuns();
    EXPECT_EQ(runs,
        (SourceTextMirror::BreakRuns {
            { u"\r\n"_s, 2 }, { u"\r"_s, 1 }, { u"\u2029"_s, 1 }, { u"\n"_s, 1 } }));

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

TEST(SourceTextMirror, ALongLineShowsInPartsThatStandForNoText)
{
    const qsizetype part = SourceTextMirror::longLinePart;
    // The part boundary falls inside a surrogate pair: the pair stays whole.
    const QString pair = u"\U0001F600"_s;
    const QString text = QString(part - 1, u'a') + pair + QString(part, u'b') + u"\r\nz"_s;
    SourceTextMirror mirror(text);
    EXPECT_EQ(
        mirror.displayText(), QString(part - 1, u'a') + pair + u"\n"_s + QString(part, u'b') + u"\nz"_s);
    EXPECT_EQ(mirror.lineOfParagraph(1), 0);
    EXPECT_EQ(mirror.lineOfParagraph(2), 1);
    // Either side of a part's separator is the same place in the text.
    EXPECT_EQ(mirror.textOffset(part + 1), part + 1);
    EXPECT_EQ(mirror.textOffset(part + 2), part + 1);
    EXPECT_EQ(mirror.displayOffset(text.size()), mirror.displayText().size());
    EXPECT_EQ(mirror.paragraphStarts(), (std::vector<qsizetype> { 0, part + 1, 2 * part + 3 }));

    // Joining two parts in the editor leaves the text as it is; a break typed at a part's start
    // goes into the text there.
    EXPECT_TRUE(mirror.applyEdit(part + 1, 1, {}));
    EXPECT_EQ(mirror.text(), text);
    EXPECT_TRUE(mirror.applyEdit(part + 1, 0, u"\n"_s));
    EXPECT_EQ(mirror.text(), QString(part - 1, u'a') + pair + u"\n"_s + QString(part, u'b') + u"\r\nz"_s);
    // The breaks of the whole text come back through the undo records.
    const SourceTextMirror::BreakRuns runs = SourceTextMirror(text).breakRuns();
    SourceTextMirror restored(text);
    EXPECT_TRUE(restored.restoreBreaks(runs));
    EXPECT_EQ(restored.text(), text);
}

TEST(SourceTextMirror, ALongLineIsCutOnlyBetweenCharacters)
{
    const qsizetype part = SourceTextMirror::longLinePart;
    struct Case {
        const char* name;
        QString line;
    };
    // Each repeats a character of several units, so that some falls across every part's end.
    const auto repeated = [part](const QString& unit) {
        QString line;
        while (line.size() < 4 * part)
            line += unit;
        return line;
    };
    const std::vector<Case> cases = {
        { "accents", repeated(u"e\u0301\u0323x"_s) },
        { "surrogate pairs", repeated(u"\U0001F600"_s) },
        { "joined emoji", repeated(u"\U0001F469\u200D\U0001F467\u200D\U0001F466"_s) },
        { "flags", repeated(u"\U0001F1EB\U0001F1F7"_s) },
        { "a mark after a blank", repeated(u"ab \u0301"_s) },
        { "Hangul syllables in jamo", repeated(u"\u1100\u1161\u11A8"_s) },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString text = test.line + u"\nend"_s;
        const SourceTextMirror mirror(text);
        const std::vector<qsizetype> starts = mirror.paragraphStarts();
        ASSERT_GT(starts.size(), 4u);
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        for (std::size_t paragraph = 1; paragraph + 1 < starts.size(); ++paragraph) {
            clusters.setPosition(starts[paragraph]);
            EXPECT_TRUE(clusters.isAtBoundary())
                << "part " << paragraph << " starts at " << starts[paragraph];
            EXPECT_LE(starts[paragraph] - starts[paragraph - 1], part + part / 4);
        }
        EXPECT_EQ(mirror.text(), text);
    }

    // A character longer than a quarter part is cut between its code points; the text is whole.
    const QString marks = u"a"_s + QString(3 * part, QChar(0x0301)) + u"b"_s;
    const SourceTextMirror mirror(marks);
    const std::vector<qsizetype> starts = mirror.paragraphStarts();
    EXPECT_GE(starts.size(), 3u);
    EXPECT_EQ(mirror.text(), marks);
}

TEST(SourceTextMirror, ALongLineOfWordsIsShownInPartsThatEndAfterABlank)
{
    const qsizetype part = SourceTextMirror::longLinePart;
    // Words of 1 to 9 letters, one a tab apart now and then: no part may end inside a word.
    QString line;
    for (int word = 0; line.size() < 5 * part; ++word)
        line += QString(word % 9 + 1, QChar(u'a' + word % 26)) + (word % 7 == 0 ? u"\t"_s : u" "_s);
    const QString text = u"first\r\n"_s + line + u"\nlast"_s;
    const SourceTextMirror mirror(text);
    const std::vector<qsizetype> starts = mirror.paragraphStarts();
    ASSERT_GT(starts.size(), 6u);
    for (std::size_t paragraph = 2; paragraph + 1 < starts.size(); ++paragraph) {
        SCOPED_TRACE(paragraph);
        const qsizetype start = starts[paragraph];
        EXPECT_EQ(mirror.lineOfParagraph(static_cast<qsizetype>(paragraph)), 1);
        EXPECT_TRUE(text[start - 1] == u' ' || text[start - 1] == u'\t');
        EXPECT_NE(text[start], u' ');
        EXPECT_LE(start - starts[paragraph - 1], part);
        EXPECT_GT(start - starts[paragraph - 1], part * 3 / 4);
    }
    // The shown text is the line with an empty break at each part's end, nothing else.
    QString shown = mirror.displayText();
    shown.remove(u'\n');
    QString plain = text;
    plain.remove(u'\r').remove(u'\n');
    EXPECT_EQ(shown, plain);
}

TEST(SourceTextMirror, LineStartsAreWhereTheShownLinesStart)
{
    const QString text = u"a\r\nb\rc\u2028d\u2029\n\r\re"_s;
    const SourceTextMirror mirror(text);
    const std::vector<qsizetype> starts = SourceTextMirror::lineStarts(text);
    EXPECT_EQ(starts, (std::vector<qsizetype> { 0, 3, 5, 9, 10, 11, 12 }));
    qsizetype shownStart = 0;
    for (const qsizetype start : starts) {
        EXPECT_EQ(mirror.textOffset(shownStart), start);
        shownStart = mirror.displayText().indexOf(u'\n', shownStart) + 1;
    }
    EXPECT_EQ(SourceTextMirror::lineStarts(QString()), std::vector<qsizetype> { 0 });
    // Without long lines, the paragraphs are the lines.
    EXPECT_EQ(mirror.paragraphStarts(), starts);
    EXPECT_EQ(SourceTextMirror().paragraphStarts(), std::vector<qsizetype> { 0 });
}

TEST(SourceTextMirror, OffsetsMapAsAWalkOverTheBreaksWould)
{
    // The walk the mapping must agree with: each shown unit stands for its break's units.
    const auto check = [](const QString& text) {
        const SourceTextMirror mirror(text);
        const QString& display = mirror.displayText();
        std::vector<qsizetype> textAtDisplay { 0 };
        const std::vector<qsizetype> starts = mirror.paragraphStarts();
        std::size_t paragraph = 0;
        qsizetype offset = 0;
        for (qsizetype index = 0; index < display.size(); ++index) {
            offset = display[index] == u'\n' ? starts[++paragraph] : offset + 1;
            textAtDisplay.push_back(offset);
        }
        for (qsizetype index = 0; index <= display.size(); ++index)
            ASSERT_EQ(mirror.textOffset(index), textAtDisplay[static_cast<std::size_t>(index)]) << index;
        // Display offsets step forward while the whole unit fits before the target.
        qsizetype shown = 0;
        for (qsizetype target = 0; target <= text.size(); ++target) {
            while (shown < display.size() && textAtDisplay[static_cast<std::size_t>(shown)] < target
                && textAtDisplay[static_cast<std::size_t>(shown + 1)] <= target)
                ++shown;
            ASSERT_EQ(mirror.displayOffset(target), shown) << target;
        }
    };
    check(u"ab\r\ncd\rx\n\r\n\u2028\u2029y\r\n"_s);
    check(QString());
    check(QString(SourceTextMirror::longLinePart * 2 + 5, u'a') + u"\r\nb"_s
        + QString(SourceTextMirror::longLinePart, u'c'));
}

TEST(SourceTextMirror, OutOfViewItSharesTheTabsTextAndEditsStillMapExactly)
{
    const qsizetype part = SourceTextMirror::longLinePart;
    struct Case {
        const char* name;
        QString text;
        bool displayShared; // every break an LF: the shown text is the text
    };
    const Case cases[] = {
        { "line feeds only", u"alpha\nbeta\n\ngamma"_s, true },
        { "CR LF, a lone CR and a paragraph separator", u"a\r\nb\rc\u2029d\n"_s, false },
        { "a line long enough to show in parts", QString(part + 10, u'x') + u"\ny"_s, false },
        { "empty", QString(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SourceTextMirror reference(c.text);
        SourceTextMirror mirror(c.text);
        // The tab's own copy: the same units in another buffer.
        const QString tabText = QStringView(c.text).toString();
        mirror.letGoOfRoom(tabText);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(mirror.text().constData(), tabText.constData());
            EXPECT_EQ(mirror.displayText().constData() == tabText.constData(), c.displayShared);
        }
        EXPECT_EQ(mirror.displayText(), reference.displayText());

        // Another text is not taken.
        mirror.letGoOfRoom(tabText + u"z"_s);
        EXPECT_EQ(mirror.text(), c.text);

        // Edits at the end, the front and across a break, before and after room is made again:
        // the mirror reads as one that never let go, and the tab's copy is untouched.
        const auto edit = [&](qsizetype position, qsizetype removed, const QString& inserted) {
            const qsizetype end = reference.displayText().size();
            position = std::min(position, end);
            removed = std::min(removed, end - position);
            ASSERT_TRUE(reference.applyEdit(position, removed, inserted));
            ASSERT_TRUE(mirror.applyEdit(position, removed, inserted));
            EXPECT_EQ(mirror.text(), reference.text());
            EXPECT_EQ(mirror.displayText(), reference.displayText());
            EXPECT_EQ(mirror.textOffset(position), reference.textOffset(position));
        };
        edit(reference.displayText().size(), 0, u"Z"_s);
        edit(0, 1, u"\u2029Q"_s);
        mirror.letGoOfRoom(QStringView(mirror.text()).toString());
        mirror.makeRoomForTyping();
        EXPECT_NE(mirror.text().constData(), tabText.constData());
        edit(3, 2, u"k"_s);
        EXPECT_EQ(tabText, c.text);
    }
}

// Which text the mirror holds is told by buffer alone: the text its copy was made from counts
// until an edit, and neither the same units elsewhere nor that text changed in place pass for it.
TEST(SourceTextMirror, TellsTheTextItHoldsByItsBufferUntilAnEdit)
{
    QString tab = QString::fromUtf8("alpha\r\nbeta\ngamma");
    SourceTextMirror mirror(tab);
    EXPECT_NE(mirror.text().constData(), tab.constData());
    EXPECT_TRUE(mirror.holds(tab));
    EXPECT_TRUE(mirror.holds(mirror.text()));
    EXPECT_FALSE(mirror.holds(QStringView(tab).toString()));

    // Out of view it shares the tab's text; room made on a worker keeps telling it.
    mirror.letGoOfRoom(tab);
    EXPECT_EQ(mirror.text().constData(), tab.constData());
    SourceTextMirror::Room room = mirror.roomToMake();
    SourceTextMirror::makeCopies(room);
    mirror.adoptRoom(std::move(room));
    EXPECT_NE(mirror.text().constData(), tab.constData());
    EXPECT_TRUE(mirror.holds(tab));

    // The tab's own text changed in place is copied first: a new buffer, not the one held.
    const QChar* before = tab.constData();
    tab[0] = u'A';
    EXPECT_NE(tab.constData(), before);
    EXPECT_FALSE(mirror.holds(tab));

    // After an edit only the mirror's own text is the one it holds.
    SourceTextMirror edited(tab);
    ASSERT_TRUE(edited.applyEdit(0, 0, u"x"_s));
    EXPECT_FALSE(edited.holds(tab));
    EXPECT_TRUE(edited.holds(edited.text()));
}
