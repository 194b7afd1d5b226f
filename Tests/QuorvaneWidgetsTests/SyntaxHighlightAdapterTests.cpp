/*
 * Checks that the colours and bracket pairs shown in the source editor agree with what the engine
 * computes from the tab's exact text. Fixture builds a controller and an editor pane without a
 * window; a test edits through key events, pastes or the editor port, calls settle to let the
 * colouring catch up, and compares every block's formats with a fresh engine pass. Long texts take
 * another path, coloured after the keystroke and block by block as they come into view, and their
 * bracket pairs are built on a worker. Those tests wait for the worker first and only then
 * compare.
 */
#include "Quorvane/Panes/SyntaxHighlightAdapter.h"

#include "Quorvane/Core/Base/CommandBus.h"
#include "Quorvane/Core/Base/ProcessLauncher.h"
#include "Quorvane/Core/Editor/SourceTextMirror.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "Quorvane/Panes/SourceEditorPane.h"
#include "Quorvane/Panes/SyntaxPalette.h"
#include "WidgetTestServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <QScrollBar>

#include <gtest/gtest.h>

#include <random>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using SyntaxHighlighter::ColorRole;

namespace {

// The pane is laid out at a fixed size but not shown; tests that depend on what is in view call
// show themselves. The constructor settles, so a test starts with the first colouring done.
struct Fixture {
    explicit Fixture(QString text, AppMode mode = AppMode::json)
        : controller(QuorvaneWidgetTesting::payloadLaunch(std::move(text)), bus, settings, sessionStore,
            prompter, launcher)
        , pane(std::make_unique<SourceEditorPane>(controller))
    {
        controller.setMode(mode);
        pane->resize(600, 400);
        settle();
    }

