/*
 * Drives a live source pane through its port, its keys and the clipboard, then checks what reaches
 * the window controller. Each test builds its own Fixture and reads the same edit from several
 * sides: the exact text from the controller, the selection from the bridge, the recorded entries
 * from the pane and the undo steps from the Qt document. Ranges are a location and a length in the
 * exact text, where a CRLF pair counts as two, while the Qt document holds one separator for it.
 * Most mistakes these tests catch lie in the mapping between those two counts. The clipboard and
 * the active window belong to the whole process, so tests that use them set them first.
 */
#include "SourceEditorPaneFixture.h"

#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Editor/Snippets.h"
#include "Quorvane/Core/Window/SourceCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>

#include <functional>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace SourceEditorPaneTesting;

// With no selection the new text takes the place of everything and stays selected: "A\r\nB" is
// four units long, hence { 0, 4 }. With only "B" selected, the text before it stays and "xyz" ends
// up selected at { 3, 3 }.
TEST(SourceEditorPane, ReplaceSelectionTakesTheWholeTextWhenNothingIsSelected)
{
    Fixture fixture(u"one\r\ntwo"_s);
    fixture.port().replaceSelection(u"A\r\nB"_s);
    EXPECT_EQ(fixture.text(), u"A\r\nB"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 0, 4 }));

    fixture.port().setSelectionRange({ 3, 1 });
    fixture.port().replaceSelection(u"xyz"_s);
    EXPECT_EQ(fixture.text(), u"A\r\nxyz"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 3, 3 }));
    // The Qt cursor is asked as well, because its positions count the CRLF as one and could be
    // wrong while the bridge's range is right.
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"xyz"_s);
}

// The offset counts from the start of the inserted text and is held between 0 and its length. The
// insert lands at 3 and is three units long, so -3 gives 3, 1 gives 4, and 99 gives 6, the same as
// no offset at all.
TEST(SourceEditorPane, InsertAtSelectionClampsTheCaretOffset)
{
    struct Case {
        std::optional<qsizetype> offset;
        qsizetype caret;
    };
    const Case cases[] = { { std::nullopt, 6 }, { -3, 3 }, { 99, 6 }, { 1, 4 } };
    for (const Case& c : cases) {
        // -100 stands for "no offset" in a failure message; none of the cases uses it as a real
        // offset.
        SCOPED_TRACE(c.offset.value_or(-100));
        Fixture fixture(u"a\r\nXb"_s);
        fixture.port().setSelectionRange({ 2, 2 }); // the LF of the pair is not selectable alone
        // The asked range starts at the LF, index 2, and ends after the X, index 4. Its start
        // moves back to the CR, so the end stays at 4 and the length grows from 2 to 3.
        EXPECT_EQ(fixture.range(), (IndexRange { 1, 3 }));
        fixture.port().setSelectionRange({ 3, 1 });
        fixture.port().insertAtSelection(u"[$]"_s, c.offset);
        EXPECT_EQ(fixture.text(), u"a\r\n[$]b"_s);
        EXPECT_EQ(fixture.range(), (IndexRange { c.caret, 0 }));
    }
}

// Positions outside the text are pulled in rather than refused. The text is 12 units long, with
// CRLF taking two of them and U+2029 counting as a line break like the others.
TEST(SourceEditorPane, SetSelectionRangeAndGoToLineClampToTheText)
{
    Fixture fixture(u"ab\r\ncd\nef\u2029gh"_s);
    struct Case {
        IndexRange given;
        IndexRange expected;
    };
    // A negative location moves to 0 and keeps its length. A location past the end becomes an
    // empty range at 12, and a length that runs over is cut: from 8 only 4 units are left.
    const Case ranges[] = { { { -5, 2 }, { 0, 2 } }, { { 40, 3 }, { 12, 0 } }, { { 8, 40 }, { 8, 4 } } };
    for (const Case& c : ranges) {
        fixture.port().setSelectionRange(c.given);
        EXPECT_EQ(fixture.range(), c.expected);
    }
    struct Line {
        qsizetype line;
        qsizetype caret;
    };
    // Lines count from 1, and 0 is taken as the first. The text has four lines, starting at 0, 4,
    // 7 and 10; a higher number puts the caret at the end, 12, not at the start of the last line.
    const Line lines[] = { { 0, 0 }, { 1, 0 }, { 2, 4 }, { 3, 7 }, { 4, 10 }, { 5, 12 }, { 99, 12 } };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.line);
        fixture.port().goToLine(l.line);
        EXPECT_EQ(fixture.range(), (IndexRange { l.caret, 0 }));
    }
}

