/*
 * Drives the find panel inside a real, active DocumentWindow with synthesized keys and clicks,
 * then compares what the panel shows with the editor and the controller's stored text. A query
 * typed in the panel becomes the controller's search options, and the matches come back as list
 * rows, a count and a selection in the editor. Replacements change the stored text and join the
 * editor's undo history, so Ctrl+Z and the footer button walk the same steps. Each test builds its
 * own Fixture and must open the panel before reading it. Short waits let the event loop deliver
 * what is queued.
 */
#include "Quorvane/Panes/SourceFindPanel.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Fakes/HeldRunner.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/ShortcutLayer.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "WidgetTestServices.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// The services in the base are constructed before the members, so the controller can be handed
// them in the initializer list.
struct Fixture : QuorvaneWidgetTesting::WindowServices {
    explicit Fixture(QString text)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text), OutputBehavior::pasteBack), bus,
            settings, sessionStore, prompter, launcher)
        , window(controller)
    {
        window.show();
        window.activateWindow();
        // Keys go to QApplication::focusWidget(), which is null while no window of the application
        // is active; so the constructor waits here before it sets the focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        window.sourcePane()->editor()->setFocus();
    }

    // Needs a panel that was opened once: until then findPanel() is null and there is nothing to
    // dereference.
    SourceFindPanel& panel() { return *window.findPanel(); }
    QPlainTextEdit& editor() { return *window.sourcePane()->editor(); }
    // The controller's text, not the widget's: it keeps CR LF, lone CR and U+2028 as they are,
    // while toPlainText() gives line feeds for the breaks between blocks.
    const QString& text() const { return controller.view().activeDocument().editor(); }
    void openWithKeys()
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTest::qWait(20);
    }

    QPushButton& replaceAllButton()
    {
        for (QPushButton* button : panel().findChildren<QPushButton*>()) {
            if (button->text() == u"Replace All"_s)
                return *button;
        }
        // Throwing ends the test with a readable message if the label changes, where a null button
        // would crash it.
        throw std::logic_error("no Replace All button");
    }
    QPushButton& footerUndo() { return *window.findChild<QPushButton*>(u"UndoButton"_s); }
    void pressInEditor(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        // The find field may still have the focus from a search, and Ctrl+Z there would undo the
        // query instead of the text.
        editor().setFocus();
        QTest::keyClick(&editor(), key, modifiers);
    }
    // Ctrl+Shift+Z until the editor has nothing left to redo.
    void redoAll()
    {
        // Asks the document rather than counting presses, so callers need not know into how many
        // steps the typing was merged.
        while (editor().document()->isRedoAvailable())
            pressInEditor(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }

    // Must stay above the window, which is built on it: members are constructed in this order and
    // destroyed in reverse, so the controller outlives its window.
    DocumentWindowController controller;
    DocumentWindow window;
};

} // namespace

TEST(SourceFindPanelWidget, ASearchInTheBackgroundSaysSoAndACappedListSaysWhatItLeftOut)
{
    Fixture fixture(u"ab ab ab ab ab"_s);
    // Holds the search until finishAll(), which makes the state in between observable. Runner and
    // limits are both set before the query is typed, so the search runs under them.
    QuorvaneFakes::HeldRunner runner(QuorvaneFakes::HeldRunner::Rounds::untilIdle);
    fixture.controller.probe().setBackgroundRunner(runner);
    SourceFind::Limits limits;
    limits.listed = 2;
    fixture.controller.find().setSearchLimits(limits, std::chrono::milliseconds(0));
    fixture.openWithKeys();
    QTest::keyClicks(fixture.panel().findField(), u"ab"_s);
    EXPECT_EQ(fixture.panel().emptyLabel()->text(), u"Searching\u2026"_s);
    // Nothing is found yet, and the plus says the count is not final.
    EXPECT_EQ(fixture.panel().countLabel()->text(), u"0+"_s);
    runner.finishAll();
    // Of the five matches of "ab" the list takes two, its limit, while the count still gives all
    // five and the note explains the difference.
    EXPECT_EQ(fixture.panel().model()->rowCount(), 2);
    EXPECT_EQ(fixture.panel().countLabel()->text(), u"5"_s);
    EXPECT_EQ(fixture.panel().noteLabel()->text(), u"The first 2 matches are listed."_s);
    EXPECT_TRUE(fixture.panel().noteLabel()->isVisible());
}