    SyntaxHighlightAdapter& adapter() { return pane->syntaxHighlighting(); }
    // Waits for a worker's build of the bracket pairs to end.
    void finishMateBuild()
    {
        // Events must run while waiting, because the worker's result is taken over on this thread.
        // The limit of a minute turns a build that never ends into a failure instead of a hang.
        // The assertion leaves only this helper, not the test that called it.
        QDeadlineTimer deadline(60'000);
        while (adapter().isMateIndexBuilding() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(adapter().isMateIndexBuilding());
    }
    QPlainTextEdit& editor() { return *pane->editor(); }
    QString text() const { return controller.view().activeDocument().editor(); }
    void settle()
    {
        // The first round of events delivers what the last edit has queued, flush then completes
        // the colouring, and the second round handles what that caused. Events alone are not
        // enough: a pass over a long text can still be pending after them.
        QCoreApplication::processEvents();
        adapter().flush();
        QCoreApplication::processEvents();
    }

    // Every block's formats against a pass of the engine over the tab's exact text. Each block
    // stands for the exact text from where the one before ended and its line break, if any.
    void expectBlocksShowTheEngineRuns()
    {
        const QString exact = text();
        // One role per UTF-16 unit of the exact text, or an empty vector when the mode or the
        // setting gives no colours. In that case each block is expected to have no formats at all.
        const std::vector<ColorRole> roles = SyntaxHighlighter::roles(
            exact, controller.view().effectiveMode(), controller.editing().storedSyntaxHighlighting());
        qsizetype start = 0;
        for (QTextBlock block = editor().document()->begin(); block.isValid(); block = block.next()) {
            // A block's length counts its separator, which is not part of its text, hence the
            // minus one.
            const qsizetype length = block.length() - 1;
            // This has to be fatal: it also proves that start plus length stays within the exact
            // text, and the span below is cut from the roles on that ground.
            ASSERT_EQ(exact.mid(start, length), block.text()) << "block " << block.blockNumber();
            QList<QTextLayout::FormatRange> expected;
            if (!roles.empty()) {
                const std::span<const ColorRole> line(roles.data() + start, static_cast<std::size_t>(length));
                // The runs are counted from the start of the block's own slice, as the layout's
                // format ranges are, so no offset needs to be added.
                for (const SyntaxHighlighter::Run& run : SyntaxHighlighter::runsOf(line))
                    expected.append({ static_cast<int>(run.location), static_cast<int>(run.length),
                        adapter().format(run.role) });
            }
            ASSERT_EQ(block.layout()->formats(), expected)
                << "block " << block.blockNumber() << " of " << exact.left(200).toStdString();
            start += length;
            // Steps over the break that ended the block: two units for a CR LF pair, one for a
            // lone CR, LF or paragraph separator, none between the parts of a split long line. In
            // the text of the first test below, the first block ends at 15 and the next starts at
            // 17; that one ends at 27 before a lone CR, so the third starts at 28.
            if (exact.mid(start, 2) == u"\r\n"_s)
                start += 2;
            else if (start < exact.size() && QStringView(u"\r\n\u2029").contains(exact[start]))
                ++start;
        }
        // Reaching the exact end shows that the blocks together cover the text, with nothing
        // missing after the last one.
        EXPECT_EQ(start, exact.size());
    }

    CommandBus bus;
    QuorvaneFakes::FakeSettingsStore settings;
    QuorvaneFakes::FakeSessionStore sessionStore;
    QuorvaneFakes::FakePrompter prompter;
    DetachedProcessLauncher launcher;
    // The controller takes the services above it, and the pane takes the controller, so the order
    // of the members is the order of construction. The pane goes first on destruction.
    DocumentWindowController controller;
    std::unique_ptr<SourceEditorPane> pane;
};

// Gives at least the asked number of units of JSON with mixed line breaks: LF after the opening
// bracket, CR LF elsewhere. The closing null takes up the comma of the last object, so the whole
// is well formed.
QString longJson(qsizetype units)
{
    QString text = u"[\n"_s;
    for (int index = 0; text.size() < units; ++index)
        text += u"  {\"id\": %1, \"name\": \"item %1\", \"tags\": [\"a\", \"b\"], \"on\": true},\r\n"_s.arg(
            index);
    return text + u"  null\r\n]\r\n"_s;
}

} // namespace

TEST(SyntaxHighlightAdapter, BlocksShowTheEngineRunsAfterRandomEdits)
{
    // Chosen to upset the colouring of what follows: quotes and backslashes open or close strings,
    // and lone halves of a CR LF pair can join or split line breaks when edited. The emoji takes
    // two units.
    const QString pieces[] = { u"\""_s, u"{"_s, u"}"_s, u"["_s, u":"_s, u","_s, u"1"_s, u"true"_s, u" "_s,
        u"a"_s, u"\r\n"_s, u"\r"_s, u"\n"_s, u"\\"_s, u"😀"_s };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Gives a number from 0 to bound minus one, and 0 when the bound is 0. The generator's
        // sequence is fixed by the standard and the remainder adds no library-dependent step, so a
        // seed named in a failure replays the same edits.
        const auto below = [&](qsizetype bound) {
            return static_cast<qsizetype>(
                random() % static_cast<std::uint32_t>(std::max<qsizetype>(1, bound)));
        };
        Fixture fixture(u"{\"a\": [1, \"x\"],\r\n \"b\": null\r}\n"_s);
        fixture.expectBlocksShowTheEngineRuns();
        SourceEditorPort& bridge = fixture.controller.editorSelection().editor();
        for (int step = 0; step < 40; ++step) {
            const qsizetype length = fixture.text().size();
            const QString piece = pieces[below(std::ssize(pieces))];
            switch (below(5)) {
            case 0:
                // The position may equal the length, which puts the caret at the very end.
                bridge.setSelectionRange({ below(length + 1), 0 });
                // Keys type printable ASCII only; line breaks and emoji arrive through pastes.
                QTest::keyClicks(&fixture.editor(), piece.size() == 1 && piece[0] >= u' ' ? piece : u"\""_s);
                break;
            case 1:
                QGuiApplication::clipboard()->setText(piece + pieces[below(std::ssize(pieces))]);
                // Up to two units are selected, so the paste replaces text about as often as it
                // only inserts some. Position and length are drawn in that order, as a braced list
                // is evaluated from left to right.
                bridge.setSelectionRange({ below(length + 1), below(3) });
                fixture.editor().paste();
                break;
            case 2:
                bridge.setSelectionRange({ below(length + 1), below(3) });
                QTest::keyClick(&fixture.editor(), Qt::Key_Backspace);
                break;
            case 3:
                bridge.setSelectionRange({ below(length + 1), 0 });
                QTest::keyClick(&fixture.editor(), Qt::Key_Return);
                break;
            default:
                bridge.requestUndo();
                break;
            }
            // Now and then the colours catch up between edits, as they do between keystrokes.
            if (below(3) == 0)
                QCoreApplication::processEvents();
        }
        // The comparison comes only after all forty steps, so wrong colours left behind by any
        // edit in between would still show here.
        fixture.settle();
        fixture.expectBlocksShowTheEngineRuns();
    }
}

TEST(SyntaxHighlightAdapter, EveryPartOfALongLineGetsItsSliceOfTheRoles)
{
    // A string runs across the first part's end, where a surrogate pair moves the end one unit on.
    const qsizetype part = SourceTextMirror::longLinePart;
    // Two blanks, the quote and part minus 4 letters make part minus 1 units, so the emoji's two
    // halves sit on either side of the cut. The first part must take both and is therefore one
    // unit longer than usual.
    QString line = u"  \""_s + QString(part - 4, u'a') + u"😀\""_s;
    while (line.size() < 10'000 - 20)
        line += u", 12, true, \"xy\""_s;
    // The loop above stops between 9,980 and 9,995 units; blanks fill up to 9,999 and the comma
    // makes the length exact whatever the value of part.
    line += QString(10'000 - 1 - line.size(), u' ') + u","_s;
    ASSERT_EQ(line.size(), 10'000);
    Fixture fixture(u"[\r\n  {\"a\": null},\r\n"_s + line + u"\n  false\r\n]\r\n"_s);
    fixture.pane->show();
    fixture.settle();
    // Two lines, three parts of the long line, two lines and the empty last line.
    ASSERT_EQ(fixture.editor().document()->blockCount(), 8);
    EXPECT_EQ(fixture.editor().document()->findBlockByNumber(2).length() - 1, part + 1);
    fixture.expectBlocksShowTheEngineRuns();

    // A quote typed into the first part opens a string that the later parts now show; the parts
    // keep their ends, so the first is one unit longer than a fresh display would make it.
    const qsizetype longLine = fixture.text().indexOf(line);
    // Two units in is just before the string's own quote. After the typed one, the pair of quotes
    // is an empty string and the old closing quote opens a new one, which changes the roles far
    // behind the edit.
    fixture.controller.editorSelection().editor().setSelectionRange({ longLine + 2, 0 });
    QTest::keyClicks(&fixture.editor(), u"\""_s);
    fixture.settle();
    ASSERT_EQ(fixture.editor().document()->blockCount(), 8);
    EXPECT_EQ(fixture.editor().document()->findBlockByNumber(2).length() - 1, part + 2);
    fixture.expectBlocksShowTheEngineRuns();
}

TEST(SyntaxHighlightAdapter, WithoutWrappingTheBottomRowIsColouredToItsLinesEnd)
{
    // A long text, coloured block by block as it shows; its long line is the view's bottom row.
    QString line = u"  ["_s;
    while (line.size() < SourceTextMirror::longLinePart * 3)
        line += u"12, true, \"xy\", "_s;
    line += u"0],\n"_s;
    QString text = u"[\n"_s;
    for (int index = 0; index < 40; ++index)
        text += u"  {\"id\": %1},\n"_s.arg(index);
    // Block 0 is the opening bracket and blocks 1 to 40 are the objects, so the long line starts
    // at block 41.
    const int longLine = 41;
    // The rest pushes the text over the limit for colouring at once. Its own opening bracket and
    // line break, two units, are dropped because the array is already open.
    text += line + longJson(SyntaxHighlightAdapter::synchronousLimit).mid(2);
    Fixture fixture(text);
    // Wrapping is on at first, so one toggle turns it off; the assertion below guards against a
    // changed default, which would make this test check the wrong mode.
    fixture.controller.editing().toggleWordWrap();
    fixture.pane->show();
    fixture.settle();
    QPlainTextEdit& editor = fixture.editor();
    ASSERT_EQ(editor.lineWrapMode(), QPlainTextEdit::NoWrap);
    const QRect area = editor.viewport()->rect();
    // The number of whole rows above the bottom one. With a height of 400 and a line spacing of 17
    // it would be 23; scrolling to 18 then puts block 41 in row 23, the last one, which is cut off
    // by the edge.
    const int rows = (area.height() - 1) / editor.fontMetrics().lineSpacing();
    editor.verticalScrollBar()->setValue(longLine - rows);
    fixture.settle();
    const QTextBlock bottom = editor.cursorForPosition(area.bottomRight()).block();
    ASSERT_EQ(bottom.blockNumber(), longLine);
    ASSERT_EQ(bottom.text(), line.left(bottom.length() - 1));
    // Goes over the parts after the first one up to the end of the line. They are separate blocks
    // drawn on the same row, so colouring only the block found at the bottom would leave them
    // plain. The minus one leaves out the line break.
    for (QTextBlock part = bottom.next(); part.position() < bottom.position() + line.size() - 1;
         part = part.next()) {
        SCOPED_TRACE(part.blockNumber());
        EXPECT_FALSE(part.layout()->formats().isEmpty());
    }
}

TEST(SyntaxHighlightAdapter, ALineLongerThanTheLimitShowsUncolouredAndTheOthersKeepTheirColours)
{
    // The two lengths lie on either side of the limit: a line of exactly the limit still gets
    // colours, one unit more does not. The short line before it must keep its colours in both
    // cases.
    for (const qsizetype length :
        { SyntaxHighlightAdapter::colouredLineLimit, SyntaxHighlightAdapter::colouredLineLimit + 1 }) {
        SCOPED_TRACE(length);
        QString line = u"["_s;
        while (line.size() < length - 1)
            line += u"1,"_s;
        // Cut and closed to hit the length exactly. Depending on whether it is odd or even, the
        // cut falls after a digit or after a comma, which makes no difference to whether the line
        // is coloured.
        line = line.left(length - 1) + u"]"_s;
        ASSERT_EQ(line.size(), length);
        Fixture fixture(u"{\"a\": true}\n"_s + line + u"\n"_s);
        fixture.pane->show();
        fixture.settle();
        const QTextBlock first = fixture.editor().document()->begin();
        EXPECT_FALSE(first.layout()->formats().isEmpty());
        EXPECT_EQ(
            first.next().layout()->formats().isEmpty(), length > SyntaxHighlightAdapter::colouredLineLimit);
    }
}

TEST(SyntaxHighlightAdapter, RecolouringIsNoEditAndFollowsModeSwitchAndPalette)
{
    Fixture fixture(u"{\"a\": 1}\r\n"_s);
    QTest::keyClicks(&fixture.editor(), u"[2]"_s);
    fixture.settle();
    const QString typed = fixture.text();
    // The undo steps of the document and the entries of the pane's own history are noted after the
    // typing. Colours are applied again several times below, and none of that may add to either
    // count.
    const int undoSteps = fixture.editor().document()->availableUndoSteps();
    const std::size_t entries = fixture.pane->editHistory().entries().size();
    const auto keyFormatOfFirstBlock
        = [&] { return fixture.editor().document()->begin().layout()->formats(); };
    ASSERT_FALSE(keyFormatOfFirstBlock().isEmpty());

    fixture.controller.setMode(AppMode::plain);
    fixture.settle();
    EXPECT_TRUE(keyFormatOfFirstBlock().isEmpty());
    fixture.controller.setMode(AppMode::json);
    fixture.settle();
    fixture.expectBlocksShowTheEngineRuns();

    // Turning the setting off must empty the formats of every block, which the full comparison
    // checks because the engine then returns no roles. Turning it on again must bring them back
    // without an edit.
    fixture.controller.editing().setSyntaxHighlighting(false);
    fixture.settle();
    EXPECT_TRUE(keyFormatOfFirstBlock().isEmpty());
    fixture.expectBlocksShowTheEngineRuns();
    fixture.controller.editing().setSyntaxHighlighting(true);
    fixture.settle();
    EXPECT_FALSE(keyFormatOfFirstBlock().isEmpty());

    QPalette dark = fixture.editor().palette();
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    // The formats hold fixed colours, so a new palette has to lead to new formats and another
    // colouring, although the text stays as it is.
    fixture.editor().setPalette(dark);
    fixture.settle();
    EXPECT_EQ(fixture.adapter().format(ColorRole::stringColor).foreground().color(),
        SyntaxPalette::color(ColorRole::stringColor, dark));
    fixture.expectBlocksShowTheEngineRuns();

    EXPECT_EQ(fixture.text(), typed);
    EXPECT_EQ(fixture.editor().document()->availableUndoSteps(), undoSteps);
    EXPECT_EQ(fixture.pane->editHistory().entries().size(), entries);
    // Undo still takes back the typing, and only it.
    fixture.controller.editorSelection().editor().requestUndo();
    // The three typed characters go in one step, and the CR LF at the end comes back unchanged.
    EXPECT_EQ(fixture.text(), u"{\"a\": 1}\r\n"_s);
}

TEST(SyntaxHighlightAdapter, LongTextsAreColouredOffTheKeystrokeAndStaleResultsAreDropped)
{
    Fixture fixture(longJson(2 * SyntaxHighlightAdapter::synchronousLimit + 1000));
    fixture.pane->show();
    std::vector<bool> appliedCurrentText;
    // Each time colours are applied, the slot notes whether they belong to the text of that
    // moment. A result computed for an earlier keystroke would leave a false in the list, and the
    // loop further down would find it.
    QObject::connect(&fixture.adapter(), &SyntaxHighlightAdapter::applied, &fixture.adapter(),
        [&] { appliedCurrentText.push_back(fixture.adapter().colouredText() == fixture.text()); });
    fixture.controller.editorSelection().editor().setSelectionRange({ 1, 0 });
    // The quotes are typed one by one near the start, so each key changes the roles of much of the
    // text behind it and overtakes the pass the key before it started.
    for (const QString& key : { u"\""_s, u"x"_s, u"\""_s }) {
        QTest::keyClicks(&fixture.editor(), key);
        QCoreApplication::processEvents();
        // The keystroke has been handled and the text stored while the pass still runs.
        EXPECT_TRUE(fixture.adapter().isPassPending());
        EXPECT_NE(fixture.adapter().colouredText(), fixture.text());
    }
    fixture.settle();
    EXPECT_EQ(fixture.adapter().colouredText(), fixture.text());
    ASSERT_FALSE(appliedCurrentText.empty());
    for (const bool current : appliedCurrentText)
        EXPECT_TRUE(current);
    // The blocks in view show the final colours; the last ones do once they scroll into view.
    const QTextBlock last = fixture.editor().document()->lastBlock().previous();
    EXPECT_TRUE(last.layout()->formats().isEmpty());
    fixture.editor().setTextCursor(QTextCursor(last));
    fixture.editor().ensureCursorVisible();
    QCoreApplication::processEvents();
    EXPECT_FALSE(last.layout()->formats().isEmpty());
    EXPECT_FALSE(fixture.editor().document()->begin().next().layout()->formats().isEmpty());
}

TEST(SyntaxHighlightAdapter, MateIndexFollowsTheText)
{
    Fixture fixture(u"{\"a\": [1, \")\"]}"_s);
    QTest::keyClicks(&fixture.editor(), u"x"_s); // caret after "x" at 1
    // The x went in front of the brace, so the brace is at 1. Each caret position, both ends
    // included, is compared with a direct search of the text; the parenthesis inside the string
    // must not count as a bracket.
    const QString text = fixture.text();
    for (qsizetype caret = 0; caret <= text.size(); ++caret)
        EXPECT_EQ(fixture.adapter().mateIndex().mate(caret),
            SourceStructureMatcher::bracketMate(text, caret, AppMode::json))
            << caret;
    EXPECT_EQ(fixture.adapter().mateIndex().mate(text.size())->open.location, 1);
}

TEST(SyntaxHighlightAdapter, WorkerBuiltMateIndexMatchesAFreshBuildAndAStaleOneIsDropped)
{
    Fixture fixture(longJson(2 * SyntaxHighlightAdapter::synchronousLimit));
    SyntaxHighlightAdapter& adapter = fixture.adapter();
    // The pane may have started a build of its own at a pause: either way, wait for it to end.
    const auto finishBuild = [&] { fixture.finishMateBuild(); };

    // Edits first, then a build: it answers as a fresh index of the edited text does.
    fixture.controller.editorSelection().editor().setSelectionRange({ 1, 0 });
    QTest::keyClicks(&fixture.editor(), u"[{"_s);
    // The text ends in the closing bracket and CR LF, so three units from the end is just before
    // that bracket. The typed one lands in front of it, and is then four units from the end.
    fixture.controller.editorSelection().editor().setSelectionRange({ fixture.text().size() - 3, 0 });
    QTest::keyClicks(&fixture.editor(), u"]"_s);
    fixture.settle();
    finishBuild();
    adapter.buildMateIndexInBackground();
    finishBuild();
    ASSERT_TRUE(adapter.isMateIndexCurrent());
    const QString text = fixture.text();
    // Built from scratch as the yardstick. The carets cover the edited places at both ends and a
    // few in between, as trying each position of a long text would take too long.
    const SourceMateIndex fresh(text, AppMode::json);
    for (const qsizetype caret : { qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(40),
             qsizetype(77), text.size() / 2, text.size() - 4, text.size() - 3, text.size() })
        EXPECT_EQ(adapter.mateIndex().mate(caret), fresh.mate(caret)) << caret;
    // The typed "[" pairs with the typed "]" (the "{" after it has no mate).
    ASSERT_TRUE(adapter.mateIndex().mate(2));
    EXPECT_EQ(adapter.mateIndex().mate(2)->open.location, 1);
    EXPECT_EQ(adapter.mateIndex().mate(2)->close.location, text.size() - 4);

    // A key typed while the worker builds makes its pairs stale: they are not taken.
    adapter.buildMateIndexInBackground(); // current already: nothing to build
    EXPECT_FALSE(adapter.isMateIndexBuilding());
    QTest::keyClicks(&fixture.editor(), u"x"_s);
    fixture.settle();
    finishBuild();
    adapter.buildMateIndexInBackground();
    // The worker may be done before this line is reached, so either state is accepted. Only if it
    // is still building does the next key overtake it, and only then can the test demand that its
    // pairs are dropped.
    ASSERT_TRUE(adapter.isMateIndexBuilding() || adapter.isMateIndexCurrent());
    const bool builtInTime = adapter.isMateIndexBuilding();
    fixture.controller.editorSelection().editor().setSelectionRange({ 1, 0 });
    QTest::keyClicks(&fixture.editor(), u"("_s);
    finishBuild();
    if (builtInTime) {
        EXPECT_FALSE(adapter.isMateIndexCurrent());
    }
    adapter.buildMateIndexInBackground();
    finishBuild();
    // The colouring pass for the same text may land after the build: it keeps the pairs.
    fixture.settle();
    ASSERT_TRUE(adapter.isMateIndexCurrent());
    // Caret 2 is now right behind the typed parenthesis, so pairs from before that key would give
    // another answer.
    EXPECT_EQ(adapter.mateIndex().mate(2), SourceMateIndex(fixture.text(), AppMode::json).mate(2));
}

TEST(SyntaxHighlightAdapter, MateOnAFreshEditOfALongTextIsFoundNearbyWhileTheTablesAreBuilt)
{
    // A parenthesis pair wider than the nearby reach, a near bracket pair and a tag pair.
    const QString filler(SyntaxHighlightAdapter::nearbyMateReach + 100, u'y');
    Fixture fixture(u"<r>("_s + filler + u")[b]</r>"_s, AppMode::xml);
    SyntaxHighlightAdapter& adapter = fixture.adapter();
    const auto finishBuild = [&] { fixture.finishMateBuild(); };
    // Ends the build for the text as loaded, so that the one seen below can only belong to the
    // text after the edit.
    finishBuild();
    const qsizetype square = fixture.text().indexOf(u'[');
    fixture.controller.editorSelection().editor().setSelectionRange({ square + 1, 0 });
    QTest::keyClicks(&fixture.editor(), u"x"_s); // "[xb]"
    const QString text = fixture.text();
    // Each match names the opening, the closing and the whole stretch as a start and a length.
    // With the typed x the square brackets span 4 units; the parentheses run from 3 to the unit
    // before the square bracket, which makes square minus 3 units.
    const SourceMateMatch near { { square, 1 }, { square + 3, 1 }, { square, 4 } };
    const SourceMateMatch wide { { 3, 1 }, { square - 1, 1 }, { 3, square - 3 } };
    const SourceMateMatch tags { { 0, 3 }, { text.size() - 4, 4 }, { 0, text.size() } };
    const struct {
        qsizetype caret;
        EditorMate indexing;
        EditorMate built;
    } cases[] = {
        { square + 1, { near, std::nullopt, true }, { near, tags, false } },
        { 4, { std::nullopt, std::nullopt, true }, { wide, tags, false } },
        { 1, { std::nullopt, std::nullopt, true }, { std::nullopt, tags, false } },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(adapter.mateAt(entry.caret), entry.indexing) << entry.caret;
    // Asked for, the tables are built on a worker, not here.
    EXPECT_FALSE(adapter.isMateIndexCurrent());
    EXPECT_TRUE(adapter.isMateIndexBuilding());
    // The same questions are asked again after the worker has finished: the answers may only be
    // completed, so the near pair found at first must be the same in both columns.
    finishBuild();
    ASSERT_TRUE(adapter.isMateIndexCurrent());
    for (const auto& entry : cases)
        EXPECT_EQ(adapter.mateAt(entry.caret), entry.built) << entry.caret;
}

// Screenshots of coloured JSON and Markdown in a light and a dark palette, kept as CI artifacts;
// each shows the string or heading colour of its palette.
TEST(SyntaxHighlightAdapter, ScreenshotsShowTheColoursInLightAndDark)
{
    const QString json
        = u"{\n  \"name\": \"Quorvane\",\n  \"version\": 1.5,\n  \"tags\": [\"editor\", \"viewer\"],\n"
          u"  \"enabled\": true,\n  \"owner\": null\n}\n"_s;
    const QString markdown
        = u"# Heading\n\nSome *emphasis*, **strong** and `code`, a [link](https://x.org).\n\n"
          u"- item one\n- item two\n1. ordered\n\n```\nfenced code\n```\n"_s;
    struct Shot {
        const char* name;
        QString text;
        AppMode mode;
        ColorRole shown;
    };
    for (const Shot& shot : { Shot { "json", json, AppMode::json, ColorRole::stringColor },
             Shot { "markdown", markdown, AppMode::markdown, ColorRole::headingColor } }) {
        for (const bool darkPalette : { false, true }) {
            Fixture fixture(shot.text, shot.mode);
            QPalette palette = fixture.editor().palette();
            // Only the background and text colours are set; the role colours are derived from
            // them, which is how the adapter tells a light palette from a dark one.
            palette.setColor(QPalette::Base, darkPalette ? QColor(30, 30, 30) : QColor(255, 255, 255));
            palette.setColor(QPalette::Text, darkPalette ? QColor(230, 230, 230) : QColor(20, 20, 20));
            fixture.editor().setPalette(palette);
            fixture.pane->show();
            fixture.settle();
            const QImage image = fixture.editor().viewport()->grab().toImage();
            const QString path = QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/syntax-"_s
                + QString::fromUtf8(shot.name) + (darkPalette ? u"-dark.png"_s : u"-light.png"_s);
            QDir().mkpath(QStringLiteral(QUORVANE_SCREENSHOT_DIR));
            // The picture is saved before it is judged, so it is there to look at when the count
            // below fails.
            image.save(path);
            const QColor wanted = SyntaxPalette::color(shot.shown, palette);
            int near = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Counts pixels whose channel differences add up to less than 40. A pixel off
                    // by 10, 10 and 15 still counts with 35. The margin allows for smoothed glyph
                    // edges, which blend the text colour with the background.
                    near += std::abs(pixel.red() - wanted.red()) + std::abs(pixel.green() - wanted.green())
                            + std::abs(pixel.blue() - wanted.blue())
                        < 40;
                }
            EXPECT_GT(near, 20) << shot.name << (darkPalette ? " dark" : " light");
        }
    }
}
