// A long text that goes into the editor piece by piece.
#include "SourceEditorPaneFixture.h"

#include "Quorvane/Panes/LongLineLayout.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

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
    EXPECT_FALSE(fixture.controller.probe().result().has_value());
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
    EXPECT_EQ(fixture.controller.probe().result(), QuorvaneResult { QuorvaneResult::Copy { text } });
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

TEST(SourceEditorPane, AfterAFillOfManyLinesEveryParagraphIsReadOnLaterTurnsEvenWhenTakenAway)
{
    Fixture fixture(u"short"_s);
    const QString many(150'000, u'\n');
    fixture.controller.setEditorText(many);
    // The turn that ends the fill starts the reading; later turns read.
    const QDeadlineTimer filled(30'000);
    while (fixture.pane->isFilling() && !filled.hasExpired())
        QApplication::processEvents();
    QTextDocument& document = *fixture.editor().document();
    const auto& rows = *qobject_cast<const LongLineLayout*>(document.documentLayout());
    ASSERT_TRUE(rows.touchingParagraphs());
    // The paragraphs it would read next are taken away.
    QTextCursor cursor(&document);
    cursor.setPosition(10);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    const QDeadlineTimer deadline(10'000);
    while (rows.touchingParagraphs() && !deadline.hasExpired())
        QApplication::processEvents();
    EXPECT_FALSE(rows.touchingParagraphs());
    EXPECT_EQ(fixture.text(), QString(10, u'\n'));
}

TEST(SourceEditorPane, EachFillPieceIsAtMostTwiceTheOneBeforeAndStaysSmall)
{
    // A piece sized after a fast turn must not meet a slow one (page faults, a busy machine)
    // many times larger.
    Fixture fixture(u"short"_s);
    const QString line = u"<item id=\"1\"><name>alpha</name></item>\n"_s;
    const QString text = line.repeated(30'000);
    fixture.controller.setEditorText(text);
    ASSERT_TRUE(fixture.pane->isFilling());
    std::vector<qsizetype> pieces;
    QObject::connect(
        fixture.editor().document(), &QTextDocument::contentsChange, [&pieces](int, int, int added) {
            if (added > 1) // not the buffer's growth at the end
                pieces.push_back(added);
        });
    ASSERT_TRUE(waitForFill(*fixture.pane));
    ASSERT_GE(pieces.size(), 3U);
    qsizetype before = SourceEditorPane::fillFirstPiece / 2;
    for (const qsizetype piece : pieces) {
        EXPECT_LE(piece, 2 * before + line.size());
        EXPECT_LE(piece, SourceEditorPane::fillLargestPiece + line.size());
        before = piece;
    }
}

namespace {

void press(Fixture& fixture, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&fixture.editor(), key, modifiers);
}

void undo(Fixture& fixture)
{
    press(fixture, Qt::Key_Z, Qt::ControlModifier);
}

void redo(Fixture& fixture)
{
    press(fixture, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// `text` as the editor shows it: every break one line feed.
QString shownForm(QString text)
{
    return text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(QChar(0x2029), u'\n');
}

} // namespace

TEST(SourceEditorPane, UndoAndRedoAcrossALargeEditBringBackTheExactTextAndSelection)
{
    const QString original = textOfEveryBreak(30) + QChar(0) + u"\tend\r"_s;
    Fixture fixture(original);
    fixture.pane->setLargeEditParagraphs(20);
    QTextDocument* before = fixture.editor().document();
    fixture.editor().selectAll();
    press(fixture, Qt::Key_X);
    EXPECT_EQ(fixture.text(), u"x"_s);
    EXPECT_NE(fixture.editor().document(), before);
    fixture.type(u"z"_s);
    EXPECT_EQ(fixture.text(), u"xz"_s);

    // The editor's own step first, then the large edit: the document before it, as it was.
    undo(fixture);
    EXPECT_EQ(fixture.text(), u"x"_s);
    undo(fixture);
    EXPECT_EQ(fixture.text(), original);
    EXPECT_EQ(fixture.editor().document(), before);
    EXPECT_EQ(documentText(fixture.editor()), shownForm(original));
    EXPECT_EQ(fixture.range(), (IndexRange { 0, original.size() }));
    EXPECT_EQ(fixture.history().back().afterText, original);
    undo(fixture);
    EXPECT_EQ(fixture.text(), original);

    redo(fixture);
    EXPECT_EQ(fixture.text(), u"x"_s);
    EXPECT_EQ(fixture.range(), (IndexRange { 1, 0 }));
    redo(fixture);
    EXPECT_EQ(fixture.text(), u"xz"_s);
    undo(fixture);
    undo(fixture);
    EXPECT_EQ(fixture.text(), original);

    // A new edit before the large one drops it from the redo branch; undo stays exact.
    fixture.port().setSelectionRange({ 0, 0 });
    fixture.type(u"y"_s);
    redo(fixture);
    EXPECT_EQ(fixture.text(), u"y"_s + original);
    undo(fixture);
    EXPECT_EQ(fixture.text(), original);

    // Across a switch to another tab and back, through the menu's Undo (the editor's slot).
    fixture.editor().selectAll();
    press(fixture, Qt::Key_Backspace);
    EXPECT_EQ(fixture.text(), QString());
    const QUuid edited = fixture.controller.view().activeDocument().id();
    fixture.controller.tabs().newDocument();
    fixture.controller.tabs().selectDocument(edited);
    QMetaObject::invokeMethod(&fixture.editor(), "undo");
    EXPECT_EQ(fixture.text(), original);
    QMetaObject::invokeMethod(&fixture.editor(), "redo");
    EXPECT_EQ(fixture.text(), QString());
}

TEST(SourceEditorPane, ALargeEditsLongTextGoesInPieceByPieceAndTakesNoUndoUntilWhole)
{
    Fixture fixture(u"abc"_s);
    fixture.pane->setLargeEditParagraphs(20);
    fixture.pane->setFillParts(64, 64);
    const QString big = textOfEveryBreak(60);
    fixture.port().replaceCharacters({ 0, 3 }, big, std::nullopt);
    ASSERT_TRUE(fixture.pane->isFilling());
    EXPECT_EQ(fixture.text(), big);
    undo(fixture);
    fixture.type(u"q"_s);
    EXPECT_EQ(fixture.text(), big);
    ASSERT_TRUE(waitForFill(*fixture.pane));
    EXPECT_EQ(documentText(fixture.editor()), shownForm(big));
    undo(fixture);
    EXPECT_EQ(fixture.text(), u"abc"_s);
    redo(fixture);
    EXPECT_EQ(fixture.text(), big);
}

TEST(SourceEditorPane, ARegexReplaceAllOfTwentyThousandLinesIsOneStepUndoneExactly)
{
    // Lone CRs and U+2028 among the CR LFs: the editor shows each as a line feed.
    QString original;
    QString replaced;
    for (int line = 0; line < 20'010; ++line) {
        const QString end = line % 10 == 3 ? u"\r"_s : line % 7 == 2 ? u"\u2028"_s : u"\r\n"_s;
        original += u"line "_s + QString::number(line) + end;
        replaced += u"L"_s + QString::number(line) + end;
    }
    Fixture fixture(original);
    ASSERT_TRUE(waitForFill(*fixture.pane));
    fixture.port().setSelectionRange({ original.size(), 0 });
    fixture.type(u"!"_s);
    const QString typed = original + u"!"_s;
    replaced += u"!"_s;
    ASSERT_EQ(fixture.text(), typed);
    FindController& find = fixture.controller.find();
    // Every match listed, and the search and Replace All made on this thread, as a small text's are.
    SourceFind::Limits limits;
    limits.listed = 30'000;
    find.setSearchLimits(limits, std::chrono::seconds(60));
    find.openSourceFindPanel();
    find.setSourceFindRegex(true);
    find.setSourceFindQuery(u"line (\\d+)"_s);
    find.setSourceFindReplacement(u"L$1"_s);
    ASSERT_EQ(fixture.controller.view().sourceFindMatches.size(), 20'010U);
    const std::size_t entries = fixture.pane->editHistory().size();

    find.replaceAllSourceMatches();
    EXPECT_EQ(fixture.text(), replaced);
    ASSERT_TRUE(waitForFill(*fixture.pane));
    QCoreApplication::processEvents();
    // One edit, one entry of the history.
    EXPECT_EQ(fixture.pane->editHistory().size(), entries + 1);

    undo(fixture);
    EXPECT_EQ(fixture.text(), typed);
    EXPECT_EQ(documentText(fixture.editor()), shownForm(typed));
    undo(fixture);
    EXPECT_EQ(fixture.text(), original);
    redo(fixture);
    redo(fixture);
    EXPECT_EQ(fixture.text(), replaced);
    ASSERT_TRUE(waitForFill(*fixture.pane));
    // The footer's Undo takes the same step.
    fixture.controller.editing().callEditor(&SourceEditorPort::requestUndo);
    EXPECT_EQ(fixture.text(), typed);
}

TEST(SourceEditorPane, WrappingManyParagraphsWithNothingToUndoFillsThemAgainInTheirPlace)
{
    // Qt would give every paragraph a text layout for the new width at once.
    const QString text = linesOfFiveLengths();
    Fixture fixture(text);
    fixture.controller.editing().toggleWordWrap();
    fixture.pane->setRefillToWrapParagraphs(200);
    fixture.pane->setFillParts(256, 256);
    fixture.pane->resize(300, 200);
    fixture.pane->show();
    QApplication::processEvents();
    SourceTextEdit& editor = fixture.editor();
    const auto caretShown = [&] { return SourceEditorPaneTesting::caretShown(editor); };
    const auto centreLine = [&] { return SourceEditorPaneTesting::centreLine(editor); };
    const auto wrapOnAndOff = [&] {
        fixture.controller.editing().toggleWordWrap();
        EXPECT_TRUE(fixture.pane->isFilling());
        EXPECT_TRUE(waitForFill(*fixture.pane));
        EXPECT_EQ(documentText(editor), text);
        EXPECT_NE(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
        QApplication::processEvents();
    };

    // A selection past the first part comes back, and in view.
    const IndexRange selected { text.indexOf(u"line 350 "_s), 8 };
    fixture.port().setSelectionRange(selected);
    QApplication::processEvents();
    ASSERT_TRUE(caretShown());
    wrapOnAndOff();
    EXPECT_EQ(fixture.range(), selected);
    EXPECT_EQ(editor.textCursor().selectedText(), u"line 350"_s);
    EXPECT_TRUE(caretShown());
    EXPECT_FALSE(editor.document()->isUndoAvailable());

    // With the caret off screen, the line in the middle stays there.
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->value() / 2);
    QApplication::processEvents();
    ASSERT_FALSE(caretShown());
    const int middle = centreLine();
    wrapOnAndOff();
    EXPECT_NEAR(centreLine(), middle, 1);

    // A view scrolled while the text goes in stays where it was taken.
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    fixture.controller.editing().toggleWordWrap();
    ASSERT_TRUE(fixture.pane->isFilling());
    editor.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(waitForFill(*fixture.pane));
    QApplication::processEvents();
    // (Within a line: the pieces after the scroll may nudge it.)
    EXPECT_LE(editor.verticalScrollBar()->value(), 1);
    EXPECT_EQ(fixture.range(), selected);

    // A document with a step to undo is laid out again instead, and keeps the step.
    fixture.controller.editing().toggleWordWrap();
    fixture.port().setSelectionRange({ 0, 0 });
    fixture.type(u"X"_s);
    fixture.controller.editing().toggleWordWrap();
    EXPECT_FALSE(fixture.pane->isFilling());
    EXPECT_NE(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), text);
}