// The Qt document cannot tell one kind of break from another, so undo and redo have to bring the
// exact breaks back from elsewhere. Comparing the controller's text, not the editor's, is what
// shows a lost CR or a changed separator.
TEST(SourceEditorPane, TypingThenUndoKeepsMixedBreaks)
{
    const QString original = u"a\r\nb\rc\u2028d\u00A0e\u2029f\n"_s;
    Fixture fixture(original);
    fixture.port().setSelectionRange({ 3, 0 });
    fixture.type(u"XY"_s);
    // Return puts in a single LF, even though the break just before this line is a CRLF.
    QTest::keyClick(&fixture.editor(), Qt::Key_Return);
    fixture.type(u"Z"_s);
    const QString typed = u"a\r\nXY\nZb\rc\u2028d\u00A0e\u2029f\n"_s;
    EXPECT_EQ(fixture.text(), typed);
    // The loop runs until nothing is left to undo, because the number of steps that the typed keys
    // are merged into is not part of the test.
    while (fixture.editor().document()->isUndoAvailable())
        fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), original);
    while (fixture.editor().document()->isRedoAvailable())
        fixture.editor().redo();
    EXPECT_EQ(fixture.text(), typed);

    // Deleting a whole stretch with breaks and undoing brings each break back.
    fixture.editor().selectAll();
    QTest::keyClick(&fixture.editor(), Qt::Key_Delete);
    EXPECT_EQ(fixture.text(), QString());
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), typed);
}

// The search ignores case: "alp" finds "Alpha", and the later hits are "ALPHA" at 12, after the
// CRLF at 10 and 11, and "alpha" at 24.
TEST(SourceEditorPane, FindBarSearchesAsYouTypeWrapsAndCloses)
{
    Fixture fixture(u"Alpha beta\r\nALPHA gamma alpha"_s);
    EXPECT_FALSE(fixture.port().isFindBarVisible());
    fixture.port().openFindBar();
    EXPECT_TRUE(fixture.port().isFindBarVisible());

    QTest::keyClicks(fixture.pane->findField(), u"alp"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 0, 3 }));
    // A longer query is searched from the hit already shown, so the selection grows from three to
    // five units at 0 instead of jumping to the hit at 12.
    QTest::keyClicks(fixture.pane->findField(), u"ha"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 0, 5 }));
    fixture.port().findNext();
    EXPECT_EQ(fixture.range(), (IndexRange { 12, 5 }));
    fixture.port().findNext();
    EXPECT_EQ(fixture.range(), (IndexRange { 24, 5 }));
    fixture.port().findNext(); // wraps to the first hit
    EXPECT_EQ(fixture.range(), (IndexRange { 0, 5 }));

    QTest::keyClick(fixture.pane->findField(), Qt::Key_Escape);
    EXPECT_FALSE(fixture.port().isFindBarVisible());
    fixture.port().openFindBar();
    fixture.port().dismissFindBar();
    EXPECT_FALSE(fixture.port().isFindBarVisible());
    QGuiApplication::clipboard()->clear(); // an earlier test in this process may have left text
    EXPECT_FALSE(fixture.port().pasteFromClipboard());
}

