#include "Quorvane/Panes/SourceEditorPane.h"

#include "Quorvane/Panes/LongLineLayout.h"

#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "WidgetTestServices.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

struct Fixture : QuorvaneWidgetTesting::WindowServices {
    explicit Fixture(QString text)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text)), bus, settings, sessionStore, prompter,
                     launcher),
          pane(std::make_unique<SourceEditorPane>(controller))
    {
        pane->setHistoryClock([this] { return now; });
    }


    EditorSelection& bridge() { return controller.editorSelection(); }
    SourceEditorPort& port() { return controller.editorSelection().editor(); }
    SourceTextEdit& editor() { return *pane->editor(); }
    QString text() const { return controller.view().activeDocument().editor; }
    IndexRange range() { return bridge().range(); }
    std::vector<SourceEditHistory::EditHistoryEntry> history() const { return pane->editHistory().entries(); }
    void type(const QString& keys)
    {
        QTest::keyClicks(&editor(), keys);
    }

    DocumentWindowController controller;
    QDateTime now = QDateTime(QDate(2024, 5, 1), QTime(10, 0));
    std::unique_ptr<SourceEditorPane> pane;
};

// A text of many lines with every kind of line break and a no-break space.
QString textOfEveryBreak(int lines)
{
    QString text;
    for (int line = 0; line < lines; ++line)
        text += QString::number(line) + u"a\u00A0b\r\nc\rd\u2028e\u2029f\n"_s;
    return text;
}

// The editor's text as the pane shows it, every paragraph separator a line feed.
QString documentText(const QPlainTextEdit& editor)
{
    return editor.document()->toRawText().replace(QChar(0x2029), u'\n');
}

// Lets the event loop run until the pane has put the whole text in, for at most 30 seconds.
bool waitForFill(const SourceEditorPane& pane)
{
    const QDeadlineTimer deadline(30'000);
    while (pane.isFilling() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !pane.isFilling();
}

} // namespace

TEST(SourceEditorPane, ReplaceSelectionTakesTheWholeTextWhenNothingIsSelected)
{
    Fixture fixture(u"one\r\ntwo"_s);
    fixture.port().replaceSelection(u"A\r\nB"_s);
    EXPECT_EQ(fixture.text(), u"A\r\nB"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{0, 4}));

    fixture.port().setSelectionRange({3, 1});
    fixture.port().replaceSelection(u"xyz"_s);
    EXPECT_EQ(fixture.text(), u"A\r\nxyz"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{3, 3}));
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"xyz"_s);
}

TEST(SourceEditorPane, InsertAtSelectionClampsTheCaretOffset)
{
    struct Case { std::optional<qsizetype> offset; qsizetype caret; };
    const Case cases[] = {{std::nullopt, 6}, {-3, 3}, {99, 6}, {1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset.value_or(-100));
        Fixture fixture(u"a\r\nXb"_s);
        fixture.port().setSelectionRange({2, 2}); // the LF of the pair is not selectable alone
        EXPECT_EQ(fixture.range(), (IndexRange{1, 3}));
        fixture.port().setSelectionRange({3, 1});
        fixture.port().insertAtSelection(u"[$]"_s, c.offset);
        EXPECT_EQ(fixture.text(), u"a\r\n[$]b"_s);
        EXPECT_EQ(fixture.range(), (IndexRange{c.caret, 0}));
    }
}

TEST(SourceEditorPane, SetSelectionRangeAndGoToLineClampToTheText)
{
    Fixture fixture(u"ab\r\ncd\nef\u2029gh"_s);
    struct Case { IndexRange given; IndexRange expected; };
    const Case ranges[] = {{{-5, 2}, {0, 2}}, {{40, 3}, {12, 0}}, {{8, 40}, {8, 4}}};
    for (const Case& c : ranges) {
        fixture.port().setSelectionRange(c.given);
        EXPECT_EQ(fixture.range(), c.expected);
    }
    struct Line { qsizetype line; qsizetype caret; };
    const Line lines[] = {{0, 0}, {1, 0}, {2, 4}, {3, 7}, {4, 10}, {5, 12}, {99, 12}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.line);
        fixture.port().goToLine(l.line);
        EXPECT_EQ(fixture.range(), (IndexRange{l.caret, 0}));
    }
}

TEST(SourceEditorPane, TypingThenUndoKeepsMixedBreaks)
{
    const QString original = u"a\r\nb\rc\u2028d\u00A0e\u2029f\n"_s;
    Fixture fixture(original);
    fixture.port().setSelectionRange({3, 0});
    fixture.type(u"XY"_s);
    QTest::keyClick(&fixture.editor(), Qt::Key_Return);
    fixture.type(u"Z"_s);
    const QString typed = u"a\r\nXY\nZb\rc\u2028d\u00A0e\u2029f\n"_s;
    EXPECT_EQ(fixture.text(), typed);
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

TEST(SourceEditorPane, FindBarSearchesAsYouTypeWrapsAndCloses)
{
    Fixture fixture(u"Alpha beta\r\nALPHA gamma alpha"_s);
    EXPECT_FALSE(fixture.port().isFindBarVisible());
    fixture.port().openFindBar();
    EXPECT_TRUE(fixture.port().isFindBarVisible());

    QTest::keyClicks(fixture.pane->findField(), u"alp"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{0, 3}));
    QTest::keyClicks(fixture.pane->findField(), u"ha"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{0, 5}));
    fixture.port().findNext();
    EXPECT_EQ(fixture.range(), (IndexRange{12, 5}));
    fixture.port().findNext();
    EXPECT_EQ(fixture.range(), (IndexRange{24, 5}));
    fixture.port().findNext(); // wraps to the first hit
    EXPECT_EQ(fixture.range(), (IndexRange{0, 5}));

    QTest::keyClick(fixture.pane->findField(), Qt::Key_Escape);
    EXPECT_FALSE(fixture.port().isFindBarVisible());
    fixture.port().openFindBar();
    fixture.port().dismissFindBar();
    EXPECT_FALSE(fixture.port().isFindBarVisible());
    EXPECT_FALSE(fixture.port().pasteFromClipboard());
}