TEST(SourceFindPanelWidget, ControlFOpensThePanelOverTheWindowAndTypingFillsTheList)
{
    Fixture fixture(u"alpha beta\nalpha\n"_s);
    // A window nobody searched in has no panel; the first Ctrl+F builds it, shown and focused.
    EXPECT_EQ(fixture.window.findPanel(), nullptr);
    fixture.openWithKeys();
    ASSERT_NE(fixture.window.findPanel(), nullptr);
    ASSERT_TRUE(fixture.panel().isVisible());
    EXPECT_TRUE(fixture.panel().findField()->hasFocus());
    EXPECT_EQ(fixture.panel().emptyLabel()->text(), u"Enter a search term."_s);
    // The top trailing corner below the header and the tabs, 14 after the edge, on the window's
    // own background so the text under it does not show through.
    const QWidget* header = fixture.window.findChild<QWidget*>(u"modeGroup"_s)->parentWidget();
    EXPECT_GT(fixture.panel().geometry().top(), header->geometry().bottom());
    EXPECT_LE(fixture.panel().geometry().top(), header->geometry().bottom() + 20);
    // QRect::right() is left + width - 1, hence the extra 1. In a window 1000 wide, a panel 420
    // wide starting at 566 has its right() at 985, and 1000 - 985 - 1 = 14.
    EXPECT_EQ(fixture.window.width() - fixture.panel().geometry().right() - 1, 14);
    EXPECT_EQ(fixture.panel().width(), 420);
    const QColor under = fixture.panel().palette().color(QPalette::Window);
    const QImage shown = fixture.panel().grab().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() - 4), under);

    QTest::keyClicks(fixture.panel().findField(), u"alpha"_s);
    EXPECT_EQ(fixture.panel().countLabel()->text(), u"2"_s);
    EXPECT_EQ(fixture.panel().model()->rowCount(), 2);
    // Row 1 is the second match. Line numbers count from 1, and one line break stands before that
    // "alpha", so its line is 2.
    EXPECT_EQ(fixture.panel().model()->index(1).data(SourceFindResultsModel::lineRole).toString(), u"2"_s);
    // Typing a query only lists matches; the editor's selection stays put until Return or a step
    // moves it.
    EXPECT_FALSE(fixture.editor().textCursor().hasSelection());

    // Return selects the first match in the editor and keeps the window's result untouched.
    QSignalSpy finished(&fixture.controller, &DocumentWindowController::finished);
    QTest::keyClick(fixture.panel().findField(), Qt::Key_Return);
    EXPECT_EQ(finished.size(), 0);
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"alpha"_s);
    EXPECT_EQ(fixture.controller.view().currentSourceFindIndex, 0);

    // Ctrl+G steps on from the editor, wrapping.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    // Indices count from 0 and there are two matches, so the steps go 0, 1 and back to 0.
    EXPECT_EQ(fixture.controller.view().currentSourceFindIndex, 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(fixture.controller.view().currentSourceFindIndex, 0);

    fixture.panel().findField()->setFocus();
    // Whether these keys extend the earlier query or replace it, the text holds no "zz".
    QTest::keyClicks(fixture.panel().findField(), u"zz"_s);
    EXPECT_EQ(fixture.panel().emptyLabel()->text(), u"No matches."_s);
    EXPECT_TRUE(fixture.panel().emptyLabel()->isVisible());
    QTest::keyClick(fixture.panel().findField(), Qt::Key_Escape);
    // Escape hides the panel without destroying it, so panel() may still be read, and gives the
    // focus back to the editor.
    EXPECT_FALSE(fixture.panel().isVisible());
    EXPECT_TRUE(fixture.editor().hasFocus());
    EXPECT_EQ(fixture.text(), u"alpha beta\nalpha\n"_s);

    // With a second tab the tab row appears: the panel moves below it.
    fixture.controller.tabs().newDocument();
    fixture.controller.tabs().selectDocument(fixture.controller.view().documents()[0].id());
    fixture.openWithKeys();
    const QTabBar* tabs = fixture.window.findChild<QTabBar*>();
    ASSERT_TRUE(tabs && tabs->isVisible() && fixture.panel().isVisible());
    EXPECT_GT(fixture.panel().geometry().top(), tabs->geometry().bottom());
}