// The controller outlives the pane here, so destroying the pane must unregister its editor. The
// port can still be called afterwards: commands change nothing, questions answer false and the
// selection is an empty range.
TEST(SourceEditorPane, AGonePaneLetsGoOfTheWindow)
{
    Fixture fixture(u"keep"_s);
    ASSERT_TRUE(fixture.bridge().hasEditor());
    fixture.pane.reset();
    EXPECT_FALSE(fixture.bridge().hasEditor());
    // The port is fetched after the pane has gone, so these calls go to whatever the bridge offers
    // when it has no editor.
    SourceEditorPort& port = fixture.port();
    port.replaceSelection(u"x"_s);
    port.insertAtSelection(u"x"_s, 0);
    port.replaceCharacters({ 0, 1 }, u"x"_s, std::nullopt);
    port.setSelectionRange({ 1, 1 });
    port.goToLine(2);
    port.focusEditor();
    port.requestUndo();
    port.openFindBar();
    port.findNext();
    port.dismissFindBar();
    port.showUndoHistory();
    port.indentSelection();
    port.outdentSelection();
    EXPECT_FALSE(port.pasteFromClipboard());
    EXPECT_FALSE(port.isFocused());
    EXPECT_FALSE(port.isFindBarVisible());
    EXPECT_EQ(fixture.text(), u"keep"_s);
    EXPECT_EQ(fixture.range(), (IndexRange {}));
}

// Lines the selection only touches are indented whole, after each kind of break. The selection
// from 1 to 8 covers parts of three lines: its start moves by 4 to 5 and its end by 12 to 20,
// which makes the length 15.
TEST(SourceEditorPane, IndentAndOutdentAreOneUndoableRecordedEdit)
{
    Fixture fixture(u"ab\r\ncd\ref"_s);
    fixture.port().setSelectionRange({ 1, 7 });
    fixture.port().indentSelection();
    EXPECT_EQ(fixture.text(), u"    ab\r\n    cd\r    ef"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 5, 15 }));
    ASSERT_EQ(fixture.history().size(), 1u);
    EXPECT_EQ(fixture.history()[0].kind, SourceEditHistory::EditKind::replace);
    // In a summary an LF is written as a backslash and an n, while a CR stays as the character
    // itself.
    EXPECT_EQ(fixture.history()[0].summary, u"Replaced with \"    ab\r\\n    cd\r    ef\""_s);

    fixture.port().outdentSelection();
    EXPECT_EQ(fixture.text(), u"ab\r\ncd\ref"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 1, 7 }));
    // Each command is one step: the first undo takes back the outdent, the second the indent, and
    // then the stack is empty. A step for each line would leave some over.
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"    ab\r\n    cd\r    ef"_s);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"ab\r\ncd\ref"_s);
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
}

// Keys typed close together share one entry, while a pause, a deletion or an insert through the
// port starts another. That makes four entries here: "abc", "d", the deleted "d" and the inserted
// text.
TEST(SourceEditorPane, HistoryRecordsTypingRunsAndEditsOfTheSlots)
{
    Fixture fixture(u"x\r\n"_s);
    fixture.port().setSelectionRange({ 1, 0 });
    fixture.type(u"abc"_s);
    // The pane's history clock reads this field, so moving it on by five seconds ends the typing
    // run without a real wait.
    fixture.now = fixture.now.addSecs(5);
    fixture.type(u"d"_s);
    QTest::keyClick(&fixture.editor(), Qt::Key_Backspace);
    fixture.port().insertAtSelection(u"\tpasted"_s, std::nullopt);
    ASSERT_EQ(fixture.history().size(), 4u);
    EXPECT_EQ(fixture.history()[0].summary, u"Typed \"abc\""_s);
    EXPECT_EQ(fixture.history()[0].beforeText, u"x\r\n"_s);
    EXPECT_EQ(fixture.history()[0].afterText, u"xabc\r\n"_s);
    EXPECT_EQ(fixture.history()[0].afterSelection, (IndexRange { 4, 0 }));
    EXPECT_EQ(fixture.history()[1].summary, u"Typed \"d\""_s);
    EXPECT_EQ(fixture.history()[2].summary, u"Deleted \"d\""_s);
    EXPECT_EQ(fixture.history()[3].summary, u"Inserted \"\\tpasted\""_s);
    EXPECT_EQ(fixture.history()[3].afterText, u"xabc\tpasted\r\n"_s);

    // The dialog lists the entries newest first.
    const auto dialog = SourceEditorPane::makeUndoHistoryDialog(fixture.pane->editHistory(), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"alertMessage"_s)->text(), u"Undo History"_s);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"alertInformation"_s)->text(),
        u"Choose an edit to roll back to. Quorvane will restore the document to the state before that edit."_s);
    const auto* entries = dialog->findChild<QComboBox*>(u"undoHistoryEntries"_s);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->count(), 4);
    // Only the end of the item is compared, so what precedes the summary in the list is left open.
    EXPECT_TRUE(entries->itemText(0).endsWith(u"  Inserted \"\\tpasted\""_s));
    // The last item is the oldest edit and carries 0, the number that rollback takes for that
    // edit.
    EXPECT_EQ(entries->itemData(3).toLongLong(), 0);
    QStringList buttons;
    for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
        buttons.append(button->text());
    EXPECT_TRUE(buttons.contains(u"Roll Back"_s) && buttons.contains(u"Cancel"_s));
}

