/*
 * Checks the row under the source editor: the cursor label, the badge for a selection or a text
 * still being placed, and the markup toolbar of the current mode. Each test shows a real window in
 * a given mode, changes the selection, mode or text, and reads the row's widgets back. Badge
 * updates that follow the placing of a long text arrive through the event loop, so those are
 * waited for; the others are read directly.
 */
#include "Quorvane/Panes/SourceStatusRow.h"

#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/DocumentWindow.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "WidgetTestServices.h"

#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

// Gives an empty string for a count of zero or less. The tests' 13-character line repeated 300
// times makes 3,900 characters.
QString repeated(const QString& text, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

// Lives in the unnamed namespace, so it does not clash with a Fixture of another test source. The
// mode is set before the window is shown, so the row first appears with that mode's toolbar.
struct Fixture : QuorvaneWidgetTesting::WindowServices {
    Fixture(QString text, AppMode mode)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text), OutputBehavior::pasteBack), bus,
            settings, sessionStore, prompter, launcher)
        , window(controller)
    {
        controller.setMode(mode);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QPlainTextEdit& editor() { return *window.sourcePane()->editor(); }
    void select(int from, int to)
    {
        QTextCursor cursor = editor().textCursor();
        // The first call moves anchor and caret together, the second only the caret. Equal
        // arguments therefore clear the selection, which tests use to empty the badge.
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor().setTextCursor(cursor);
    }
    QStringList visibleMarkupButtons()
    {
        QStringList titles;
        if (!window.statusRow()->markupToolbar()->isVisible())
            return titles;
        // Titles come in the order of the toolbar's children, and the expected strings below
        // depend on it. Buttons hidden for the mode are skipped.
        for (QToolButton* button : window.statusRow()->markupToolbar()->findChildren<QToolButton*>())
            if (button->isVisible())
                titles << button->text();
        return titles;
    }

    // Declared before the window that uses it, so that it is destroyed after it.
    DocumentWindowController controller;
    DocumentWindow window;
};

} // namespace

TEST(SourceStatusRow, LabelAndBadgeFollowTheSelection)
{
    Fixture fixture(u"ab\ncdefgh\nxyz"_s, AppMode::plain);
    QLabel* badge = fixture.window.statusRow()->badge();
    fixture.select(5, 8);
    EXPECT_EQ(fixture.window.statusRow()->cursorLabel()->text(), u"Ln 2, Col 3  ·  Sel 3"_s);
    EXPECT_EQ(badge->text(), u"Selection: 3 chars — Apply Transform acts on selection only"_s);
    fixture.select(1, 1);
    EXPECT_EQ(fixture.window.statusRow()->cursorLabel()->text(), u"Ln 1, Col 2"_s);
    EXPECT_EQ(badge->text(), u""_s);
}

TEST(SourceStatusRow, BadgeSaysALongTextIsStillGoingIn)
{
    Fixture fixture(u"short"_s, AppMode::plain);
    QLabel* badge = fixture.window.statusRow()->badge();
    // Set before the text arrives: such small parts keep 3,900 characters filling long enough for
    // the checks that follow.
    fixture.window.sourcePane()->setFillParts(64, 64);
    fixture.controller.setEditorText(repeated(u"line of text\n"_s, 300));
    ASSERT_TRUE(fixture.window.sourcePane()->isFilling());
    // Even over a selection, whose transform would wait too.
    fixture.select(0, 3);
    // No file is read: the text is being placed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->text() == u"Placing text…"_s; }, 30'000));
    // A key that would change the text meanwhile beeps, and changes nothing.
    int beeps = 0;
    QObject::connect(&fixture.controller, &DocumentWindowController::beepRequested, [&] { ++beeps; });
    const QString before = fixture.controller.view().activeDocument().editor();
    QTest::keyClick(fixture.window.sourcePane()->editor(), Qt::Key_X);
    // The pane must still be filling after the key; otherwise the beep and the unchanged text
    // would prove nothing about typing during a fill.
    ASSERT_TRUE(fixture.window.sourcePane()->isFilling());
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.window.sourcePane()->isFilling(); }, 60'000));
    // With the selection of three characters left in place, the badge would go on to describe it
    // instead of emptying.
    fixture.select(0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->text().isEmpty(); }, 30'000));
}