TEST(SourceEditorPane, AGonePaneLetsGoOfTheWindow)
{
    Fixture fixture(u"keep"_s);
    ASSERT_TRUE(fixture.bridge().hasEditor());
    fixture.pane.reset();
    EXPECT_FALSE(fixture.bridge().hasEditor());
    SourceEditorPort& port = fixture.port();
    port.replaceSelection(u"x"_s);
    port.insertAtSelection(u"x"_s, 0);
    port.replaceCharacters({0, 1}, u"x"_s, std::nullopt);
    port.setSelectionRange({1, 1});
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
    EXPECT_EQ(fixture.range(), (IndexRange{}));
}

TEST(SourceEditorPane, IndentAndOutdentAreOneUndoableRecordedEdit)
{
    Fixture fixture(u"ab\r\ncd\ref"_s);
    fixture.port().setSelectionRange({1, 7});
    fixture.port().indentSelection();
    EXPECT_EQ(fixture.text(), u"    ab\r\n    cd\r    ef"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{5, 15}));
    ASSERT_EQ(fixture.history().size(), 1u);
    EXPECT_EQ(fixture.history()[0].kind, SourceEditHistory::EditKind::replace);
    EXPECT_EQ(fixture.history()[0].summary, u"Replaced with \"    ab\r\\n    cd\r    ef\""_s);

    fixture.port().outdentSelection();
    EXPECT_EQ(fixture.text(), u"ab\r\ncd\ref"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{1, 7}));
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"    ab\r\n    cd\r    ef"_s);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"ab\r\ncd\ref"_s);
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
}

TEST(SourceEditorPane, HistoryRecordsTypingRunsAndEditsOfTheSlots)
{
    Fixture fixture(u"x\r\n"_s);
    fixture.port().setSelectionRange({1, 0});
    fixture.type(u"abc"_s);
    fixture.now = fixture.now.addSecs(5);
    fixture.type(u"d"_s);
    QTest::keyClick(&fixture.editor(), Qt::Key_Backspace);
    fixture.port().insertAtSelection(u"\tpasted"_s, std::nullopt);
    ASSERT_EQ(fixture.history().size(), 4u);
    EXPECT_EQ(fixture.history()[0].summary, u"Typed \"abc\""_s);
    EXPECT_EQ(fixture.history()[0].beforeText, u"x\r\n"_s);
    EXPECT_EQ(fixture.history()[0].afterText, u"xabc\r\n"_s);
    EXPECT_EQ(fixture.history()[0].afterSelection, (IndexRange{4, 0}));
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
    EXPECT_TRUE(entries->itemText(0).endsWith(u"  Inserted \"\\tpasted\""_s));
    EXPECT_EQ(entries->itemData(3).toLongLong(), 0);
    QStringList buttons;
    for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons())
        buttons.append(button->text());
    EXPECT_TRUE(buttons.contains(u"Roll Back"_s) && buttons.contains(u"Cancel"_s));
}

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

TEST(SourceEditorPane, RollBackIsOneUndoableStepThatKeepsTheHistory)
{
    const QString original = u"one\r\ntwo\r"_s;
    Fixture fixture(original);
    fixture.port().setSelectionRange({3, 0});
    fixture.type(u"!"_s);
    fixture.port().replaceCharacters({0, 3}, u"ONE"_s, std::nullopt);
    const QString edited = u"ONE!\r\ntwo\r"_s;
    ASSERT_EQ(fixture.history().size(), 2u);

    // Choose the oldest entry, the last item of the list.
    int runs = 0;
    fixture.pane->setDialogRunner([&runs](QDialog& dialog) {
        ++runs;
        auto* entries = dialog.findChild<QComboBox*>(u"undoHistoryEntries"_s);
        entries->setCurrentIndex(entries->count() - 1);
        return static_cast<int>(QDialog::Accepted);
    });
    fixture.port().showUndoHistory();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(fixture.text(), original);
    EXPECT_EQ(fixture.range(), (IndexRange{3, 0}));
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

TEST(SourceEditorPane, FocusFollowsTheEditorAndItsFindBar)
{
    Fixture fixture(u"find me, find"_s);
    fixture.pane->show();
    QApplication::setActiveWindow(fixture.pane.get());
    fixture.port().focusEditor();
    EXPECT_TRUE(fixture.port().isFocused());

    fixture.port().openFindBar();
    EXPECT_FALSE(fixture.port().isFocused());
    EXPECT_TRUE(fixture.pane->findField()->hasFocus());
    QTest::keyClicks(fixture.pane->findField(), u"find"_s);
    fixture.port().findNext();
    EXPECT_EQ(fixture.range(), (IndexRange{9, 4}));
    EXPECT_TRUE(fixture.port().isFocused());

    fixture.pane->findField()->setFocus();
    fixture.port().dismissFindBar();
    EXPECT_TRUE(fixture.port().isFocused());
}

TEST(SourceEditorPane, TextReplacedFromOutsideKeepsTheCaretAndIsNoEdit)
{
    Fixture fixture(u"hello world"_s);
    fixture.port().setSelectionRange({8, 2});
    const std::size_t recorded = fixture.history().size();
    fixture.controller.setEditorText(u"HELLO\r\nWORLD!"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{8, 0}));
    EXPECT_EQ(fixture.history().size(), recorded);
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
    fixture.controller.setEditorText(u"hi"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{2, 0}));
}

