// Long lines: shown in parts that stay one line of the text, and one row without wrapping.
#include "SourceEditorPaneFixture.h"

#include "Quorvane/Panes/LongLineLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <csignal>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace SourceEditorPaneTesting;

TEST(SourceEditorPane, AVeryLongLineShowsInPartsThatStayOneLineOfTheText)
{
    const qsizetype part = SourceTextMirror::longLinePart;
    const QString line = QString(part * 2, u'a') + u"bc"_s;
    Fixture fixture(line + u"\r\nend"_s);
    // Three parts of the first line, then the second line.
    EXPECT_EQ(fixture.editor().document()->blockCount(), 4);
    EXPECT_EQ(fixture.editor().wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

    // Typing at the start of a part lands in the text where it shows.
    QTextCursor cursor = fixture.editor().textCursor();
    cursor.setPosition(static_cast<int>(part + 1));
    fixture.editor().setTextCursor(cursor);
    fixture.type(u"x"_s);
    EXPECT_EQ(fixture.text(), QString(part, u'a') + u"x"_s + QString(part, u'a') + u"bc\r\nend"_s);

    // A copy across parts and lines carries the exact text, not the shown breaks.
    fixture.editor().selectAll();
    fixture.editor().copy();
    EXPECT_EQ(QApplication::clipboard()->text(), fixture.text());

    // Without wrapping the parts share one row: the ruler numbers it once.
    fixture.controller.editing().toggleLineNumbers();
    fixture.pane->resize(400, 300);
    fixture.pane->show();
    fixture.editor().setLineWrapMode(QPlainTextEdit::NoWrap);
    fixture.editor().moveCursor(QTextCursor::Start);
    fixture.editor().verticalScrollBar()->setValue(0);
    std::vector<qsizetype> numbers;
    for (const SourceTextEdit::LineLabel& label : fixture.editor().visibleLineLabels())
        numbers.push_back(label.number);
    EXPECT_EQ(numbers, (std::vector<qsizetype> { 1, 2 }));

    // A long line that arrives by an edit is not split, but wraps anywhere.
    fixture.controller.tabs().newDocument();
    fixture.editor().insertPlainText(QString(SourceEditorPane::wordWrapLineLength + 1, u'b'));
    EXPECT_EQ(fixture.editor().wordWrapMode(), QTextOption::WrapAnywhere);
}

namespace {

QRect caretAt(const SourceTextEdit& editor, int position)
{
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    return editor.cursorRect(cursor);
}

} // namespace

TEST(SourceEditorPane, WithoutWrappingALongLineIsOneRowWithNoBreakAtItsParts)
{
    QString line;
    while (line.size() < SourceTextMirror::longLinePart * 3)
        line += u"word "_s;
    Fixture fixture(line + u"\nend"_s);
    fixture.controller.editing().toggleWordWrap();
    fixture.controller.editing().toggleLineNumbers();
    fixture.pane->resize(500, 300);
    fixture.pane->show();
    QApplication::processEvents();
    SourceTextEdit& editor = fixture.editor();
    ASSERT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    ASSERT_GE(editor.document()->blockCount(), 4);
    const QTextBlock first = editor.document()->firstBlock();
    const int boundary = first.position() + first.length() - 1;
    const int advance = caretAt(editor, 1).x() - caretAt(editor, 0).x();
    ASSERT_GT(advance, 0);

    // Every part is drawn on the first row, each after the one before, one character on.
    const int row = caretAt(editor, 0).y();
    for (QTextBlock block = first; block.isValid() && block.next().isValid() && block.next().next().isValid();
         block = block.next()) {
        SCOPED_TRACE(block.blockNumber());
        const int end = block.position() + block.length() - 1;
        EXPECT_EQ(caretAt(editor, end).y(), row);
        EXPECT_EQ(caretAt(editor, end + 2).y(), row);
        // Within a pixel: the row's text runs on in fractions of one.
        EXPECT_NEAR(caretAt(editor, end + 2).x() - caretAt(editor, end).x(), advance, 1);
    }
    const int second = caretAt(editor, editor.document()->lastBlock().position()).y();
    EXPECT_GT(second, row);
    std::vector<qsizetype> numbers;
    for (const SourceTextEdit::LineLabel& label : editor.visibleLineLabels())
        numbers.push_back(label.number);
    EXPECT_EQ(numbers, (std::vector<qsizetype> { 1, 2 }));
    // The row paints without touching the parts out of view.
    EXPECT_FALSE(editor.viewport()->grab().isNull());

    // The arrows pass a part's end as any other character, and the caret stays on the row.
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(boundary);
    editor.setTextCursor(cursor);
    const qsizetype atBoundary = fixture.range().location;
    QTest::keyClick(&editor, Qt::Key_Right);
    EXPECT_EQ(fixture.range().location, atBoundary + 1);
    EXPECT_EQ(editor.cursorRect().y(), row);
    EXPECT_NEAR(editor.cursorRect().x(), caretAt(editor, boundary).x() + advance, 1);
    QTest::keyClick(&editor, Qt::Key_Left);
    EXPECT_EQ(fixture.range().location, atBoundary);
    QTest::keyClick(&editor, Qt::Key_Left);
    EXPECT_EQ(fixture.range().location, atBoundary - 1);
    QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(fixture.range(), (IndexRange { atBoundary - 1, 2 }));

    // Home and End go to the ends of the line, Down and Up between the line and the next.
    QTest::keyClick(&editor, Qt::Key_End);
    EXPECT_EQ(fixture.range(), (IndexRange { line.size(), 0 }));
    EXPECT_EQ(editor.cursorRect().y(), row);
    EXPECT_GT(editor.horizontalScrollBar()->value(), 0);
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(fixture.range(), (IndexRange { 0, line.size() }));
    fixture.port().setSelectionRange({ atBoundary + 1, 0 });
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(fixture.range(), (IndexRange { line.size() + 4, 0 }));
    QTest::keyClick(&editor, Qt::Key_Up);
    EXPECT_EQ(fixture.range(), (IndexRange { atBoundary + 1, 0 }));
    fixture.port().setSelectionRange({ 1, 0 });
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(fixture.range(), (IndexRange { line.size() + 2, 0 }));

    // A click on a later part puts the caret where it was clicked.
    fixture.port().setSelectionRange({ atBoundary + 3, 0 });
    const QPoint target = editor.cursorRect().center();
    fixture.port().setSelectionRange({ atBoundary - 20, 0 });
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, target);
    EXPECT_EQ(fixture.range(), (IndexRange { atBoundary + 3, 0 }));

    // Typing in the first part moves the rest of the row along; a new line break in it starts
    // a row where the rest of the line goes.
    fixture.port().setSelectionRange({ 2, 0 });
    const int partStart = caretAt(editor, boundary + 1).x();
    fixture.type(u"x"_s);
    EXPECT_NEAR(caretAt(editor, boundary + 2).x(), partStart + advance, 1);
    EXPECT_EQ(caretAt(editor, boundary + 2).y(), row);
    QTest::keyClick(&editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(fixture.text(), u"wox\n"_s + line.mid(2) + u"\nend"_s);
    EXPECT_GT(caretAt(editor, boundary + 3).y(), row);
    EXPECT_EQ(caretAt(editor, boundary + 3).y(), editor.cursorRect().y());
    numbers.clear();
    for (const SourceTextEdit::LineLabel& label : editor.visibleLineLabels())
        numbers.push_back(label.number);
    EXPECT_EQ(numbers, (std::vector<qsizetype> { 1, 2, 3 }));
}

namespace {

// Shows the fixture's pane at 500 x 300 with Wrap off.
SourceTextEdit& shownWithoutWrapping(Fixture& fixture)
{
    fixture.controller.editing().toggleWordWrap();
    fixture.pane->resize(500, 300);
    fixture.pane->show();
    QApplication::processEvents();
    return fixture.editor();
}

// Turns the event loop until the rows are estimated: a slow build measures them over several turns.
void awaitEstimate(const SourceTextEdit& editor)
{
    const auto& rows = *qobject_cast<const LongLineLayout*>(editor.document()->documentLayout());
    const QDeadlineTimer deadline(30'000);
    do
        QApplication::processEvents();
    while (rows.estimating() && !deadline.hasExpired());
}

// The editor position where the widest line of the long line starting at `line` ends: at its
// first line separator, where a row of its own begins, or at the line's end.
int widestLineEnd(const QTextBlock& line)
{
    const auto& rows = *qobject_cast<const LongLineLayout*>(line.document()->documentLayout());
    for (QTextBlock block = line;; block = block.next()) {
        const qsizetype separator = block.text().indexOf(QChar(0x2028));
        if (separator >= 0)
            return block.position() + static_cast<int>(separator);
        const QTextBlock next = block.next();
        if (!rows.joinsRow(next) || LongLineLayout::startsOwnRow(next, line.position()))
            return block.position() + block.length() - 1;
    }
}

} // namespace

TEST(SourceEditorPane, WithoutWrappingTheSidewaysRangeFitsALongRowBeforeItsPartsAreLaidOut)
{
    const auto repeated = [](const QString& piece, qsizetype length) {
        QString line;
        while (line.size() < length)
            line += piece;
        return line;
    };
    const struct {
        const char* name;
        QString line;
    } cases[] = {
        { "plain words", repeated(u"word "_s, 60'000) },
        { "accents, measured", repeated(u"w\u00F6rd \u00FCber "_s, 40'000) },
        // The separator ends the widest line in the middle of a part; the rest is narrower.
        { "a line separator", repeated(u"word "_s, 50'000) + u"\u2028"_s + repeated(u"x"_s, 9'000) },
        // Past a million characters the line goes on on a row of its own.
        { "longer than a row", repeated(u"word "_s, LongLineLayout::rowLength + 30'000) },
    };
    // The long line below the view and above its last view's worth of lines: neither drawing
    // the view nor measuring the vertical range lays it out.
    const QString before = repeated(u"a short line\n"_s, 13 * 60);
    const QString after = u"\n"_s + repeated(u"a short line\n"_s, 13 * 200);
    for (const auto& [name, line] : cases) {
        SCOPED_TRACE(name);
        Fixture fixture(before + line + after);
        SourceTextEdit& editor = shownWithoutWrapping(fixture);
        ASSERT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
        awaitEstimate(editor);
        editor.viewport()->grab();
        QScrollBar& sideways = *editor.horizontalScrollBar();
        const int atOpen = sideways.maximum();
        const QTextBlock longLine = editor.document()->findBlockByNumber(60);
        ASSERT_EQ(longLine.next().layout()->lineCount(), 0);

        // Typing at the line's start widens the range by what it typed.
        fixture.port().setSelectionRange({ before.size(), 0 });
        fixture.type(u"xyz"_s);
        awaitEstimate(editor);
        const int typed
            = atOpen + qRound(QFontMetricsF(editor.document()->defaultFont()).horizontalAdvance(u"xyz"_s));
        EXPECT_NEAR(sideways.maximum(), typed, 3);

        // With every part laid out the range is where it was, and its right end shows where the
        // widest line ends, the document's margin from the view's edge.
        for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next())
            editor.document()->documentLayout()->blockBoundingRect(block);
        EXPECT_NEAR(sideways.maximum(), typed, 3);
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(widestLineEnd(longLine));
        editor.setTextCursor(cursor);
        sideways.setValue(sideways.maximum());
        editor.viewport()->grab();
        EXPECT_NEAR(sideways.maximum(), typed, 3);
        EXPECT_NEAR(
            editor.cursorRect().x() + editor.document()->documentMargin(), editor.viewport()->width(), 3);

        // A zoom measures the rows again in the new font.
        fixture.controller.editing().setZoom(2.0);
        awaitEstimate(editor);
        editor.viewport()->grab();
        const int zoomed = sideways.maximum();
        EXPECT_GT(zoomed, typed * 3 / 2);
        for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next())
            editor.document()->documentLayout()->blockBoundingRect(block);
        EXPECT_NEAR(sideways.maximum(), zoomed, 3);
    }
}

TEST(SourceEditorPane, WithoutWrappingPageKeysMoveByRowsAndKeepTheCaretsColumn)
{
    // Short lines around one of three parts, which without wrapping is one row like the others.
    QString text;
    std::vector<qsizetype> starts;
    const auto addLine = [&](const QString& line) {
        starts.push_back(text.size());
        text += line + u'\n';
    };
    for (int line = 0; line < 60; ++line)
        addLine(u"line %1"_s.arg(line, 3, 10, QChar(u'0')));
    QString longLine;
    while (longLine.size() < SourceTextMirror::longLinePart * 3)
        longLine += u"word "_s;
    addLine(longLine);
    for (int line = 61; line < 160; ++line)
        addLine(u"line %1"_s.arg(line, 3, 10, QChar(u'0')));
    text.chop(1);
    Fixture fixture(text);
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    ASSERT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    // Drawn once, the long row has its sideways scroll bar, which takes a row of the view.
    editor.viewport()->grab();
    QApplication::processEvents();
    const int page = editor.verticalScrollBar()->pageStep();
    ASSERT_GT(page, 5);
    ASSERT_LT(page, 50);
    const auto at = [&](int line, qsizetype column) {
        const auto index = static_cast<std::size_t>(line);
        const qsizetype end = index + 1 < starts.size() ? starts[index + 1] - 1 : text.size();
        return starts[index] + std::min(column, end - starts[index]);
    };
    const int wide = 9'000; // in the line's third part, far right of the view

    const struct {
        const char* name;
        int line;
        qsizetype column;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        IndexRange expected;
    } cases[] = {
        { "short rows down", 10, 3, Qt::Key_PageDown, {}, { at(10 + page, 3), 0 } },
        { "onto the long row", 60 - page, 3, Qt::Key_PageDown, {}, { at(60, 3), 0 } },
        { "off the long row, past a short line's end", 60, wide, Qt::Key_PageDown, {},
            { at(60 + page, wide), 0 } },
        { "up onto the long row", 60 + page, 2, Qt::Key_PageUp, {}, { at(60, 2), 0 } },
        { "up off the long row", 60, 4, Qt::Key_PageUp, {}, { at(60 - page, 4), 0 } },
        { "with Shift it selects", 20, 5, Qt::Key_PageDown, Qt::ShiftModifier,
            { at(20, 5), at(20 + page, 5) - at(20, 5) } },
    };
    for (const auto& [name, line, column, key, modifiers, expected] : cases) {
        SCOPED_TRACE(name);
        fixture.port().setSelectionRange({ at(line, column), 0 });
        QApplication::processEvents();
        const int onScreen = editor.cursorRect().y();
        ASSERT_TRUE(editor.viewport()->rect().contains(editor.cursorRect().center()));
        QTest::keyClick(&editor, key, modifiers);
        EXPECT_EQ(fixture.range(), expected);
        // The view moved with the caret, which keeps its place on screen (give or take the
        // margin above the first row).
        EXPECT_NEAR(editor.cursorRect().y(), onScreen, editor.document()->documentMargin());
        EXPECT_TRUE(editor.viewport()->rect().contains(editor.cursorRect().center()));
    }

    // Paging back returns to the column the caret left, far along the long row.
    fixture.port().setSelectionRange({ at(60, wide), 0 });
    QTest::keyClick(&editor, Qt::Key_PageDown);
    QTest::keyClick(&editor, Qt::Key_PageUp);
    EXPECT_EQ(fixture.range(), (IndexRange { at(60, wide), 0 }));

    // At the ends the caret goes on to the first and last rows, keeping its column.
    fixture.port().setSelectionRange({ at(1, 5), 0 });
    for (int press = 0; press < 200 / page + 2; ++press)
        QTest::keyClick(&editor, Qt::Key_PageDown);
    EXPECT_EQ(fixture.range(), (IndexRange { at(159, 5), 0 }));
    for (int press = 0; press < 200 / page + 2; ++press)
        QTest::keyClick(&editor, Qt::Key_PageUp);
    EXPECT_EQ(fixture.range(), (IndexRange { at(0, 5), 0 }));
}

TEST(SourceEditorPane, WithoutWrappingAColumnBlockTakesTheSameColumnsOfEachLongRow)
{
    // Three long lines of digits, so that column c holds the digit c % 10, and a short one.
    QString digits;
    while (digits.size() < SourceTextMirror::longLinePart * 2 + 500)
        digits += u"0123456789"_s;
    const QString text = digits + u'\n' + digits + u"\nshort\n"_s + digits;
    Fixture fixture(text);
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    ASSERT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    ASSERT_GT(editor.document()->blockCount(), 8);
    const qsizetype lineLength = digits.size() + 1;
    const qsizetype shortLength = 6;
    const qsizetype lastLine = 2 * lineLength + shortLength;
    // The viewport point of a column of a line given by its start in the text.
    const auto pointOf = [&](qsizetype lineStart, qsizetype column) {
        fixture.port().setSelectionRange({ lineStart + column, 0 });
        return pointAt(editor, editor.textCursor().position());
    };

    const struct {
        const char* name;
        qsizetype left;
        qsizetype right;
        bool upward;
    } cases[] = {
        { "within the first part", 20, 27, false },
        { "within a later part", 5'000, 5'006, false },
        { "across a part's end", SourceTextMirror::longLinePart - 4, SourceTextMirror::longLinePart + 3,
            false },
        { "dragged from the bottom right", 6'001, 6'010, true },
    };
    for (const auto& [name, left, right, upward] : cases) {
        SCOPED_TRACE(name);
        // Scrolled to the columns first, the short line in the view too.
        fixture.port().setSelectionRange({ lastLine + right, 0 });
        QApplication::processEvents();
        const QPoint topLeft = pointOf(0, left);
        const QPoint bottomRight = pointOf(lastLine, right);
        ASSERT_TRUE(editor.viewport()->rect().contains(topLeft));
        ASSERT_TRUE(editor.viewport()->rect().contains(bottomRight));
        if (upward)
            dragColumns(editor, bottomRight, topLeft);
        else
            dragColumns(editor, topLeft, bottomRight);
        // The short line is passed at its end, an empty range there.
        const qsizetype width = right - left;
        EXPECT_EQ(fixture.pane->columnBlock(),
            (std::vector<IndexRange> { { left, width }, { lineLength + left, width },
                { 2 * lineLength + 5, 0 }, { lastLine + left, width } }));
        // A copy carries the columns of each long row; the short line's empty piece is left out.
        QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
        const QString columns = digits.mid(left, width);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), columns + u'\n' + columns + u'\n' + columns);
    }
}

namespace {

// One line of JSON of some 600,000 characters, as most JSON comes, its closing bracket far along.
QString oneLineOfJson()
{
    QString line = u"["_s;
    while (line.size() < 600'000)
        line += u"{\"id\": 1, \"name\": \"w\u00F6rd\"}, "_s;
    return line + u"{}]"_s;
}

} // namespace

TEST(SourceEditorPane, WithoutWrappingALongLastLineIsLaidOutOnlyWhereItShows)
{
    // One line of JSON, as most JSON comes: the editor measures its scroll range from the last
    // paragraph up and finds the brackets' mates, and the last part and the closing bracket are
    // far along the row.
    const QString line = oneLineOfJson();
    Fixture fixture(line);
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    const auto laidOut = [&editor] {
        int count = 0;
        for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next())
            count += block.layout()->lineCount() > 0 ? 1 : 0;
        return count;
    };
    ASSERT_GT(editor.document()->blockCount(), 100);
    const QUuid file = fixture.controller.view().selectedDocumentID();
    // The caret at the opening bracket, whose mate is the last character.
    fixture.port().setSelectionRange({ 0, 0 });
    const auto shown = [&] {
        QApplication::processEvents();
        editor.viewport()->grab();
        return laidOut();
    };
    EXPECT_LT(shown(), 12);

    fixture.pane->resize(700, 320);
    EXPECT_LT(shown(), 12);
    fixture.controller.tabs().newDocument();
    fixture.controller.tabs().selectDocument(file);
    EXPECT_LT(shown(), 12);
    EXPECT_EQ(editor.verticalScrollBar()->maximum(), 0);

    // The end of the row still shows the end of the text.
    fixture.port().setSelectionRange({ line.size(), 0 });
    editor.horizontalScrollBar()->setValue(editor.horizontalScrollBar()->maximum());
    editor.viewport()->grab();
    EXPECT_NEAR(editor.cursorRect().x() + editor.document()->documentMargin(), editor.viewport()->width(), 3);
}

TEST(SourceEditorPane, WithoutWrappingGoingToTheEndOfALongRowTellsItsNewSizeOnce)
{
    // Each size change has the editor measure its scroll range over every paragraph: told once
    // per part laid out, the end of a 16 MiB line kept the window busy for more than 30 s.
    const QString line = oneLineOfJson();
    Fixture fixture(line);
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    QApplication::processEvents();
    editor.viewport()->grab();
    ASSERT_GT(editor.document()->blockCount(), 100);
    int told = 0;
    // Counted only while `told` lives: the pane's end may tell of a size too.
    const QObject counting;
    QObject::connect(editor.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
        &counting, [&told] { ++told; });
    fixture.port().setSelectionRange({ line.size(), 0 });
    editor.cursorRect();
    QApplication::processEvents();
    editor.viewport()->grab();
    EXPECT_LE(told, 3);
    // And the row is laid out to its end.
    EXPECT_GT(editor.document()->lastBlock().layout()->lineCount(), 0);
}

TEST(SourceEditorPane, AnIdleLineOfCombiningMarksIsShapedOnceAndNothingRunsOn)
{
    // One letter under thousands of marks is one cluster: shaping its part takes tens of
    // milliseconds, and the caret's blink paints it and asks where the caret is twice a second.
    const QString line = u"a"_s + QString(3 * SourceTextMirror::longLinePart, QChar(0x0301));
    Fixture fixture(line + u"\nb"_s);
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    ASSERT_GT(editor.document()->blockCount(), 3);
    editor.viewport()->grab();
    const QTextBlock first = editor.document()->firstBlock();
    ASSERT_EQ(editor.textCursor().block(), first);
    // The caret's paragraph keeps its glyphs from one paint to the next; the one it leaves
    // lets them go.
    EXPECT_TRUE(first.layout()->cacheEnabled());
    const QTextBlock last = editor.document()->lastBlock();
    fixture.port().setSelectionRange({ line.size() + 1, 0 });
    editor.viewport()->grab();
    EXPECT_FALSE(first.layout()->cacheEnabled());
    EXPECT_TRUE(last.layout()->cacheEnabled());

    // Settled, the editor paints nothing and no timer of the pane runs (the blink is off here).
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    fixture.port().setSelectionRange({ 0, 0 });
    QTest::qWait(700);
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    editor.viewport()->installEventFilter(&counter);
    QTest::qWait(1000);
    editor.viewport()->removeEventFilter(&counter);
    QApplication::setCursorFlashTime(flash);
    EXPECT_EQ(counter.paints, 0);
    for (const QTimer* timer : fixture.pane->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << timer->interval();
}

TEST(SourceEditorPane, WithoutWrappingAKeyOnALongRowMeasuresOnlyThePartsInView)
{
    // Paint, the highlighting, the bands and the ruler ask where the shown parts are at every key
    // and every blink of the caret: a line of 64 MiB has 16,000 parts, of which a few show. This
    // one has two rows (see LongLineLayout::rowLength) of some 300 parts.
    const QString half = oneLineOfJson();
    const QString line = half.first(half.size() - 1) + u", "_s + half.sliced(1);
    Fixture fixture(line);
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    const auto& rows = *qobject_cast<const LongLineLayout*>(editor.document()->documentLayout());
    // A new size from the rows' estimate would measure the parts again.
    awaitEstimate(editor);
    editor.viewport()->grab();
    ASSERT_GT(editor.document()->blockCount(), 250);
    const auto measuredBy = [&rows](const std::function<void()>& step) {
        const int before = rows.partsMeasured();
        step();
        return rows.partsMeasured() - before;
    };
    const auto key = [&editor](Qt::Key pressed) {
        QTest::keyClick(&editor, pressed);
        QApplication::processEvents();
        editor.viewport()->grab();
    };
    const auto shownParts = [&editor] {
        int count = 0;
        for (const auto& [first, last] : editor.shownParagraphs())
            count += last - first + 1;
        return count;
    };
    // The first key lays out the parts the current line's band reaches.
    key(Qt::Key_Right);
    EXPECT_LT(measuredBy([&] { key(Qt::Key_Right); }), 30);
    EXPECT_LT(measuredBy([&] { key(Qt::Key_Shift); }), 30);
    EXPECT_LT(measuredBy([&] { editor.visiblePositions(); }), 10);
    // The first part of each row.
    EXPECT_LE(shownParts(), 4);

    // Far right on the line's second row, the first row shows there too. (The editor's own
    // caret geometry still walks the parts before the caret.)
    key(Qt::Key_End);
    EXPECT_LT(measuredBy([&] { editor.viewport()->repaint(); }), 30);
    EXPECT_LT(measuredBy([&] { editor.visiblePositions(); }), 10);
    EXPECT_LE(shownParts(), 6);
}

TEST(SourceEditorPane, WithoutWrappingTheRowsOfAVeryLongTextAreEstimatedOverLaterTurns)
{
    // A row narrowed by line separators, then eight full rows: turning wrapping off estimates
    // the rows over later turns, and the sideways range takes the full rows once it is through.
    QString narrow;
    while (narrow.size() < LongLineLayout::rowLength)
        narrow += QString(999, u'a') + QChar(0x2028);
    Fixture fixture(narrow + QString(8 * LongLineLayout::rowLength, u'a'));
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    QScrollBar& sideways = *editor.horizontalScrollBar();
    const qreal advance = QFontMetricsF(editor.document()->defaultFont()).horizontalAdvance(u'a');
    const qreal margin = editor.document()->documentMargin();
    const auto rangeFor = [&](qsizetype characters) {
        return qRound(advance * static_cast<qreal>(characters) + 2 * margin) - editor.viewport()->width();
    };
    // A row ends with the last part that starts within it.
    const int least = rangeFor(LongLineLayout::rowLength - SourceTextMirror::longLinePart);
    // A turn at a time, for as long as a slow build needs.
    const QDeadlineTimer deadline(60'000);
    while (sideways.maximum() < least && !deadline.hasExpired()) {
        editor.viewport()->grab();
        QApplication::processEvents();
    }
    EXPECT_GE(sideways.maximum(), least);
    EXPECT_LE(sideways.maximum(), rangeFor(LongLineLayout::rowLength));
}

TEST(SourceEditorPane, WithoutWrappingEndOnALineOfManyRowsLaysOutOnlyWhatShowsAndKeepsTheCaretInView)
{
    // Ten rows (see LongLineLayout::rowLength), more than the view holds: the parts before the
    // caret take their places from their widths, and the blink and the bands that walk to the
    // caret lay none of them out. Letters that shape together are laid out, and still end where
    // shaping puts them.
    const struct {
        QString words;
        bool byWidths;
    } cases[] = {
        { u"abcdefghij"_s, true },
        // Controls too, as bytes read as text bring them.
        { u"h\u00e9llo \u043c\u0438\u0440 \u6f22\u5b57 \u2500\u2502 \u0000\u001b\u007f\u0085 "_s, true },
        { u"\u0928\u092e\u0938\u094d\u0924\u0947 "_s, true },
    };
    for (const auto& [words, byWidths] : cases) {
        SCOPED_TRACE(words.toStdString());
        QString line;
        // The last row nearly full (rows count the parts' breaks too).
        while (line.size() < 10 * LongLineLayout::rowLength - 8192)
            line += words;
        Fixture fixture(line);
        SourceTextEdit& editor = shownWithoutWrapping(fixture);
        fixture.pane->resize(500, 160);
        // The text reaches the editor from a worker, a piece at a time: as long as a slow build
        // needs.
        const QDeadlineTimer deadline(60'000);
        while ((editor.document()->characterCount() < line.size() || fixture.pane->isFilling())
            && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_GE(editor.document()->characterCount(), line.size());
        editor.viewport()->grab();
        const auto laidOut = [&editor] {
            int count = 0;
            for (QTextBlock block = editor.document()->firstBlock(); block.isValid(); block = block.next())
                count += block.layout()->lineCount() > 0 ? 1 : 0;
            return count;
        };
        const auto settled = [&editor] {
            QTest::qWait(700);
            editor.viewport()->grab();
        };
        QTest::keyClick(&editor, Qt::Key_End);
        settled();
        if (byWidths) {
            EXPECT_LT(laidOut(), 80) << editor.document()->blockCount();
        }
        const QRect caret = editor.cursorRect();
        EXPECT_TRUE(editor.viewport()->rect().contains(caret.center())) << caret.x() << ", " << caret.y();
        // Where the last row puts its end: where the font's shaping of its parts does.
        const QFontMetricsF metrics(editor.document()->defaultFont());
        qreal width = 0;
        qsizetype column = 0;
        for (QTextBlock block = editor.document()->lastBlock(); block.isValid(); block = block.previous()) {
            width += metrics.horizontalAdvance(block.text());
            column += block.length() - 1;
            if (LongLineLayout::startsOwnRow(block, 0))
                break;
        }
        ASSERT_GT(column, LongLineLayout::rowLength / 2);
        EXPECT_NEAR(caret.x() + editor.horizontalScrollBar()->value(),
            editor.document()->documentMargin() + width, 2);

        fixture.type(u"XYZ"_s);
        settled();
        EXPECT_TRUE(fixture.text().endsWith(words + u"XYZ"_s));
        EXPECT_TRUE(editor.viewport()->rect().contains(editor.cursorRect().center()));

        // Asked from outside the editor's events (as above, or at the end of a transform or a
        // search), the caret is found without laying out the parts between it and the view's
        // top, also from the line's start rows above.
        if (!byWidths)
            continue;
        EXPECT_LT(laidOut(), 80);
        editor.verticalScrollBar()->setValue(0);
        editor.horizontalScrollBar()->setValue(0);
        settled();
        const int before = laidOut();
        editor.ensureCursorVisible();
        settled();
        EXPECT_LT(laidOut() - before, 80);
        EXPECT_TRUE(editor.viewport()->rect().contains(editor.cursorRect().center()));
    }
}

TEST(SourceEditorPane, WithoutWrappingRowsOfLettersThatShapeAreMeasuredOverTurnsToTheirFullWidth)
{
    // Shaping a row of such letters takes a good part of a second: each turn measures some
    // parts and the next goes on from there, until the range fits the widest row.
    const QString word = u"\u0928\u092e\u0938\u094d\u0924\u0947 "_s;
    QString line;
    while (line.size() < 2 * LongLineLayout::rowLength - 8192)
        line += word;
    line += u"\n"_s + QString(1000, u'a');
    Fixture fixture(line);
    SourceTextEdit& editor = shownWithoutWrapping(fixture);
    const QDeadlineTimer filled(60'000);
    while ((editor.document()->characterCount() < line.size() || fixture.pane->isFilling())
        && !filled.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_GE(editor.document()->characterCount(), line.size());

    const QFontMetricsF metrics(editor.document()->defaultFont());
    qreal widest = 0;
    qreal row = 0;
    // The long line's parts, the short line after them left out.
    const QTextBlock last = editor.document()->lastBlock();
    for (QTextBlock block = editor.document()->firstBlock(); block != last; block = block.next()) {
        if (LongLineLayout::startsOwnRow(block, 0))
            row = 0;
        row += metrics.horizontalAdvance(block.text());
        widest = std::max(widest, row);
    }
    const int range = qRound(widest + 2 * editor.document()->documentMargin()) - editor.viewport()->width();
    QScrollBar& sideways = *editor.horizontalScrollBar();
    const QDeadlineTimer deadline(60'000);
    while (sideways.maximum() < range - 3 && !deadline.hasExpired()) {
        editor.viewport()->grab();
        QApplication::processEvents();
    }
    EXPECT_NEAR(sideways.maximum(), range, 3);
    // Shaping gives these letters far more room than their advances one by one would.
    qreal alone = 0;
    for (const QChar letter : word)
        alone += metrics.horizontalAdvance(letter);
    EXPECT_GT(metrics.horizontalAdvance(word), 1.2 * alone);
}

TEST(SourceEditorPane, WithoutWrappingALineOfManyRowsGoesInARowAtATime)
{
    // Not all at once (a 50 MB line took a third of a second), and never half a row.
    Fixture fixture(u"short"_s);
    shownWithoutWrapping(fixture);
    fixture.pane->setFillParts(64, 64);
    const QString line = QString(u"word "_s).repeated(3 * LongLineLayout::rowLength / 5 + 99) + u"\nend"_s;
    fixture.controller.setEditorText(line);
    ASSERT_TRUE(fixture.pane->isFilling());
    const QString shown = fixture.pane->session().mirror().displayText();
    const QTextDocument& document = *fixture.editor().document();
    int pieces = 0;
    const QDeadlineTimer deadline(60'000);
    for (qsizetype held = -1; fixture.pane->isFilling() && !deadline.hasExpired();
         QApplication::processEvents()) {
        const qsizetype now = document.characterCount() - 1;
        if (now == held)
            continue;
        held = now;
        ++pieces;
        // The next paragraph starts a row of its own: a row's length past the line's start.
        ASSERT_EQ(shown.at(now), u'\n');
        EXPECT_GT((now + 1) / LongLineLayout::rowLength,
            document.lastBlock().position() / LongLineLayout::rowLength)
            << now;
    }
    ASSERT_FALSE(fixture.pane->isFilling());
    // Each of the three full rows shown on a turn of its own; the short last row and the line
    // after it end the fill.
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(documentText(fixture.editor()), shown);
    EXPECT_EQ(fixture.text(), line);
}
