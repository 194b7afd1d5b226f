// Bands, column blocks, copying and keeping the user's place.
#include "SourceEditorPaneFixture.h"

#include "Quorvane/Core/Base/QuorvaneMenuAction.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace SourceEditorPaneTesting;

namespace {

// The bands the editor paints, as shown ranges with their background colours, in paint order.
struct PaintedBand {
    // Offsets into the shown document, where each break is one character, so they differ from text
    // offsets after a CR LF. The end is exclusive: 0 to 5 covers "(ab)" and its break.
    int start = 0;
    int end = 0;
    QColor colour;

    // Equality takes in the colour with its alpha, so two bands over the same range still differ
    // when their kinds differ.
    bool operator==(const PaintedBand&) const = default;
};

// Reads the bands back from the editor's extra selections instead of from rendered pixels, so the
// tests can compare exact ranges and a list order, which is the order of painting.
std::vector<PaintedBand> bands(const SourceTextEdit& editor)
{
    std::vector<PaintedBand> painted;
    for (const QTextEdit::ExtraSelection& selection : editor.extraSelections())
        painted.push_back({ selection.cursor.selectionStart(), selection.cursor.selectionEnd(),
            selection.format.background().color() });
    return painted;
}

// Asks for the colour with the editor's own palette, because bandColor() derives it from the
// palette it is given. A different palette could give a colour that matches no painted band.
QColor colourOf(const Fixture& fixture, SourceEditorPane::Band band)
{
    return SourceEditorPane::bandColor(band, fixture.pane->editor()->palette());
}

} // namespace

TEST(SourceEditorPane, BandsPaintCurrentLineHitsCurrentHitAndMateInOrder)
{
    // An empty document gets no band at all, not even one for the current line.
    Fixture empty { QString() };
    EXPECT_TRUE(bands(empty.editor()).empty());

    Fixture fixture(u"(ab)\r\ncd ab\r\n"_s);
    // Hits are given in text offsets. Both characters of the CR LF count there, so the second "ab"
    // is at 9 in the text but at 8 in the shown document, and its band runs from 8 to 10.
    fixture.pane->setFindHighlights(
        { { 1, 2 }, { 9, 2 }, { 11, 40 }, { -1, 2 }, { 3, 0 } }, IndexRange { 9, 2 });
    // The caret stands before "(", which brings up the two mate bands: 0 to 1 for the opening
    // bracket and 3 to 4 for the closing one.
    fixture.port().setSelectionRange({ 0, 0 });
    const QColor line = colourOf(fixture, SourceEditorPane::Band::currentLine);
    const QColor hit = colourOf(fixture, SourceEditorPane::Band::findHit);
    const QColor current = colourOf(fixture, SourceEditorPane::Band::currentHit);
    const QColor mate = colourOf(fixture, SourceEditorPane::Band::mate);
    // Shown text "(ab)\ncd ab\n": the line runs through its break; a hit past the end, a negative
    // one and an empty one are not painted; the current hit goes over its yellow hit.
    EXPECT_EQ(bands(fixture.editor()),
        (std::vector<PaintedBand> { { 0, 5, line }, { 1, 3, hit }, { 8, 10, hit }, { 8, 10, current },
            { 0, 1, mate }, { 3, 4, mate } }));
    // The alphas are compared with a tolerance, since QColor rounds them to integer components.
    EXPECT_NEAR(hit.alphaF(), 0.32, 0.01);
    EXPECT_NEAR(current.alphaF(), 0.48, 0.01);
    EXPECT_NEAR(mate.alphaF(), 0.34, 0.01);

    // A caret after the final break bands the line before it; a caret move changes the bands only.
    fixture.port().setSelectionRange({ 13, 0 });
    // Offset 13 is the end of the text, after the last CR LF, and is 11 in the shown document. The
    // band goes to "cd ab" and its break, 5 to 11. It is the first in the list because the line is
    // painted below the hits.
    EXPECT_EQ(bands(fixture.editor()).front(), (PaintedBand { 5, 11, line }));

    fixture.bus.post(QuorvaneMenuAction::currentLineHighlightChanged, false);
    // What remains is the two hits and the current hit. The caret is at the end, away from the
    // brackets, so no mates are counted.
    EXPECT_EQ(bands(fixture.editor()).size(), 3u);
    fixture.pane->setFindHighlights({}, std::nullopt);
    EXPECT_TRUE(bands(fixture.editor()).empty());
}

