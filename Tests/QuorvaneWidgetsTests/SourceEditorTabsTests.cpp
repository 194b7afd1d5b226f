// Each tab's own editor, history and undo, and the hex view's dump.
#include "HeapAllocator.h"
#include "SourceEditorPaneFixture.h"

#include "Quorvane/Core/Base/BackgroundRunner.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace SourceEditorPaneTesting;

namespace {

using TestSupport::glibcAllocator;

constexpr std::size_t mebibyte = std::size_t { 1 } << 20;
// Below the size from which the heap maps a block on its own, whatever its rule.
constexpr std::size_t blockSize = 64 * 1024;

// How much of the whole pages of the blocks is in memory; pages no longer mapped are not.
std::size_t residentBytes(const std::vector<char*>& blocks)
{
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    std::size_t resident = 0;
    for (const char* block : blocks) {
        const std::uintptr_t first
            = (reinterpret_cast<std::uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
        const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(block) + blockSize) & ~(pageSize - 1);
        for (std::uintptr_t page = first; page < last; page += pageSize) {
            unsigned char state = 0;
            if (::mincore(reinterpret_cast<void*>(page), pageSize, &state) == 0 && (state & 1))
                resident += pageSize;
        }
    }
    return resident;
}

} // namespace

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
    EXPECT_EQ(fixture.range(), (IndexRange { 2, 0 }));
    fixture.type(u"2"_s);
    EXPECT_EQ(fixture.text(), u"A12base"_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), u"base"_s);
    EXPECT_FALSE(fixture.editor().document()->isUndoAvailable());
    fixture.editor().redo();
    EXPECT_EQ(fixture.text(), u"A12base"_s);

    const QUuid first = fixture.controller.view().selectedDocumentID();
    fixture.controller.tabs().selectNextDocument();
    EXPECT_NE(fixture.controller.view().selectedDocumentID(), first);
    EXPECT_EQ(fixture.text(), u"B1"_s);
    ASSERT_EQ(fixture.history().size(), 1U);
    EXPECT_EQ(fixture.history().front().beforeText, u""_s);
    fixture.editor().undo();
    EXPECT_EQ(fixture.text(), u""_s);

    // A closed tab's editor goes with it: the tab left shows its own.
    fixture.controller.tabs().closeDocument();
    EXPECT_EQ(fixture.controller.view().selectedDocumentID(), first);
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
    fixture.port().setSelectionRange({ 3, 0 });
    fixture.type(u"X"_s);
    fixture.port().replaceCharacters({ 5, 0 }, u"\r"_s, std::nullopt);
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
    } cases[] = { { textOfEveryBreak(40), false }, { lineFeeds, true } };
    for (const auto& [original, inPieces] : cases) {
        SCOPED_TRACE(inPieces);
        Fixture fixture(original);
        if (inPieces)
            fixture.pane->setFillParts(100, 100);
        // Across a CR LF in the first case, where the editor widens it to the whole pair.
        fixture.port().setSelectionRange({ 5, 9 });
        const IndexRange selected = fixture.range();
        ASSERT_GT(selected.length, 0);
        const QUuid first = fixture.controller.view().selectedDocumentID();
        const QPointer<QTextDocument> firstDocument = fixture.editor().document();
        fixture.controller.tabs().newDocument();
        fixture.type(u"edited"_s);
        const QUuid second = fixture.controller.view().selectedDocumentID();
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
        EXPECT_EQ(*fixture.controller.view().activeDocument().originalDocument().textValue(), original);
        fixture.editor().undo();
        EXPECT_EQ(fixture.text(), original);

        fixture.controller.tabs().selectDocument(second);
        EXPECT_EQ(fixture.editor().document(), secondDocument.data());
        EXPECT_EQ(fixture.text(), u"edited"_s);
        fixture.editor().undo();
        EXPECT_EQ(fixture.text(), u""_s);
    }
}