TEST(SourceEditorPane, PastedTextKeepsItsLineBreaksExactly)
{
    Fixture fixture(u"ab"_s);
    QGuiApplication::clipboard()->setText(u"x\r\ny\rz\u2029"_s);
    fixture.port().setSelectionRange({1, 0});
    fixture.editor().paste();
    EXPECT_EQ(fixture.text(), u"ax\r\ny\rz\u2029b"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{8, 0}));
    EXPECT_EQ(fixture.editor().toPlainText(), u"ax\ny\nz\nb"_s);
    EXPECT_EQ(fixture.history().back().summary, u"Inserted \"x\r\\ny\rz\u2029\""_s);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"ab"_s);
}

// Random edits, pastes, undos and redos of a text with every kind of line break: the editor
// always shows the tab's text, every state undo passes through is one the text had, and undoing
// or redoing everything lands exactly on the first and the last text.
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
    fixture.pane->resize(400, 300);
    fixture.pane->show();
    QApplication::processEvents();
    EXPECT_FALSE(fixture.editor().lineNumbersShown());
    fixture.controller.editing().toggleLineNumbers();
    EXPECT_TRUE(fixture.editor().lineNumbersShown());
    std::vector<qsizetype> numbers;
    for (const SourceTextEdit::LineLabel& label : fixture.editor().visibleLineLabels())
        numbers.push_back(label.number);
    EXPECT_EQ(numbers, (std::vector<qsizetype>{1, 2, 3, 4}));

    // A line separator that arrives later is counted too.
    fixture.controller.setEditorText(u"a\u2028b\nc"_s);
    QApplication::processEvents();
    numbers.clear();
    for (const SourceTextEdit::LineLabel& label : fixture.editor().visibleLineLabels())
        numbers.push_back(label.number);
    EXPECT_EQ(numbers, (std::vector<qsizetype>{1, 2, 3}));

    // A wrapped line shows its number at each of its parts.
    fixture.controller.editing().toggleWordWrap();
    fixture.controller.setEditorText(QString(200, u'w') + u"\nend"_s);
    QApplication::processEvents();
    const auto labels = fixture.editor().visibleLineLabels();
    ASSERT_GT(labels.size(), 2u);
    EXPECT_EQ(labels.front().number, 1);
    EXPECT_EQ(labels[1].number, 1);
    EXPECT_EQ(labels.back().number, 2);

    struct Width { qsizetype largest; int width; };
    for (const Width w : {Width{1, 44}, Width{999, 44}, Width{1000, 50}, Width{12000, 58}})
        EXPECT_EQ(SourceTextEdit::rulerWidthFor(w.largest), w.width);
}

TEST(SourceEditorPane, EachTabKeepsAHistoryUndoAndFindBarOfItsOwn)
{
    Fixture fixture(u"base"_s);
    fixture.type(u"A1"_s);
    fixture.port().openFindBar();
    fixture.pane->findField()->setText(u"A"_s);
    ASSERT_EQ(fixture.history().size(), 1U);

    fixture.controller.tabs().newDocument();
    EXPECT_TRUE(fixture.history().empty());
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
    EXPECT_TRUE(fixture.pane->findBar()->isHidden());
    EXPECT_TRUE(fixture.pane->findField()->text().isEmpty());

    fixture.type(u"B1"_s);
    ASSERT_EQ(fixture.history().size(), 1U);
    EXPECT_EQ(fixture.history().front().beforeText, u""_s);
    // Rolling back touches this tab's edits only.
    fixture.pane->rollback(0);
    EXPECT_EQ(fixture.text(), u""_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), u"B1"_s);

    // Back in the first tab, its own history and undo are there, the caret where it was; undo
    // never reaches into the other tab.
    fixture.controller.tabs().selectPreviousDocument();
    EXPECT_EQ(fixture.text(), u"A1base"_s);
    ASSERT_EQ(fixture.history().size(), 1U);
    EXPECT_EQ(fixture.history().front().afterText, u"A1base"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{2, 0}));
    fixture.type(u"2"_s);
    EXPECT_EQ(fixture.text(), u"A12base"_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), u"base"_s);
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
    fixture.editor().redo();
    EXPECT_EQ(fixture.text(), u"A12base"_s);

    const QUuid first = fixture.controller.view().selectedDocumentID;
    fixture.controller.tabs().selectNextDocument();
    EXPECT_NE(fixture.controller.view().selectedDocumentID, first);
    EXPECT_EQ(fixture.text(), u"B1"_s);
    ASSERT_EQ(fixture.history().size(), 1U);
    EXPECT_EQ(fixture.history().front().beforeText, u""_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), u""_s);

    // A closed tab's editor goes with it: the tab left shows its own.
    fixture.controller.tabs().closeDocument();
    EXPECT_EQ(fixture.controller.view().selectedDocumentID, first);
    EXPECT_EQ(fixture.text(), u"A12base"_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), u"base"_s);
}