TEST(SourceEditorPane, TheCurrentLineBandFollowsTheCaretAndEveryEdit)
{
    // The band's line ends are kept between caret moves: a move to another line, and an edit
    // that keeps the text's length, find them again.
    Fixture fixture(u"one\ntwo two\r\nthree"_s);
    const QColor colour = colourOf(fixture, SourceEditorPane::Band::currentLine);
    // Finds the line band by its colour. The pair of -1 stands for no such band and matches no
    // expected range, so a missing band fails the comparison.
    const auto lineBand = [&] {
        for (const PaintedBand& band : bands(fixture.editor())) {
            if (band.colour == colour)
                return std::pair { band.start, band.end };
        }
        return std::pair { -1, -1 };
    };
    // Shown as "one\ntwo two\nthree"; carets are offsets of the text, bands of the shown text.
    const std::pair<qsizetype, std::pair<int, int>> cases[]
        = { { 0, { 0, 4 } }, { 2, { 0, 4 } }, { 5, { 4, 12 } }, { 11, { 4, 12 } }, { 3, { 0, 4 } },
              { 14, { 12, 17 } }, { 18, { 12, 17 } }, { 6, { 4, 12 } } };
    for (const auto& [caret, band] : cases) {
        fixture.port().setSelectionRange({ caret, 0 });
        EXPECT_EQ(lineBand(), band) << caret;
    }
    // The space at 7 is selected and Return puts a line feed in its place. The length stays the
    // same while "two two" becomes two lines, so a check of the length alone would miss that the
    // line ends moved.
    fixture.port().setSelectionRange({ 7, 1 });
    QTest::keyClick(&fixture.editor(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(fixture.text(), u"one\ntwo\ntwo\r\nthree"_s);
    fixture.port().setSelectionRange({ 9, 0 });
    // Line ends left from before the edit would still give 4 to 12 here. The new line starts at 8,
    // and its CR LF is one shown character, which makes the end 12.
    EXPECT_EQ(lineBand(), (std::pair { 8, 12 }));
    fixture.port().setSelectionRange({ 5, 0 });
    EXPECT_EQ(lineBand(), (std::pair { 4, 8 }));
}

TEST(SourceEditorPane, CurrentLineColourBlendsBaseTowardTheOtherEnd)
{
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    // The base moves a fifth of the way toward black when light and toward white when dark: 255 -
    // 51 = 204, and 30 + 225 / 5 = 75. rgb() leaves the alpha out of the comparison.
    EXPECT_EQ(SourceEditorPane::bandColor(SourceEditorPane::Band::currentLine, light).rgb(),
        QColor(204, 204, 204).rgb());
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    EXPECT_EQ(SourceEditorPane::bandColor(SourceEditorPane::Band::currentLine, dark).rgb(),
        QColor(75, 75, 75).rgb());
}

TEST(SourceEditorPane, OnlyHitsNearTheVisibleTextArePainted)
{
    QString text;
    std::vector<IndexRange> hits;
    for (int line = 0; line < 3000; ++line) {
        // The hit is recorded before its line is appended, so text.size() is the offset at which
        // that line's "hit" will start. The breaks are plain line feeds, so text offsets and shown
        // offsets agree and can be compared below.
        hits.push_back({ text.size(), 3 });
        text += u"hit "_s + QString::number(line) + u'\n';
    }
    Fixture fixture(text);
    // Which hits are painted depends on the visible part of the text, so the pane gets a size and
    // is shown before the hits are set.
    fixture.pane->resize(400, 300);
    fixture.pane->show();
    QApplication::processEvents();
    fixture.pane->setFindHighlights(hits, std::nullopt);
    const auto painted = [&] { return bands(fixture.editor()); };
    ASSERT_GT(painted().size(), 5u);
    EXPECT_LT(painted().size(), 200u);
    // The hits are painted after the line band and in ascending order, so the last band is the hit
    // furthest down. Offset 2000 lies some 260 lines into the text, which leaves room for hits a
    // little outside the view.
    EXPECT_LT(painted().back().start, 2000);
    // Scrolling brings the hits there in.
    fixture.editor().verticalScrollBar()->setValue(fixture.editor().verticalScrollBar()->maximum());
    EXPECT_GT(painted().back().start, text.size() - 2000);
}

TEST(SourceEditorPane, AltShiftDragMakesAColumnBlockThatCopiesAndCutsItsRows)
{
    Fixture fixture(u"abcdef\r\nab\r\nabcdef\r\n"_s);
    fixture.editor().setLineWrapMode(QPlainTextEdit::NoWrap);
    fixture.pane->resize(400, 300);
    fixture.pane->show();
    QApplication::processEvents();
    // Shown "abcdef\nab\nabcdef\n": columns 1 to 4 of three lines, the middle one too short.
    dragColumns(fixture.editor(), pointAt(fixture.editor(), 1), pointAt(fixture.editor(), 14));
    // The drag runs from column 1 of the first row to column 4 of the third. The middle row "ab"
    // starts at 8 in the text and has only "b" within those columns, hence a piece of length 1 at
    // 9.
    EXPECT_EQ(fixture.pane->columnBlock(), (std::vector<IndexRange> { { 1, 3 }, { 9, 1 }, { 13, 3 } }));
    // The editor's own selection can hold one range only, so it stands for the first piece of the
    // block.
    EXPECT_EQ(fixture.range(), (IndexRange { 1, 3 }));
    EXPECT_TRUE(fixture.bridge().hasRectangularSelection());
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"bcd"_s);

    QTest::keyClick(&fixture.editor(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    // The rows are joined by a line feed whatever breaks the text has between them. The second
    // format keeps the rows as a list, which lets a paste tell a block from ordinary text of
    // several lines.
    EXPECT_EQ(copied->text(), u"bcd\nb\nbcd"_s);
    EXPECT_EQ(copied->data(u"com.dunmere.quorvane.rectangular-text"_s),
        R"({"lines":["bcd","b","bcd"],"version":1})"_ba);
    EXPECT_EQ(fixture.text(), u"abcdef\r\nab\r\nabcdef\r\n"_s);

    QTest::keyClick(&fixture.editor(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(fixture.text(), u"aef\r\na\r\naef\r\n"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 1, 0 }));
    EXPECT_TRUE(fixture.pane->columnBlock().empty());
    // The history entry covers one stretch from the start of the first piece to the end of the
    // last, 1 to 16, so its summary also quotes text between the pieces that was not removed.
    EXPECT_EQ(fixture.history().back().summary, u"Deleted \"bcdef\r\\nab\r\\nabcd\""_s);
    EXPECT_EQ(fixture.history().back().affectedRange, (IndexRange { 1, 15 }));
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"abcdef\r\nab\r\nabcdef\r\n"_s);
}

TEST(SourceEditorPane, ColumnBlockPastesAtTheCaretColumnOfAnotherEditor)
{
    Fixture source(u"12\n34\n"_s);
    source.pane->setColumnBlock({ { 0, 2 }, { 3, 2 } });
    // The clipboard belongs to the application, so the block copied here reaches the second
    // fixture's editor.
    ASSERT_TRUE(source.pane->copyColumnBlock(false));

    Fixture fixture(u"abcdefgh\r\nab\u2028x"_s);
    fixture.port().setSelectionRange({ 6, 0 });
    QTest::keyClick(&fixture.editor(), Qt::Key_V, Qt::ControlModifier);
    // The caret is at column 6. The second row has two characters, so four spaces are put in
    // before "34" to reach that column. U+2028 ends a row here as CR LF does, and both breaks stay
    // as they were.
    EXPECT_EQ(fixture.text(), u"abcdef12gh\r\nab    34\u2028x"_s);
    EXPECT_EQ(fixture.pane->columnBlock(), (std::vector<IndexRange> { { 6, 2 }, { 18, 2 } }));
    // The summary names the rows that were pasted, without the padding. The undo below still takes
    // out the padding and both rows in one step.
    EXPECT_EQ(fixture.history().back().summary, u"Inserted \"12\\n34\""_s);
    EXPECT_EQ(fixture.history().back().kind, SourceEditHistory::EditKind::paste);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"abcdefgh\r\nab\u2028x"_s);

    // The window's paste command takes the same way; plain text goes in as it is otherwise.
    fixture.port().setSelectionRange({ 1, 0 });
    fixture.bus.post(QuorvaneMenuAction::pasteFromClipboard);
    EXPECT_EQ(fixture.text(), u"a12bcdefgh\r\na34b\u2028x"_s);
    QGuiApplication::clipboard()->setText(u"p\rq"_s);
    // Setting plain text replaced the block on the clipboard. The port's paste then returns false
    // and inserts nothing, and the shortcut's way puts the text in at the caret with its lone CR
    // kept.
    EXPECT_FALSE(fixture.port().pasteFromClipboard());
    fixture.port().setSelectionRange({ 0, 0 });
    fixture.controller.editing().pasteFromClipboardShortcut();
    EXPECT_EQ(fixture.text(), u"p\rqa12bcdefgh\r\na34b\u2028x"_s);
}

TEST(SourceEditorPane, ColumnBlockEndsAtACaretMoveAndEditKeysNeverTouchUnseenText)
{
    Fixture fixture(u"abcd\nabcd\nabcd"_s);
    const std::vector<IndexRange> block { { 1, 2 }, { 6, 2 }, { 11, 2 } };
    fixture.pane->setColumnBlock(block);
    // While a block stands, the bridge reports its pieces. Once it has ended, the bridge falls
    // back to the editor's single range, as checked after the Right key.
    ASSERT_EQ(fixture.bridge().ranges(), block);
    QTest::keyClick(&fixture.editor(), Qt::Key_Right);
    EXPECT_TRUE(fixture.pane->columnBlock().empty());
    EXPECT_EQ(fixture.bridge().ranges(), (std::vector<IndexRange> { fixture.range() }));

    // Typing goes in at the first row's start and ends the block.
    fixture.pane->setColumnBlock(block);
    fixture.type(u"Z"_s);
    EXPECT_EQ(fixture.text(), u"aZbcd\nabcd\nabcd"_s);
    EXPECT_TRUE(fixture.pane->columnBlock().empty());

    // Backspace removes every piece as one undo step.
    fixture.pane->setColumnBlock({ { 2, 2 }, { 7, 2 }, { 12, 2 } });
    QTest::keyClick(&fixture.editor(), Qt::Key_Backspace);
    EXPECT_EQ(fixture.text(), u"aZd\nad\nad"_s);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"aZbcd\nabcd\nabcd"_s);

    // Another tab starts without a block, and without the hits painted over this one's text.
    fixture.pane->setColumnBlock({ { 2, 2 }, { 7, 2 } });
    fixture.pane->setFindHighlights({ { 0, 2 } }, std::nullopt);
    fixture.controller.tabs().newDocument();
    EXPECT_TRUE(fixture.pane->columnBlock().empty());
    // The new document is empty, so no line band is expected either.
    EXPECT_TRUE(bands(fixture.editor()).empty());
}