// With no entries there is nothing to choose, so the dialog has neither a list nor a way to roll
// back, only a message and one OK button.
TEST(SourceEditorPane, EmptyHistoryDialogOnlyInforms)
{
    Fixture fixture(u"x"_s);
    const auto dialog = SourceEditorPane::makeUndoHistoryDialog(fixture.pane->editHistory(), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"alertInformation"_s)->text(),
        u"No Quorvane edit history is available yet for this editor."_s);
    EXPECT_EQ(dialog->findChild<QComboBox*>(), nullptr);
    ASSERT_EQ(dialog->findChild<QDialogButtonBox*>()->buttons().size(), 1);
    EXPECT_EQ(dialog->findChild<QDialogButtonBox*>()->buttons()[0]->text(), u"OK"_s);
}

// Rolling back changes the text to the state before the chosen edit, as a new undo step on top of
// the others. The entries after that edit stay, so the count is still 2.
TEST(SourceEditorPane, RollBackIsOneUndoableStepThatKeepsTheHistory)
{
    const QString original = u"one\r\ntwo\r"_s;
    Fixture fixture(original);
    fixture.port().setSelectionRange({ 3, 0 });
    fixture.type(u"!"_s);
    fixture.port().replaceCharacters({ 0, 3 }, u"ONE"_s, std::nullopt);
    const QString edited = u"ONE!\r\ntwo\r"_s;
    ASSERT_EQ(fixture.history().size(), 2u);

    // Choose the oldest entry, the last item of the list.
    int runs = 0;
    // The runner takes the place of showing the dialog, so the test does not block. It changes the
    // list as a user would, and its result decides whether the pane rolls back.
    fixture.pane->setDialogRunner([&runs](QDialog& dialog) {
        ++runs;
        auto* entries = dialog.findChild<QComboBox*>(u"undoHistoryEntries"_s);
        entries->setCurrentIndex(entries->count() - 1);
        return static_cast<int>(QDialog::Accepted);
    });
    fixture.port().showUndoHistory();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fixture.text(), original);
    // The selection from before the edit returns with the text: the caret stood at 3 when the "!"
    // was typed.
    EXPECT_EQ(fixture.range(), (IndexRange { 3, 0 }));
    EXPECT_EQ(fixture.history().size(), 2u);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), edited);
    fixture.editor().redo();

    // Rolling back to the state already shown registers nothing.
    const int steps = fixture.editor().document()->availableUndoSteps();
    fixture.pane->rollback(0);
    EXPECT_EQ(fixture.editor().document()->availableUndoSteps(), steps);

    // Cancelling the dialog changes nothing.
    fixture.pane->setDialogRunner([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    fixture.port().showUndoHistory();
    EXPECT_EQ(fixture.text(), original);
}

// The port counts as focused only while the editor itself has the focus, not its find field. Going
// to the next hit and closing the bar both hand the focus back to the editor.
TEST(SourceEditorPane, FocusFollowsTheEditorAndItsFindBar)
{
    Fixture fixture(u"find me, find"_s);
    fixture.pane->show();
    // Qt reports focus only inside the active window, so the pane has to be shown and made active
    // first.
    QApplication::setActiveWindow(fixture.pane.get());
    fixture.port().focusEditor();
    EXPECT_TRUE(fixture.port().isFocused());

    fixture.port().openFindBar();
    EXPECT_FALSE(fixture.port().isFocused());
    EXPECT_TRUE(fixture.pane->findField()->hasFocus());
    QTest::keyClicks(fixture.pane->findField(), u"find"_s);
    fixture.port().findNext();
    EXPECT_EQ(fixture.range(), (IndexRange { 9, 4 }));
    EXPECT_TRUE(fixture.port().isFocused());

    fixture.pane->findField()->setFocus();
    fixture.port().dismissFindBar();
    EXPECT_TRUE(fixture.port().isFocused());
}

// Text set through the controller is not the user's edit: it adds no entry and no undo step. The
// caret keeps its location, 8, but the selected length is dropped; in the shorter "hi" it is held
// to the end, 2.
TEST(SourceEditorPane, TextReplacedFromOutsideKeepsTheCaretAndIsNoEdit)
{
    Fixture fixture(u"hello world"_s);
    fixture.port().setSelectionRange({ 8, 2 });
    const std::size_t recorded = fixture.history().size();
    fixture.controller.setEditorText(u"HELLO\r\nWORLD!"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 8, 0 }));
    EXPECT_EQ(fixture.history().size(), recorded);
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
    fixture.controller.setEditorText(u"hi"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 2, 0 }));
}