TEST(SourceEditorPane, UndoAfterATabSwitchKeepsEveryLineBreakAndSpaceExactly)
{
    // CR LF, lone CR, LF, U+2028, U+2029 and no-break spaces: the editor shows them alike or
    // not at all, and each must come back as it was.
    const QString original = u"a\r\nb\rc\nd\u2028e\u2029f\u00a0g\u202fh\r\n"_s;
    Fixture fixture(original);
    fixture.port().setSelectionRange({3, 0});
    fixture.type(u"X"_s);
    fixture.port().replaceCharacters({5, 0}, u"\r"_s, std::nullopt);
    const QString edited = fixture.text();
    ASSERT_EQ(edited, u"a\r\nXb\r\rc\nd\u2028e\u2029f\u00a0g\u202fh\r\n"_s);

    fixture.controller.tabs().newDocument();
    fixture.type(u"other"_s);
    fixture.controller.tabs().selectPreviousDocument();
    EXPECT_EQ(fixture.text(), edited);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), u"a\r\nXb\rc\nd\u2028e\u2029f\u00a0g\u202fh\r\n"_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), original);
    fixture.editor().redo();
    fixture.editor().redo();
    EXPECT_EQ(fixture.text(), edited);

    // The hex view of the tab and back: the text's editor is the one it had.
    fixture.controller.hex().setHexView(true);
    fixture.controller.hex().setHexView(false);
    EXPECT_EQ(fixture.text(), edited);
    fixture.editor().undo();
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), original);
}

TEST(SourceEditorPane, AHiddenTabWithNothingToUndoLetsGoOfItsEditorAndComesBackAsItWas)
{
    // Two tabs back and never edited, a tab's document is let go and made again from its text,
    // at once or piece by piece; the tab just left and a tab with edits keep theirs. Every kind
    // of break, or line feeds only, which the hidden tab's shown text shares with its text.
    QString lineFeeds;
    for (int line = 0; line < 40; ++line)
        lineFeeds += QString::number(line) + u" lorem ipsum\n"_s;
    const struct {
        QString original;
        bool inPieces;
    } cases[] = {{textOfEveryBreak(40), false}, {lineFeeds, true}};
    for (const auto& [original, inPieces] : cases) {
        SCOPED_TRACE(inPieces);
        Fixture fixture(original);
        if (inPieces)
            fixture.pane->setFillParts(100, 100);
        // Across a CR LF in the first case, where the editor widens it to the whole pair.
        fixture.port().setSelectionRange({5, 9});
        const IndexRange selected = fixture.range();
        ASSERT_GT(selected.length, 0);
        const QUuid first = fixture.controller.view().selectedDocumentID;
        const QPointer<QTextDocument> firstDocument = fixture.editor().document();
        fixture.controller.tabs().newDocument();
        fixture.type(u"edited"_s);
        const QUuid second = fixture.controller.view().selectedDocumentID;
        const QPointer<QTextDocument> secondDocument = fixture.editor().document();
        fixture.controller.tabs().newDocument();
        const QPointer<QTextDocument> thirdDocument = fixture.editor().document();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(firstDocument.isNull());
        EXPECT_FALSE(secondDocument.isNull());

        fixture.controller.tabs().selectDocument(first);
        EXPECT_EQ(fixture.pane->isFilling(), inPieces);
        ASSERT_TRUE(waitForFill(*fixture.pane));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(thirdDocument.isNull());
        EXPECT_EQ(fixture.text(), original);
        EXPECT_EQ(documentText(fixture.editor()), SourceTextMirror(original).displayText());
        EXPECT_EQ(fixture.range(), selected);
        EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
        fixture.type(u"Z"_s);
        EXPECT_EQ(fixture.text(), QString(original).replace(selected.location, selected.length, u"Z"_s));
        // The edit went into a copy: the text the tab was opened with, which the editor shared
        // while the tab was hidden, is as it was.
        EXPECT_EQ(*fixture.controller.view().activeDocument().originalDocument.textValue(), original);
        fixture.editor().undo();
        EXPECT_EQ(fixture.text(), original);

        fixture.controller.tabs().selectDocument(second);
        EXPECT_EQ(fixture.editor().document(), secondDocument.data());
        EXPECT_EQ(fixture.text(), u"edited"_s);
        fixture.editor().undo();
        EXPECT_EQ(fixture.text(), u""_s);
    }
}