TEST(SourceEditorPane, AReturnToATabLaysOutNoParagraphAgain)
{
    // Laying a text out again at each return walks every paragraph and gives each a layout it
    // keeps: a return costs the text's length in time and memory. A paragraph laid out before
    // the tab was left, out of view since, shows whether the return did.
    QString text;
    for (int line = 0; line < 1'200; ++line)
        text += u"line "_s + QString::number(line) + u" of a text long enough to need the scroller\n"_s;
    for (const bool wrapping : { true, false }) {
        SCOPED_TRACE(wrapping);
        Fixture fixture(text);
        if (!wrapping)
            fixture.controller.editing().toggleWordWrap();
        fixture.pane->resize(500, 300);
        fixture.pane->show();
        QApplication::processEvents();
        SourceTextEdit& editor = fixture.editor();
        ASSERT_EQ(editor.lineWrapMode() != QPlainTextEdit::NoWrap, wrapping);
        fixture.type(u"x"_s); // an edit keeps the tab's document while it is hidden
        const QTextBlock below = editor.document()->findBlockByNumber(1'000);
        editor.document()->documentLayout()->blockBoundingRect(below);
        ASSERT_GT(below.layout()->lineCount(), 0);

        const QUuid file = fixture.controller.view().selectedDocumentID();
        const QTextDocument* document = editor.document();
        fixture.controller.tabs().newDocument();
        QApplication::processEvents();
        fixture.controller.tabs().selectDocument(file);
        QApplication::processEvents();
        editor.viewport()->grab();
        ASSERT_EQ(editor.document(), document);
        EXPECT_GT(below.layout()->lineCount(), 0);
        EXPECT_TRUE(editor.verticalScrollBar()->isVisible());
        EXPECT_EQ(editor.horizontalScrollBar()->maximum(), 0);

        // A narrower view lays a wrapped text out again, to the new width; unwrapped lines need
        // no width, and a text of a million of them would get a layout for each.
        const int lines = editor.document()->lineCount();
        fixture.pane->resize(300, 300);
        QApplication::processEvents();
        editor.viewport()->grab();
        EXPECT_EQ(below.layout()->lineCount() == 0, wrapping);
        if (wrapping)
            EXPECT_GT(editor.document()->firstBlock().layout()->lineCount(), 1);
        else
            EXPECT_GT(editor.horizontalScrollBar()->maximum(), 0);
        EXPECT_GE(editor.document()->lineCount(), lines);
    }
}

TEST(SourceEditorPane, TurningWrappingOffAndOnLaysOutNoParagraphForAnotherWidth)
{
    // A layout for another width gives every paragraph a text layout (650 ms for a million
    // lines): the new wrap needs only the lines Qt's new text option cleared.
    QString text = QString(400, u'w').replace(u"wwwww"_s, u"word "_s) + u'\n';
    for (int line = 0; line < 1'200; ++line)
        text += u"line "_s + QString::number(line) + u'\n';
    Fixture fixture(text);
    fixture.pane->resize(300, 300);
    fixture.pane->show();
    QApplication::processEvents();
    SourceTextEdit& editor = fixture.editor();
    ASSERT_NE(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    int relayouts = 0;
    QObject::connect(editor.document()->documentLayout(), &QAbstractTextDocumentLayout::update,
        [&relayouts](const QRectF& rect) { relayouts += rect == QRectF(0., 0., 1e9, 1e9) ? 1 : 0; });
    const QTextBlock first = editor.document()->firstBlock();
    for (const bool wrapping : { false, true }) {
        SCOPED_TRACE(wrapping);
        fixture.controller.editing().toggleWordWrap();
        QApplication::processEvents();
        editor.viewport()->grab();
        EXPECT_EQ(relayouts, 0);
        EXPECT_EQ(first.layout()->lineCount() > 1, wrapping);
        EXPECT_EQ(editor.horizontalScrollBar()->maximum() > 0, !wrapping);
    }
}

TEST(SourceEditorPane, ALongTabComesBackWithRoomToTypeAndEveryKeyKept)
{
    // Hidden, a long tab's texts share the tab's own; back in view they get copies with room to
    // type, made on a worker. A key typed before the copies are in makes its own, and the late
    // copies, of the text before the key, are not taken.
    QString original;
    while (original.size() < 20'000)
        original += u"lorem ipsum dolor\n"_s;
    original.squeeze(); // as a file's text comes: no room to spare
    for (const bool typeAtOnce : { false, true }) {
        SCOPED_TRACE(typeAtOnce);
        Fixture fixture(original);
        fixture.pane->setRoomOnWorkerLength(10'000);
        ASSERT_TRUE(waitForFill(*fixture.pane));
        const QUuid file = fixture.controller.view().selectedDocumentID();
        fixture.controller.tabs().newDocument();
        fixture.controller.tabs().selectDocument(file);
        ASSERT_TRUE(waitForFill(*fixture.pane));
        const auto finishRoom = [&fixture] {
            QDeadlineTimer deadline(30'000);
            while (fixture.pane->isMakingRoom() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::processEvents();
            ASSERT_FALSE(fixture.pane->isMakingRoom());
        };
        if (!typeAtOnce)
            finishRoom();
        fixture.port().setSelectionRange({ 0, 0 });
        fixture.type(u"Z"_s);
        finishRoom();
        fixture.type(u"Y"_s);
        EXPECT_EQ(fixture.text(), u"ZY"_s + original);
        EXPECT_EQ(documentText(fixture.editor()), u"ZY"_s + original);
        // The edits went into copies: the text the tab was opened with is as it was.
        EXPECT_EQ(*fixture.controller.view().activeDocument().originalDocument().textValue(), original);
        fixture.editor().undo();
        fixture.editor().undo();
        EXPECT_EQ(fixture.text(), original);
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

// Tabs of the same units in buffers of their own are told apart by buffer: a quick run of
// switches through them shows the last one's own text, and keys go into that tab alone.
TEST(SourceEditorPane, ARunOfSwitchesThroughTabsOfOneTextEndsInTheLastOneWithItsKeys)
{
    QString text;
    while (text.size() < 40'000)
        text += u"<item><name>alpha</name></item>\n"_s;
    Fixture fixture(text);
    fixture.pane->setRoomOnWorkerLength(10'000);
    ASSERT_TRUE(waitForFill(*fixture.pane));
    std::vector<QUuid> tabs { fixture.controller.view().selectedDocumentID() };
    for (int copy = 0; copy < 2; ++copy) {
        fixture.controller.tabs().newDocument();
        fixture.controller.setEditorText(QStringView(text).toString());
        tabs.push_back(fixture.controller.view().selectedDocumentID());
    }
    for (const std::size_t next : { 0U, 1U, 2U, 0U, 2U, 1U })
        fixture.controller.tabs().selectDocument(tabs[next]);
    ASSERT_TRUE(waitForFill(*fixture.pane));
    fixture.port().setSelectionRange({ 0, 0 });
    fixture.type(u"Z"_s);
    EXPECT_EQ(documentText(fixture.editor()), u"Z"_s + text);
    for (std::size_t each = 0; each < tabs.size(); ++each) {
        SCOPED_TRACE(each);
        fixture.controller.tabs().selectDocument(tabs[each]);
        ASSERT_TRUE(waitForFill(*fixture.pane));
        const QString expected = each == 1 ? u"Z"_s + text : text;
        EXPECT_EQ(fixture.text(), expected);
        EXPECT_EQ(documentText(fixture.editor()), expected);
    }
}

// The hex pane shows the bytes; the source pane, hidden meanwhile, holds no dump of them (a large
// one took the window's thread for the layout of a text nobody saw).
TEST(SourceEditorPane, HexViewLeavesTheHiddenEditorEmptyAndNoEditOrSlotChangesIt)
{
    InvocationPayload launch = QuorvaneWidgetTesting::payloadLaunch({});
    launch.sourceBytes = std::vector<std::uint8_t> { 'H', 'e', 'l', 'l', 'o', '\n', 0, 0xFF };
    QuorvaneWidgetTesting::WindowServices services;
    DocumentWindowController controller(
        launch, services.bus, services.settings, services.sessionStore, services.prompter, services.launcher);
    SourceEditorPane pane(controller);
    EXPECT_TRUE(pane.editor()->isReadOnly());
    EXPECT_EQ(pane.editor()->toPlainText(), QString());
    QTest::keyClicks(pane.editor(), u"zz"_s);
    controller.editorSelection().editor().replaceCharacters({ 0, 0 }, u"q"_s, std::nullopt);
    EXPECT_EQ(controller.view().activeDocument().editor(), u""_s);
    EXPECT_EQ(controller.view().activeDocument().binary(), *launch.sourceBytes);
    EXPECT_TRUE(pane.editHistory().entries().empty());

    // A new tab is text again, and writable.
    controller.tabs().newDocument();
    EXPECT_FALSE(pane.editor()->isReadOnly());
    QTest::keyClicks(pane.editor(), u"t"_s);
    EXPECT_EQ(controller.view().activeDocument().editor(), u"t"_s);
}

// A tab's text is read and decoded on the workers; what they freed sits at the end of their heaps,
// which trimming the heaps does not reach. Twenty closed tabs of 2 MB left the program 64 MiB
// above where it started that way.
TEST(SourceEditorPane, ClosingATabGivesBackWhatItsTextHeldOnTheWorkersHeaps)
{
    if (!glibcAllocator)
        GTEST_SKIP() << "another allocator than glibc's";
    Platform::keepLargeBuffersOnHeap();
    Fixture fixture(u"base"_s);
    fixture.controller.tabs().newDocument();
    // A worker's buffers, freed at the end of its heap.
    std::vector<char*> blocks(48 * mebibyte / blockSize);
    Quorvane::workerPool().start([&blocks] {
        for (char*& block : blocks) {
            block = static_cast<char*>(std::malloc(blockSize));
            std::memset(block, 1, blockSize);
        }
        for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
            std::free(*block);
    });
    Quorvane::workerPool().waitForDone();
    malloc_trim(0);
    ASSERT_GT(residentBytes(blocks), 32 * mebibyte) << "the worker's heap kept its freed end";

    fixture.controller.tabs().closeDocument();
    const QDeadlineTimer deadline(10'000);
    while (residentBytes(blocks) > 2 * mebibyte && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        Quorvane::workerPool().waitForDone(50);
    }
    EXPECT_LE(residentBytes(blocks), 2 * mebibyte);
}