// Commands that work on the whole text must not merge with the typing before them. Each case types
// "!", runs one command, then takes both back singly and redoes both. If they had merged, the
// first undo would already give the original.
TEST(SourceEditorPane, WholeTextCommandsAreOneStepUndoneAndRedoneExactlyAfterTheTypingBeforeThem)
{
    const QString original = u"b a\r\nc\rd\u2028"_s;
    const QString typed = u"!"_s + original;
    struct Case {
        const char* name;
        std::function<void(Fixture&, SourceCommands&)> run;
        QString result;
    };
    const Case cases[] = {
        { "Replace All",
            [](Fixture& fixture, SourceCommands&) {
                FindController& find = fixture.controller.find();
                find.openSourceFindPanel();
                find.setSourceFindQuery(u"a"_s);
                find.setSourceFindReplacement(u"A\r\n"_s);
                find.replaceAllSourceMatches();
            },
            u"!b A\r\n\r\nc\rd\u2028"_s },
        { "Apply Transform to the whole text",
            [](Fixture& fixture, SourceCommands&) {
                fixture.controller.transforms().setSelectedTransformId(u"text.uppercase"_s);
                fixture.controller.transforms().applyTransform();
            },
            u"!B A\r\nC\rD\u2028"_s },
        { "Bold",
            [](Fixture& fixture, SourceCommands& commands) {
                fixture.controller.setMode(AppMode::markdown);
                // The typed "!" has moved everything by one, so the "a" is at 3.
                fixture.port().setSelectionRange({ 3, 1 });
                commands.applyFormatting(SourceCommands::FormatAction::bold);
            },
            u"!b **a**\r\nc\rd\u2028"_s },
        { "Snippet",
            [](Fixture&, SourceCommands& commands) {
                // The "$|" in the snippet does not reach the text, and the rest goes in at the
                // caret after the "!".
                commands.insertSnippet({ QUuid(), u"break"_s, u"<br>$|"_s, std::nullopt });
            },
            u"!<br>b a\r\nc\rd\u2028"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(original);
        SourceCommands commands(fixture.controller);
        fixture.port().setSelectionRange({ 0, 0 });
        fixture.type(u"!"_s);
        ASSERT_EQ(fixture.text(), typed);
        c.run(fixture, commands);
        // Lets the event loop turn once, so the checks see the text after anything the command may
        // have posted.
        QTest::qWait(1);
        EXPECT_EQ(fixture.text(), c.result);
        fixture.port().requestUndo();
        EXPECT_EQ(fixture.text(), typed);
        fixture.port().requestUndo();
        EXPECT_EQ(fixture.text(), original);
        fixture.editor().redo();
        fixture.editor().redo();
        EXPECT_EQ(fixture.text(), c.result);
    }
}

// The clipboard text is seven units long, so the caret goes from 1 to 8. The editor shows each of
// its breaks as one LF, and only the controller's text tells them apart.
TEST(SourceEditorPane, PastedTextKeepsItsLineBreaksExactly)
{
    Fixture fixture(u"ab"_s);
    QGuiApplication::clipboard()->setText(u"x\r\ny\rz\u2029"_s);
    fixture.port().setSelectionRange({ 1, 0 });
    fixture.editor().paste();
    EXPECT_EQ(fixture.text(), u"ax\r\ny\rz\u2029b"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 8, 0 }));
    EXPECT_EQ(fixture.editor().toPlainText(), u"ax\ny\nz\nb"_s);
    EXPECT_EQ(fixture.history().back().summary, u"Inserted \"x\r\\ny\rz\u2029\""_s);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"ab"_s);
}