TEST(SourceEditorPane, TabsOfEqualTextStillGetTheirOwnEditor)
{
    Fixture fixture(u""_s);
    fixture.type(u"x"_s);
    fixture.editor().undo();
    ASSERT_EQ(fixture.text(), u""_s);
    ASSERT_TRUE(fixture.editor().document()->isRedoAvailable());
    fixture.controller.tabs().newDocument();
    EXPECT_FALSE(fixture.editor().document()->isRedoAvailable());
    EXPECT_TRUE(fixture.history().empty());
}

TEST(SourceEditorPane, HexViewShowsADumpThatNoEditOrSlotChanges)
{
    InvocationPayload launch = QuorvaneWidgetTesting::payloadLaunch({});
    launch.sourceBytes = std::vector<std::uint8_t>{'H', 'e', 'l', 'l', 'o', '\n', 0, 0xFF};
    QuorvaneWidgetTesting::WindowServices services;
    DocumentWindowController controller(launch, services.bus, services.settings, services.sessionStore,
                                        services.prompter, services.launcher);
    SourceEditorPane pane(controller);
    EXPECT_TRUE(pane.editor()->isReadOnly());
    EXPECT_EQ(pane.editor()->toPlainText(),
              u"00000000  48 65 6C 6C 6F 0A 00 FF"_s + QString(47 - 23, u' ') + u"  Hello..."_s);
    QTest::keyClicks(pane.editor(), u"zz"_s);
    controller.editorSelection().editor().replaceCharacters({0, 0}, u"q"_s, std::nullopt);
    EXPECT_EQ(controller.view().activeDocument().editor, u""_s);
    EXPECT_EQ(controller.view().activeDocument().binary, *launch.sourceBytes);
    EXPECT_TRUE(pane.editHistory().entries().empty());

    // A new tab is text again, and writable.
    controller.tabs().newDocument();
    EXPECT_FALSE(pane.editor()->isReadOnly());
    QTest::keyClicks(pane.editor(), u"t"_s);
    EXPECT_EQ(controller.view().activeDocument().editor, u"t"_s);
}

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
    EXPECT_EQ(numbers, (std::vector<qsizetype>{1, 2}));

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
    EXPECT_EQ(numbers, (std::vector<qsizetype>{1, 2}));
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
    EXPECT_EQ(fixture.range(), (IndexRange{atBoundary - 1, 2}));

    // Home and End go to the ends of the line, Down and Up between the line and the next.
    QTest::keyClick(&editor, Qt::Key_End);
    EXPECT_EQ(fixture.range(), (IndexRange{line.size(), 0}));
    EXPECT_EQ(editor.cursorRect().y(), row);
    EXPECT_GT(editor.horizontalScrollBar()->value(), 0);
    QTest::keyClick(&editor, Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(fixture.range(), (IndexRange{0, line.size()}));
    fixture.port().setSelectionRange({atBoundary + 1, 0});
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(fixture.range(), (IndexRange{line.size() + 4, 0}));
    QTest::keyClick(&editor, Qt::Key_Up);
    EXPECT_EQ(fixture.range(), (IndexRange{atBoundary + 1, 0}));
    fixture.port().setSelectionRange({1, 0});
    QTest::keyClick(&editor, Qt::Key_Down);
    EXPECT_EQ(fixture.range(), (IndexRange{line.size() + 2, 0}));

    // A click on a later part puts the caret where it was clicked.
    fixture.port().setSelectionRange({atBoundary + 3, 0});
    const QPoint target = editor.cursorRect().center();
    fixture.port().setSelectionRange({atBoundary - 20, 0});
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, target);
    EXPECT_EQ(fixture.range(), (IndexRange{atBoundary + 3, 0}));

    // Typing in the first part moves the rest of the row along; a new line break in it starts
    // a row where the rest of the line goes.
    fixture.port().setSelectionRange({2, 0});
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
    EXPECT_EQ(numbers, (std::vector<qsizetype>{1, 2, 3}));
}

namespace {

// The bands the editor paints, as shown ranges with their background colours, in paint order.
struct PaintedBand {
    int start = 0;
    int end = 0;
    QColor colour;

    bool operator==(const PaintedBand&) const = default;
};

std::vector<PaintedBand> bands(const SourceTextEdit& editor)
{
    std::vector<PaintedBand> painted;
    for (const QTextEdit::ExtraSelection& selection : editor.extraSelections())
        painted.push_back({selection.cursor.selectionStart(), selection.cursor.selectionEnd(),
                           selection.format.background().color()});
    return painted;
}

QColor colourOf(const Fixture& fixture, SourceEditorPane::Band band)
{
    return SourceEditorPane::bandColor(band, fixture.pane->editor()->palette());
}

// Presses at `from` with Alt+Shift and lets go at `to`: a column drag in the editor's viewport.
void dragColumns(SourceTextEdit& editor, QPoint from, QPoint to)
{
    const Qt::KeyboardModifiers columns = Qt::AltModifier | Qt::ShiftModifier;
    QTest::mousePress(editor.viewport(), Qt::LeftButton, columns, from);
    QTest::mouseRelease(editor.viewport(), Qt::LeftButton, columns, to);
}

// The viewport point of a shown position.
QPoint pointAt(SourceTextEdit& editor, int position)
{
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(position);
    return editor.cursorRect(cursor).center() + QPoint(1, 0);
}

} // namespace

