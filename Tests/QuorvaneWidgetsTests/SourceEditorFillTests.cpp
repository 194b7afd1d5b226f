// A long text that goes into the editor piece by piece.
#include "SourceEditorPaneFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace SourceEditorPaneTesting;

TEST(SourceEditorPane, ALongTextGoesInPieceByPieceAndIsNotEditedSavedOrHandedBackBeforeItIsAllIn)
{
    Fixture fixture(u"short"_s);
    fixture.pane->setFillParts(64, 64);
    const QTemporaryDir folder;
    const QString saved = folder.filePath(u"saved.txt"_s);
    fixture.prompter.saveLocation = QUrl::fromLocalFile(saved);
    const QString text = textOfEveryBreak(60);
    fixture.controller.setEditorText(text);
    const QString shown = fixture.pane->session().mirror().displayText();

    ASSERT_TRUE(fixture.pane->isFilling());
    EXPECT_LT(documentText(fixture.editor()).size(), shown.size());
    EXPECT_TRUE(shown.startsWith(documentText(fixture.editor())));
    // Keys and saves change nothing, and nothing is handed back.
    fixture.port().setSelectionRange({ 3, 0 });
    fixture.type(u"X"_s);
    QTest::keyClick(&fixture.editor(), Qt::Key_Backspace);
    EXPECT_EQ(fixture.text(), text);
    EXPECT_FALSE(fixture.controller.canWriteOrHandBack());
    fixture.controller.files().save();
    fixture.controller.copy();
    fixture.controller.pasteBack();
    EXPECT_TRUE(fixture.prompter.prompts.empty());
    EXPECT_FALSE(QFile::exists(saved));
    EXPECT_FALSE(fixture.controller.result().has_value());
    // A selection past what the document holds is made once the rest is in.
    const IndexRange nearEnd { text.size() - 13, 6 }; // "a\u00A0b\r\nc" of the last line
    fixture.port().setSelectionRange(nearEnd);

    ASSERT_TRUE(waitForFill(*fixture.pane));
    EXPECT_EQ(documentText(fixture.editor()), shown);
    EXPECT_EQ(fixture.text(), text);
    EXPECT_EQ(fixture.range(), nearEnd);
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"a\u00A0b\u2029c"_s);
    // The pieces were no edits; the first edit after them is, and saves the exact text.
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
    EXPECT_TRUE(fixture.controller.canWriteOrHandBack());
    fixture.port().setSelectionRange({ text.size() - 2, 0 });
    fixture.type(u"Z"_s);
    const QString edited = text.left(text.size() - 2) + u"Z"_s + text.right(2);
    EXPECT_EQ(fixture.text(), edited);
    fixture.controller.files().save();
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), edited.toUtf8());
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), text);
    fixture.controller.copy();
    EXPECT_EQ(fixture.controller.result(), QuorvaneResult { QuorvaneResult::Copy { text } });
}

TEST(SourceEditorPane, AnEditOrANewTextDuringTheFillTakesTheWholeText)
{
    Fixture fixture(u"short"_s);
    fixture.pane->setFillParts(64, 64);
    const QString first = textOfEveryBreak(40);
    fixture.controller.setEditorText(first);
    ASSERT_TRUE(fixture.pane->isFilling());
    // A new text replaces the one going in.
    const QString second = u"new\r\n"_s + textOfEveryBreak(50);
    fixture.controller.setEditorText(second);
    ASSERT_TRUE(fixture.pane->isFilling());
    EXPECT_TRUE(second.startsWith(u"new\r\n"_s) && documentText(fixture.editor()).startsWith(u"new\n"_s));
    // An edit the window asks for waits for the rest, then is one undoable edit of the whole text.
    fixture.port().replaceCharacters({ second.size() - 1, 1 }, u"!"_s, std::nullopt);
    EXPECT_FALSE(fixture.pane->isFilling());
    const QString replaced = second.left(second.size() - 1) + u"!"_s;
    EXPECT_EQ(fixture.text(), replaced);
    EXPECT_EQ(documentText(fixture.editor()), fixture.pane->session().mirror().displayText());
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), second);
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());

    // A tab switch stops a fill; back in the tab, its text goes in afresh, and whole.
    fixture.controller.setEditorText(first);
    ASSERT_TRUE(fixture.pane->isFilling());
    fixture.controller.tabs().newDocument();
    EXPECT_FALSE(fixture.pane->isFilling());
    EXPECT_TRUE(fixture.controller.canWriteOrHandBack());
    fixture.controller.tabs().selectPreviousDocument();
    ASSERT_TRUE(waitForFill(*fixture.pane));
    EXPECT_EQ(fixture.text(), first);
    EXPECT_EQ(documentText(fixture.editor()), fixture.pane->session().mirror().displayText());
}

TEST(SourceEditorPane, ManyShortLinesGoInPieceByPieceAfterTheirFirstLines)
{
    // Far fewer units than a first part, but the window lays out for its width every paragraph
    // the document holds when it first shows, and each keeps a text layout.
    Fixture fixture(u"short"_s);
    const QString many(20'000, u'\n');
    fixture.controller.setEditorText(many);
    ASSERT_TRUE(fixture.pane->isFilling());
    EXPECT_EQ(fixture.editor().document()->blockCount(), SourceEditorPane::firstFillLines);
    fixture.pane->resize(400, 300);
    fixture.pane->show();
    ASSERT_TRUE(waitForFill(*fixture.pane));
    EXPECT_EQ(documentText(fixture.editor()), many);
    EXPECT_EQ(fixture.text(), many);

    // A few thousand go in at once.
    const QString few(2 * SourceEditorPane::firstFillLines - 2, u'\n');
    fixture.controller.setEditorText(few);
    EXPECT_FALSE(fixture.pane->isFilling());
    EXPECT_EQ(documentText(fixture.editor()), few);
}