TEST(SourceEditorPane, CopyGivesTheExactTextOfTheSelection)
{
    // The text mixes a no-break space with several kinds of break. Qt's plain-text conversion
    // turns no-break spaces into spaces, and the shown document has one form for the breaks, so an
    // exact copy has to come from the source text.
    const QString text = u"a\u00A0b\u2028c\r\nd\re\u2029f\n"_s;
    Fixture fixture(text);
    fixture.editor().selectAll();
    fixture.editor().copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    fixture.port().setSelectionRange({ 2, 6 });
    fixture.editor().cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"b\u2028c\r\nd"_s);
    // The cut covers 2 to 8 and ends just before the lone CR, which must remain as a break of its
    // own.
    EXPECT_EQ(fixture.text(), u"a\u00A0\re\u2029f\n"_s);
}

TEST(SourceEditorPane, LayoutChangesAndOutsideReplacementsKeepTheUsersPlace)
{
    const QString text = linesOfFiveLengths();
    Fixture fixture(text);
    fixture.pane->resize(300, 200);
    fixture.pane->show();
    QApplication::processEvents();
    SourceTextEdit& editor = fixture.editor();
    const auto caretShown = [&] { return SourceEditorPaneTesting::caretShown(editor); };
    const auto centreLine = [&] { return SourceEditorPaneTesting::centreLine(editor); };

    // The caret on screen stays on screen across a wrap toggle and a ruler toggle.
    fixture.port().setSelectionRange({ text.indexOf(u"line 200 "_s), 0 });
    QApplication::processEvents();
    ASSERT_TRUE(caretShown());
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    EXPECT_TRUE(caretShown());
    fixture.controller.editing().toggleLineNumbers();
    QApplication::processEvents();
    EXPECT_TRUE(caretShown());
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    EXPECT_TRUE(caretShown());

    // With the caret off screen the line in the middle stays in the middle, also across a width change.
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->value() / 2);
    QApplication::processEvents();
    ASSERT_FALSE(caretShown());
    const int middle = centreLine();
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    EXPECT_NEAR(centreLine(), middle, 1);
    // Wrapping is put back first, so that the narrower pane breaks the lines anew and the middle
    // line has to be found again.
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    fixture.pane->resize(240, 200);
    QApplication::processEvents();
    EXPECT_NEAR(centreLine(), middle, 1);

    // A text replaced from outside keeps the vertical position, within the new length.
    const int top = editor.verticalScrollBar()->value();
    fixture.controller.setEditorText(text + u"more\n"_s);
    QApplication::processEvents();
    EXPECT_EQ(editor.verticalScrollBar()->value(), top);
    fixture.controller.setEditorText(u"short\n"_s);
    QApplication::processEvents();
    // One short line cannot be scrolled as far as before, so the old position is cut down to the
    // new maximum.
    EXPECT_EQ(editor.verticalScrollBar()->value(), editor.verticalScrollBar()->maximum());
}

TEST(SourceEditorPane, SidewaysScrollReturnsToTheLeftEdgeNearALinesStart)
{
    Fixture fixture(QString(400, u'w') + u"\n"_s + QString(400, u'v'));
    fixture.controller.editing().toggleWordWrap();
    fixture.pane->resize(300, 200);
    fixture.pane->show();
    QApplication::processEvents();
    QScrollBar& sideways = *fixture.editor().horizontalScrollBar();
    // A smaller maximum would clamp the value of 100 used below, and the checks could not tell
    // that from the return to the left edge.
    ASSERT_GT(sideways.maximum(), 100);
    // With the caret at column 2, the bar goes back to 0 as soon as it is moved. At column 10 the
    // same value stays.
    fixture.port().setSelectionRange({ 2, 0 });
    sideways.setValue(100);
    EXPECT_EQ(sideways.value(), 0);
    fixture.port().setSelectionRange({ 10, 0 });
    sideways.setValue(100);
    EXPECT_EQ(sideways.value(), 100);
    // Wrapped, nothing stays scrolled sideways.
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    EXPECT_EQ(sideways.value(), 0);
}