TEST(SourceEditorPane, BandsPaintCurrentLineHitsCurrentHitAndMateInOrder)
{
    Fixture empty{QString()};
    EXPECT_TRUE(bands(empty.editor()).empty());

    Fixture fixture(u"(ab)\r\ncd ab\r\n"_s);
    fixture.pane->setFindHighlights({{1, 2}, {9, 2}, {11, 40}, {-1, 2}, {3, 0}}, IndexRange{9, 2});
    fixture.port().setSelectionRange({0, 0});
    const QColor line = colourOf(fixture, SourceEditorPane::Band::currentLine);
    const QColor hit = colourOf(fixture, SourceEditorPane::Band::findHit);
    const QColor current = colourOf(fixture, SourceEditorPane::Band::currentHit);
    const QColor mate = colourOf(fixture, SourceEditorPane::Band::mate);
    // Shown text "(ab)\ncd ab\n": the line runs through its break; a hit past the end, a negative
    // one and an empty one are not painted; the current hit goes over its yellow hit.
    EXPECT_EQ(bands(fixture.editor()), (std::vector<PaintedBand>{{0, 5, line},
                                                                  {1, 3, hit},
                                                                  {8, 10, hit},
                                                                  {8, 10, current},
                                                                  {0, 1, mate},
                                                                  {3, 4, mate}}));
    EXPECT_NEAR(hit.alphaF(), 0.32, 0.01);
    EXPECT_NEAR(current.alphaF(), 0.48, 0.01);
    EXPECT_NEAR(mate.alphaF(), 0.34, 0.01);

    // A caret after the final break bands the line before it; a caret move changes the bands only.
    fixture.port().setSelectionRange({13, 0});
    EXPECT_EQ(bands(fixture.editor()).front(), (PaintedBand{5, 11, line}));

    fixture.bus.post(QuorvaneMenuAction::currentLineHighlightChanged, false);
    EXPECT_EQ(bands(fixture.editor()).size(), 3u);
    fixture.pane->setFindHighlights({}, std::nullopt);
    EXPECT_TRUE(bands(fixture.editor()).empty());
}

TEST(SourceEditorPane, CurrentLineColourBlendsBaseTowardTheOtherEnd)
{
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    EXPECT_EQ(SourceEditorPane::bandColor(SourceEditorPane::Band::currentLine, light).rgb(), QColor(204, 204, 204).rgb());
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    EXPECT_EQ(SourceEditorPane::bandColor(SourceEditorPane::Band::currentLine, dark).rgb(), QColor(75, 75, 75).rgb());
}