// The pane follows the settings of the window while it is open: font size, wrapping and the
// numbers beside the text are each changed through the controller and read back from the editor.
TEST(SourceEditorPane, ZoomWrapAndLineNumbersFollowTheWindow)
{
    Fixture fixture(u"one\r\ntwo\u2028three\rfour"_s);
    const qreal standard = QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSizeF();
    fixture.controller.editing().setZoom(2.0);
    EXPECT_DOUBLE_EQ(fixture.editor().font().pointSizeF(), standard * 2.0);
    fixture.bus.post(QuorvaneMenuAction::zoomChanged, u"big"_s); // no number: the stored zoom, here none
    EXPECT_DOUBLE_EQ(fixture.editor().font().pointSizeF(), standard);

    EXPECT_EQ(fixture.editor().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    fixture.controller.editing().toggleWordWrap();
    EXPECT_EQ(fixture.editor().lineWrapMode(), QPlainTextEdit::NoWrap);

    fixture.controller.editing().setZoom(1.0);
    // The labels come from the lines on view, so the pane needs a size and a layout before they
    // are asked for.
    fixture.pane->resize(400, 300);
    fixture.pane->show();
    QApplication::processEvents();
    EXPECT_FALSE(fixture.editor().lineNumbersShown());
    fixture.controller.editing().toggleLineNumbers();
    EXPECT_TRUE(fixture.editor().lineNumbersShown());
    std::vector<qsizetype> numbers;
    for (const SourceTextEdit::LineLabel& label : fixture.editor().visibleLineLabels())
        numbers.push_back(label.number);
    EXPECT_EQ(numbers, (std::vector<qsizetype> { 1, 2, 3, 4 }));

    // A line separator that arrives later is counted too.
    fixture.controller.setEditorText(u"a\u2028b\nc"_s);
    QApplication::processEvents();
    numbers.clear();
    for (const SourceTextEdit::LineLabel& label : fixture.editor().visibleLineLabels())
        numbers.push_back(label.number);
    EXPECT_EQ(numbers, (std::vector<qsizetype> { 1, 2, 3 }));

    // A wrapped line shows its number at each of its parts.
    fixture.controller.editing().toggleWordWrap();
    fixture.controller.setEditorText(QString(200, u'w') + u"\nend"_s);
    QApplication::processEvents();
    const auto labels = fixture.editor().visibleLineLabels();
    ASSERT_GT(labels.size(), 2u);
    EXPECT_EQ(labels.front().number, 1);
    EXPECT_EQ(labels[1].number, 1);
    EXPECT_EQ(labels.back().number, 2);

    struct Width {
        qsizetype largest;
        int width;
    };
    // The width depends on the number of digits, with a least width of 44: 1 and 999 share it,
    // four digits take 50 and five take 58.
    for (const Width w : { Width { 1, 44 }, Width { 999, 44 }, Width { 1000, 50 }, Width { 12000, 58 } })
        EXPECT_EQ(SourceTextEdit::rulerWidthFor(w.largest), w.width);
}