TEST(SourceStatusRow, BadgeShowsWholeBesideAFullRowAtEveryWidth)
{
    // Markdown fills the row with its toolbar: the badge must still be seen, and whole.
    Fixture fixture(repeated(u"line of text\n"_s, 300), AppMode::markdown);
    QLabel* badge = fixture.window.statusRow()->badge();
    for (const int width : { fixture.window.minimumWidth(), 820, 1400 }) {
        fixture.window.resize(width, 620);
        fixture.select(0, 0);
        // Applies the layout now, so the height read next belongs to this width and to an empty
        // badge, the baseline for the comparison at the end.
        fixture.window.layout()->activate();
        const int empty = fixture.window.statusRow()->height();
        fixture.select(0, 3000);
        fixture.window.layout()->activate();
        ASSERT_TRUE(badge->isVisible()) << width;
        EXPECT_EQ(badge->text(), u"Selection: 3000 chars — Apply Transform acts on selection only"_s);
        // At least as wide as its text in its own font, so no part of the message is cut off.
        EXPECT_GE(badge->width(), badge->fontMetrics().horizontalAdvance(badge->text())) << width;
        // geometry() is in the coordinates of the badge's parent and rect() in the row's own, so
        // the comparison holds for a badge placed directly in the row.
        EXPECT_TRUE(fixture.window.statusRow()->rect().contains(badge->geometry()))
            << width << ": badge at " << badge->x() << "," << badge->y() << " " << badge->width() << "x"
            << badge->height() << " in a row " << fixture.window.statusRow()->width() << "x"
            << fixture.window.statusRow()->height();
        // Selecting never moves the editor: the row keeps its height.
        EXPECT_EQ(fixture.window.statusRow()->height(), empty) << width;
    }
}

TEST(SourceStatusRow, ToolbarShowsTheModesButtons)
{
    Fixture fixture(u"x"_s, AppMode::markdown);
    EXPECT_EQ(fixture.visibleMarkupButtons().join(u' '), u"B I Link H1 H2 H3 • 1. Image Color"_s);
    fixture.controller.setMode(AppMode::html);
    EXPECT_EQ(fixture.visibleMarkupButtons().join(u' '), u"B I Link H1 H2 H3 • 1. Image Color"_s);
    fixture.controller.setMode(AppMode::mermaid);
    EXPECT_EQ(fixture.visibleMarkupButtons().join(u' '), u"Image Color"_s);
    fixture.controller.setMode(AppMode::svg);
    EXPECT_EQ(fixture.visibleMarkupButtons().join(u' '), u"Transform Color"_s);
    fixture.controller.setMode(AppMode::json);
    EXPECT_TRUE(fixture.visibleMarkupButtons().isEmpty());
    // findChildren() also returns hidden buttons, so the Bold button and its tooltip can be read
    // although JSON mode shows none.
    const auto buttons = fixture.window.statusRow()->markupToolbar()->findChildren<QToolButton*>();
    EXPECT_EQ(buttons.front()->toolTip(), u"Bold (Ctrl+B)"_s);
}

TEST(SourceStatusRow, FormattingShortcutsLiveOnlyInMarkdownAndHTML)
{
    Fixture fixture(u"say hi"_s, AppMode::markdown);
    fixture.editor().setFocus();
    fixture.select(4, 6);
    // Positions 4 to 6 are "hi"; bold puts two asterisks on each side, and the single undo below
    // must remove both pairs together.
    QTest::keyClick(&fixture.editor(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), u"say **hi**"_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.controller.view().activeDocument().editor(), u"say hi"_s);

    // Elsewhere Ctrl+K is the editor's: nothing formats it.
    fixture.controller.setMode(AppMode::plain);
    fixture.select(4, 6);
    QTest::keyClick(&fixture.editor(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(&fixture.editor(), Qt::Key_K, Qt::ControlModifier);
    // Looks for the markers instead of comparing the whole text, since in plain mode these keys
    // are left to the editor, which may edit the text in its own way.
    EXPECT_FALSE(fixture.controller.view().activeDocument().editor().contains(u"**"_s));
    EXPECT_FALSE(fixture.controller.view().activeDocument().editor().contains(u"](url)"_s));
}