TEST(SourceEditorPane, OnlyHitsNearTheVisibleTextArePainted)
{
    QString text;
    std::vector<IndexRange> hits;
    for (int line = 0; line < 3000; ++line) {
        hits.push_back({text.size(), 3});
        text += u"hit "_s + QString::number(line) + u'\n';
    }
    Fixture fixture(text);
    fixture.pane->resize(400, 300);
    fixture.pane->show();
    QApplication::processEvents();
    fixture.pane->setFindHighlights(hits, std::nullopt);
    const auto painted = [&] { return bands(fixture.editor()); };
    ASSERT_GT(painted().size(), 5u);
    EXPECT_LT(painted().size(), 200u);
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
    EXPECT_EQ(fixture.pane->columnBlock(), (std::vector<IndexRange>{{1, 3}, {9, 1}, {13, 3}}));
    EXPECT_EQ(fixture.range(), (IndexRange{1, 3}));
    EXPECT_TRUE(fixture.bridge().hasRectangularSelection());
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"bcd"_s);

    QTest::keyClick(&fixture.editor(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(copied->text(), u"bcd\nb\nbcd"_s);
    EXPECT_EQ(copied->data(u"com.dunmere.quorvane.rectangular-text"_s),
              R"({"lines":["bcd","b","bcd"],"version":1})"_ba);
    EXPECT_EQ(fixture.text(), u"abcdef\r\nab\r\nabcdef\r\n"_s);

    QTest::keyClick(&fixture.editor(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(fixture.text(), u"aef\r\na\r\naef\r\n"_s);
    EXPECT_EQ(fixture.range(), (IndexRange{1, 0}));
    EXPECT_TRUE(fixture.pane->columnBlock().empty());
    EXPECT_EQ(fixture.history().back().summary, u"Deleted \"bcdef\r\\nab\r\\nabcd\""_s);
    EXPECT_EQ(fixture.history().back().affectedRange, (IndexRange{1, 15}));
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"abcdef\r\nab\r\nabcdef\r\n"_s);
}

TEST(SourceEditorPane, ColumnBlockPastesAtTheCaretColumnOfAnotherEditor)
{
    Fixture source(u"12\n34\n"_s);
    source.pane->setColumnBlock({{0, 2}, {3, 2}});
    ASSERT_TRUE(source.pane->copyColumnBlock(false));

    Fixture fixture(u"abcdefgh\r\nab\u2028x"_s);
    fixture.port().setSelectionRange({6, 0});
    QTest::keyClick(&fixture.editor(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fixture.text(), u"abcdef12gh\r\nab    34\u2028x"_s);
    EXPECT_EQ(fixture.pane->columnBlock(), (std::vector<IndexRange>{{6, 2}, {18, 2}}));
    EXPECT_EQ(fixture.history().back().summary, u"Inserted \"12\\n34\""_s);
    EXPECT_EQ(fixture.history().back().kind, SourceEditHistory::EditKind::paste);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"abcdefgh\r\nab\u2028x"_s);

    // The window's paste command takes the same way; plain text goes in as it is otherwise.
    fixture.port().setSelectionRange({1, 0});
    fixture.bus.post(QuorvaneMenuAction::pasteFromClipboard);
    EXPECT_EQ(fixture.text(), u"a12bcdefgh\r\na34b\u2028x"_s);
    QGuiApplication::clipboard()->setText(u"p\rq"_s);
    EXPECT_FALSE(fixture.port().pasteFromClipboard());
    fixture.port().setSelectionRange({0, 0});
    fixture.controller.editing().pasteFromClipboardShortcut();
    EXPECT_EQ(fixture.text(), u"p\rqa12bcdefgh\r\na34b\u2028x"_s);
}

TEST(SourceEditorPane, ColumnBlockEndsAtACaretMoveAndEditKeysNeverTouchUnseenText)
{
    Fixture fixture(u"abcd\nabcd\nabcd"_s);
    const std::vector<IndexRange> block{{1, 2}, {6, 2}, {11, 2}};
    fixture.pane->setColumnBlock(block);
    ASSERT_EQ(fixture.bridge().ranges(), block);
    QTest::keyClick(&fixture.editor(), Qt::Key_Right);
    EXPECT_TRUE(fixture.pane->columnBlock().empty());
    EXPECT_EQ(fixture.bridge().ranges(), (std::vector<IndexRange>{fixture.range()}));

    // Typing goes in at the first row's start and ends the block.
    fixture.pane->setColumnBlock(block);
    fixture.type(u"Z"_s);
    EXPECT_EQ(fixture.text(), u"aZbcd\nabcd\nabcd"_s);
    EXPECT_TRUE(fixture.pane->columnBlock().empty());

    // Backspace removes every piece as one undo step.
    fixture.pane->setColumnBlock({{2, 2}, {7, 2}, {12, 2}});
    QTest::keyClick(&fixture.editor(), Qt::Key_Backspace);
    EXPECT_EQ(fixture.text(), u"aZd\nad\nad"_s);
    fixture.port().requestUndo();
    EXPECT_EQ(fixture.text(), u"aZbcd\nabcd\nabcd"_s);

    // Another tab starts without a block, and without the hits painted over this one's text.
    fixture.pane->setColumnBlock({{2, 2}, {7, 2}});
    fixture.pane->setFindHighlights({{0, 2}}, std::nullopt);
    fixture.controller.tabs().newDocument();
    EXPECT_TRUE(fixture.pane->columnBlock().empty());
    EXPECT_TRUE(bands(fixture.editor()).empty());
}

TEST(SourceEditorPane, CopyGivesTheExactTextOfTheSelection)
{
    const QString text = u"a\u00A0b\u2028c\r\nd\re\u2029f\n"_s;
    Fixture fixture(text);
    fixture.editor().selectAll();
    fixture.editor().copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    fixture.port().setSelectionRange({2, 6});
    fixture.editor().cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"b\u2028c\r\nd"_s);
    EXPECT_EQ(fixture.text(), u"a\u00A0\re\u2029f\n"_s);
}

TEST(SourceEditorPane, LayoutChangesAndOutsideReplacementsKeepTheUsersPlace)
{
    QString text;
    for (int line = 0; line < 400; ++line)
        text += u"line "_s + QString::number(line) + u' ' + QString(line % 5 * 30, u'w') + u'\n';
    Fixture fixture(text);
    fixture.pane->resize(300, 200);
    fixture.pane->show();
    QApplication::processEvents();
    SourceTextEdit& editor = fixture.editor();
    const auto caretShown = [&] { return editor.viewport()->rect().intersects(editor.cursorRect()); };
    const auto centreLine = [&] {
        const int position = editor.cursorForPosition(editor.viewport()->rect().center()).position();
        return editor.document()->findBlock(position).blockNumber();
    };

    // The caret on screen stays on screen across a wrap toggle and a ruler toggle.
    fixture.port().setSelectionRange({text.indexOf(u"line 200 "_s), 0});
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
    ASSERT_GT(sideways.maximum(), 100);
    fixture.port().setSelectionRange({2, 0});
    sideways.setValue(100);
    EXPECT_EQ(sideways.value(), 0);
    fixture.port().setSelectionRange({10, 0});
    sideways.setValue(100);
    EXPECT_EQ(sideways.value(), 100);
    // Wrapped, nothing stays scrolled sideways.
    fixture.controller.editing().toggleWordWrap();
    QApplication::processEvents();
    EXPECT_EQ(sideways.value(), 0);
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
        {"plain words", repeated(u"word "_s, 60'000)},
        {"accents, measured", repeated(u"w\u00F6rd \u00FCber "_s, 40'000)},
        // The separator ends the widest line in the middle of a part; the rest is narrower.
        {"a line separator", repeated(u"word "_s, 50'000) + u"\u2028"_s + repeated(u"x"_s, 9'000)},
        // Past a million characters the line goes on on a row of its own.
        {"longer than a row", repeated(u"word "_s, LongLineLayout::rowLength + 30'000)},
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
        editor.viewport()->grab();
        QScrollBar& sideways = *editor.horizontalScrollBar();
        const int atOpen = sideways.maximum();
        const QTextBlock longLine = editor.document()->findBlockByNumber(60);
        ASSERT_EQ(longLine.next().layout()->lineCount(), 0);

        // Typing at the line's start widens the range by what it typed.
        fixture.port().setSelectionRange({before.size(), 0});
        fixture.type(u"xyz"_s);
        const int typed = atOpen + qRound(QFontMetricsF(editor.document()->defaultFont()).horizontalAdvance(u"xyz"_s));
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
        EXPECT_NEAR(editor.cursorRect().x() + editor.document()->documentMargin(), editor.viewport()->width(), 3);

        // A zoom measures the rows again in the new font.
        fixture.controller.editing().setZoom(2.0);
        QApplication::processEvents();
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
        {"short rows down", 10, 3, Qt::Key_PageDown, {}, {at(10 + page, 3), 0}},
        {"onto the long row", 60 - page, 3, Qt::Key_PageDown, {}, {at(60, 3), 0}},
        {"off the long row, past a short line's end", 60, wide, Qt::Key_PageDown, {}, {at(60 + page, wide), 0}},
        {"up onto the long row", 60 + page, 2, Qt::Key_PageUp, {}, {at(60, 2), 0}},
        {"up off the long row", 60, 4, Qt::Key_PageUp, {}, {at(60 - page, 4), 0}},
        {"with Shift it selects", 20, 5, Qt::Key_PageDown, Qt::ShiftModifier, {at(20, 5), at(20 + page, 5) - at(20, 5)}},
    };
    for (const auto& [name, line, column, key, modifiers, expected] : cases) {
        SCOPED_TRACE(name);
        fixture.port().setSelectionRange({at(line, column), 0});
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
    fixture.port().setSelectionRange({at(60, wide), 0});
    QTest::keyClick(&editor, Qt::Key_PageDown);
    QTest::keyClick(&editor, Qt::Key_PageUp);
    EXPECT_EQ(fixture.range(), (IndexRange{at(60, wide), 0}));

    // At the ends the caret goes on to the first and last rows, keeping its column.
    fixture.port().setSelectionRange({at(1, 5), 0});
    for (int press = 0; press < 200 / page + 2; ++press)
        QTest::keyClick(&editor, Qt::Key_PageDown);
    EXPECT_EQ(fixture.range(), (IndexRange{at(159, 5), 0}));
    for (int press = 0; press < 200 / page + 2; ++press)
        QTest::keyClick(&editor, Qt::Key_PageUp);
    EXPECT_EQ(fixture.range(), (IndexRange{at(0, 5), 0}));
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
        fixture.port().setSelectionRange({lineStart + column, 0});
        return pointAt(editor, editor.textCursor().position());
    };

    const struct {
        const char* name;
        qsizetype left;
        qsizetype right;
        bool upward;
    } cases[] = {
        {"within the first part", 20, 27, false},
        {"within a later part", 5'000, 5'006, false},
        {"across a part's end", SourceTextMirror::longLinePart - 4, SourceTextMirror::longLinePart + 3, false},
        {"dragged from the bottom right", 6'001, 6'010, true},
    };
    for (const auto& [name, left, right, upward] : cases) {
        SCOPED_TRACE(name);
        // Scrolled to the columns first, the short line in the view too.
        fixture.port().setSelectionRange({lastLine + right, 0});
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
        EXPECT_EQ(fixture.pane->columnBlock(), (std::vector<IndexRange>{{left, width},
                                                                        {lineLength + left, width},
                                                                        {2 * lineLength + 5, 0},
                                                                        {lastLine + left, width}}));
        // A copy carries the columns of each long row; the short line's empty piece is left out.
        QTest::keyClick(&editor, Qt::Key_C, Qt::ControlModifier);
        const QString columns = digits.mid(left, width);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), columns + u'\n' + columns + u'\n' + columns);
    }
}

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
    fixture.port().setSelectionRange({3, 0});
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
    const IndexRange nearEnd{text.size() - 13, 6}; // "a\u00A0b\r\nc" of the last line
    fixture.port().setSelectionRange(nearEnd);

    ASSERT_TRUE(waitForFill(*fixture.pane));
    EXPECT_EQ(documentText(fixture.editor()), shown);
    EXPECT_EQ(fixture.text(), text);
    EXPECT_EQ(fixture.range(), nearEnd);
    EXPECT_EQ(fixture.editor().textCursor().selectedText(), u"a\u00A0b\u2029c"_s);
    // The pieces were no edits; the first edit after them is, and saves the exact text.
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
    EXPECT_TRUE(fixture.controller.canWriteOrHandBack());
    fixture.port().setSelectionRange({text.size() - 2, 0});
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
    EXPECT_EQ(fixture.controller.result(), QuorvaneResult{QuorvaneResult::Copy{text}});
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
    fixture.port().replaceCharacters({second.size() - 1, 1}, u"!"_s, std::nullopt);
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