TEST(SourceFindPanelWidget, EditingKeysStayWithTheFindFieldAndTheLayerActsInTheEditor)
{
    Fixture fixture(u"document"_s);
    int layerPastes = 0;
    // The bound handler only counts. A Ctrl+V that reaches the layer therefore shows in the
    // counter and pastes nothing.
    fixture.window.shortcutLayer().bind(ShortcutRowId::pasteFromClipboard, [&layerPastes] { ++layerPastes; });
    QApplication::clipboard()->setText(u"pasted"_s);
    fixture.openWithKeys();
    ASSERT_TRUE(fixture.panel().findField()->hasFocus());
    QTest::keyClick(fixture.panel().findField(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fixture.panel().findField()->text(), u"pasted"_s);
    EXPECT_EQ(fixture.controller.view().sourceFindOptions.query, u"pasted"_s);
    QTest::keyClick(fixture.panel().findField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(fixture.panel().findField(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(fixture.panel().findField()->text().isEmpty());
    // Undo here is the find field's own: it brings back the cut query, and the document's text is
    // checked below to be untouched.
    QTest::keyClick(fixture.panel().findField(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fixture.panel().findField()->text(), u"pasted"_s);
    EXPECT_EQ(layerPastes, 0);
    EXPECT_EQ(fixture.text(), u"document"_s);

    // In the source editor the same key is the layer's.
    fixture.editor().setFocus();
    QTest::keyClick(&fixture.editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(layerPastes, 1);
    // Still unchanged after Ctrl+V in the editor: the layer took the key, so the editor's built-in
    // paste did not run as well.
    EXPECT_EQ(fixture.text(), u"document"_s);
}

TEST(SourceFindPanelWidget, ReplaceAllRewritesTheEditorAndTheListFollowsEdits)
{
    Fixture fixture(u"a=b\nc=d\n"_s);
    fixture.openWithKeys();
    // Set before the pattern is typed, so that it is read as an expression. For "a=b" the groups
    // are a and b, and "$2=$1" writes "b=a".
    fixture.controller.find().setSourceFindRegex(true);
    QTest::keyClicks(fixture.panel().findField(), u"(\\w+)=(\\w+)"_s);
    QTest::keyClicks(fixture.panel().replaceField(), u"$2=$1"_s);
    EXPECT_EQ(fixture.panel().model()->rowCount(), 2);
    fixture.controller.find().replaceAllSourceMatches();
    QTest::qWait(20);
    EXPECT_EQ(fixture.editor().toPlainText(), u"b=a\nd=c\n"_s);
    // After the replacement the first replaced match is the one selected.
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"b=a"_s);
    // Typing in the editor refreshes the list.
    QTextCursor cursor = fixture.editor().textCursor();
    // Moving to the end also drops that selection; typing over it would replace "b=a" and leave
    // two matches instead of three.
    cursor.movePosition(QTextCursor::End);
    fixture.editor().setTextCursor(cursor);
    QTest::keyClicks(&fixture.editor(), u"e=f"_s);
    EXPECT_EQ(fixture.panel().model()->rowCount(), 3);
    EXPECT_EQ(fixture.panel().countLabel()->text(), u"3"_s);
}

TEST(SourceFindPanelWidget, ReplaceAllIsOneStepThatCtrlZAndTheFooterUndoTakeBackExactly)
{
    // Four kinds of break, so a replacement or undo that normalized line ends would fail the exact
    // comparisons below.
    const QString original = u"line 1\r\nline 2\rline 3\u2028line 4\n"_s;
    Fixture fixture(original);
    // Typed before the Replace All, and still there to undo after it.
    QTextCursor cursor = fixture.editor().textCursor();
    cursor.movePosition(QTextCursor::End);
    fixture.editor().setTextCursor(cursor);
    QTest::keyClicks(&fixture.editor(), u"line 5"_s);
    const QString typed = original + u"line 5"_s;
    ASSERT_EQ(fixture.text(), typed);
    fixture.openWithKeys();
    fixture.controller.find().setSourceFindRegex(true);
    QTest::keyClicks(fixture.panel().findField(), u"line (\\d+)"_s);
    QTest::keyClicks(fixture.panel().replaceField(), u"L$1"_s);
    fixture.replaceAllButton().click();
    QTest::qWait(20);
    const QString replaced = u"L1\r\nL2\rL3\u2028L4\nL5"_s;
    EXPECT_EQ(fixture.text(), replaced);
    EXPECT_TRUE(fixture.controller.view().activeDocument().isDirty());

    // Ctrl+Z in the editor takes the whole Replace All back, breaks and all.
    fixture.pressInEditor(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fixture.text(), typed);
    // The footer's Undo goes on to the typing before it.
    while (fixture.text() != original && fixture.editor().document()->isUndoAvailable())
        fixture.footerUndo().click();
    // The loop above also stops when nothing is left to undo, so a text that never gets back to
    // the original fails here instead of looping on.
    EXPECT_EQ(fixture.text(), original);
    // Redo runs forward through the typing as well as the Replace All, which is why it ends at the
    // replaced text.
    fixture.redoAll();
    EXPECT_EQ(fixture.text(), replaced);

    // Redone, it is undone again by the footer alone.
    fixture.footerUndo().click();
    EXPECT_EQ(fixture.text(), typed);
}

TEST(SourceFindPanelWidget, ReplaceAllWithTheSourceHiddenIsUndoneOnceItShowsAgain)
{
    const QString original = u"# a\r\n\r\nb a\r"_s;
    Fixture fixture(original);
    fixture.controller.setMode(AppMode::markdown);
    fixture.controller.editing().toggleHideRaw();
    ASSERT_FALSE(fixture.window.sourcePane()->isVisible());
    // Panel, query and replacement all go through the controller here, because the editor that
    // would take the keys is hidden.
    fixture.controller.find().openSourceFindPanel();
    fixture.controller.find().setSourceFindQuery(u"a"_s);
    fixture.controller.find().setSourceFindReplacement(u"z\r\nz"_s);
    fixture.controller.find().replaceAllSourceMatches();
    QTest::qWait(20);
    // Both matches of "a" turn into "z\r\nz", so the replacement adds two line breaks, and the
    // text's own CR LF and final CR must stay among them.
    const QString replaced = u"# z\r\nz\r\n\r\nb z\r\nz\r"_s;
    // The stored text changes at once, without waiting for the source pane to be shown.
    EXPECT_EQ(fixture.text(), replaced);

    fixture.controller.editing().toggleHideRaw();
    ASSERT_TRUE(fixture.window.sourcePane()->isVisible());
    // A single click must undo both replacements, made while the pane was hidden, as one step.
    fixture.footerUndo().click();
    EXPECT_EQ(fixture.text(), original);
    fixture.redoAll();
    EXPECT_EQ(fixture.text(), replaced);
}
