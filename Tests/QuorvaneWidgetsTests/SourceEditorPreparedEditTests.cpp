// Edits of a long text made on a worker, and a long line filled in pieces.
#include "SourceEditorPaneFixture.h"

#include "Quorvane/Core/Editor/SourceIndentation.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace SourceEditorPaneTesting;

namespace {

// Gives the event loop time until the pane has no work left, for at most 30 seconds. False means
// the time ran out, so callers assert on it before they look at the text.
bool waitForEdit(const SourceEditorPane& pane)
{
    const QDeadlineTimer deadline(30'000);
    // All three states are asked again at each turn, so the wait goes on when one kind of work
    // follows another.
    const auto busy = [&pane] { return pane.isPreparingEdit() || pane.isFilling() || pane.isMakingMirror(); };
    while (busy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !busy();
}

void press(Fixture& fixture, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&fixture.editor(), key, modifiers);
}

} // namespace

// While the edit is being made the old text stays in place, keys are ignored and the window will
// not write. The result then arrives as one history entry and one undo step.
TEST(SourceEditorPane, AnEditOfALongTextIsMadeOnAWorkerAsOneUndoStepThatRestoresTheExactText)
{
    struct Case {
        const char* name;
        bool large; // over the paragraphs that start a new document
        std::function<void(Fixture&)> edit;
        std::function<QString(const QString&)> expected;
        IndexRange selection;
    };
    const QString original = textOfEveryBreak(30);
    const QString replacement = u"one\r\ntwo"_s;
    // The same indentation is worked out here directly, so the worker's result is compared with a
    // plain call on the same text.
    const SourceIndentation::Edit indent = SourceIndentation::adjust(original, { 0, original.size() }, false);
    const std::vector<Case> cases {
        { "replace all, in a new document", true,
            [&](Fixture& fixture) {
                fixture.port().replaceCharacters({ 0, original.size() }, replacement, IndexRange { 0, 3 });
            },
            [&](const QString&) { return replacement; }, { 0, 3 } },
        { "replace a stretch", false,
            [&](Fixture& fixture) {
                // Without a given selection the caret goes behind the new text: 5 plus the three
                // units of "[x]" is 8.
                fixture.port().replaceCharacters({ 5, 10 }, u"[x]"_s, std::nullopt);
            },
            [](const QString& text) { return QString(text).replace(5, 10, u"[x]"_s); }, { 8, 0 } },
        { "indent every line, made on the worker", false,
            [](Fixture& fixture) {
                fixture.editor().selectAll();
                fixture.port().indentSelection();
            },
            [&](const QString& text) {
                return QString(text).replace(indent.block.location, indent.block.length, indent.replacement);
            },
            indent.selection },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Fixture fixture(original);
        ASSERT_TRUE(waitForEdit(*fixture.pane));
        // The limit is measured against the text, not the edit: the text has 440 units, so even
        // replacing ten of them is prepared. It is lowered only after the first fill has ended.
        fixture.pane->setPreparedEditLength(64);
        // With at least 30 paragraphs the text is over 20 and far below 100,000, so this one
        // number picks which way the edit goes in.
        fixture.pane->setLargeEditParagraphs(test.large ? 20 : 100'000);
        const std::size_t entries = fixture.history().size();
        test.edit(fixture);
        // Nothing has changed yet, and keys change nothing meanwhile.
        ASSERT_TRUE(fixture.pane->isPreparingEdit());
        EXPECT_FALSE(fixture.controller.canWriteOrHandBack());
        fixture.type(u"q"_s);
        EXPECT_EQ(fixture.text(), original);
        ASSERT_TRUE(waitForEdit(*fixture.pane));
        const QString edited = fixture.text();
        EXPECT_EQ(edited, test.expected(original));
        EXPECT_EQ(fixture.range(), test.selection);
        EXPECT_EQ(fixture.history().size(), entries + 1);
        EXPECT_EQ(fixture.history().back().beforeText, original);
        EXPECT_TRUE(fixture.controller.canWriteOrHandBack());
        // Undo and redo are waited for as well, so the checks do not rely on them being done when
        // the key press returns.
        press(fixture, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(waitForEdit(*fixture.pane));
        EXPECT_EQ(fixture.text(), original);
        press(fixture, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitForEdit(*fixture.pane));
        EXPECT_EQ(fixture.text(), edited);
    }
}

// Leaving the tab drops the unfinished edit at once, before any event is handled, and frees the
// window to write. Coming back shows the old text, without "gone".
TEST(SourceEditorPane, AnotherTabShownWhileAnEditIsMadeLetsGoOfIt)
{
    const QString original = textOfEveryBreak(30);
    Fixture fixture(original);
    ASSERT_TRUE(waitForEdit(*fixture.pane));
    fixture.pane->setPreparedEditLength(64);
    const QUuid edited = fixture.controller.view().activeDocument().id();
    fixture.port().replaceCharacters({ 0, 4 }, u"gone"_s, std::nullopt);
    ASSERT_TRUE(fixture.pane->isPreparingEdit());
    fixture.controller.tabs().newDocument();
    EXPECT_FALSE(fixture.pane->isPreparingEdit());
    EXPECT_TRUE(fixture.controller.canWriteOrHandBack());
    fixture.controller.tabs().selectDocument(edited);
    ASSERT_TRUE(waitForEdit(*fixture.pane));
    EXPECT_EQ(fixture.text(), original);
    // Typing works again, which shows that the lock on keys went away together with the edit.
    fixture.type(u"ok"_s);
    EXPECT_TRUE(fixture.text().startsWith(u"ok"_s));
}

// The line is a little over three parts long, so it cannot go in at one stroke while it is
// wrapped. Turning wrapping off ends the filling inside that very call, with the whole line in.
TEST(SourceEditorPane, AWrappedLongLineGoesInBetweenItsPartsAndWholeOnceWrappingStops)
{
    // One line of several parts, and no break in it.
    const QString line = QString(u"word "_s).repeated(3 * SourceTextMirror::longLinePart / 5 + 7);
    for (const bool stopWrapping : { false, true }) {
        SCOPED_TRACE(stopWrapping ? "wrapping stops" : "wrapped");
        Fixture fixture(u"short"_s);
        fixture.pane->setFillParts(64, 64);
        fixture.controller.setEditorText(line);
        ASSERT_TRUE(fixture.pane->isFilling());
        const QString shown = fixture.pane->session().mirror().displayText();
        // At most one part may be in at this point; a line put in whole would be more than three
        // times as long.
        EXPECT_LT(documentText(fixture.editor()).size(), SourceTextMirror::longLinePart + 1);
        if (stopWrapping) {
            fixture.controller.editing().toggleWordWrap();
            EXPECT_FALSE(fixture.pane->isFilling());
        }
        ASSERT_TRUE(waitForFill(*fixture.pane));
        EXPECT_EQ(documentText(fixture.editor()), shown);
        EXPECT_EQ(fixture.text(), line);
    }
}

// Both ways end with the same document as a pane that made its mirror at once, whether the making
// is left to finish or broken off and started again.
TEST(SourceEditorPane, ALongTextShownAfreshHasItsMirrorMadeOnAWorkerAndTakesNoKeyMeanwhile)
{
    const QString original = textOfEveryBreak(30);
    const Fixture shownAtOnce(original);
    for (const bool leaveMeanwhile : { false, true }) {
        SCOPED_TRACE(leaveMeanwhile ? "hex view again meanwhile" : "waited for");
        Fixture fixture(original);
        fixture.controller.hex().setHexView(true);
        // A pane that never showed the text: leaving the hex view shows it afresh.
        fixture.pane.reset();
        fixture.pane = std::make_unique<SourceEditorPane>(fixture.controller);
        // The limit has to be set before the hex view is left, since leaving it is what starts the
        // making.
        fixture.pane->setMirrorOnWorkerLength(64);
        fixture.controller.hex().setHexView(false);
        ASSERT_TRUE(fixture.pane->isMakingMirror());
        EXPECT_FALSE(fixture.controller.canWriteOrHandBack());
        fixture.type(u"q"_s);
        EXPECT_EQ(fixture.text(), original);
        if (leaveMeanwhile) {
            fixture.controller.hex().setHexView(true);
            // Going back to the hex view gives up the unfinished mirror at once; leaving it again
            // starts afresh.
            EXPECT_FALSE(fixture.pane->isMakingMirror());
            fixture.controller.hex().setHexView(false);
        }
        ASSERT_TRUE(waitForEdit(*fixture.pane));
        EXPECT_EQ(documentText(fixture.editor()), documentText(*shownAtOnce.pane->editor()));
        EXPECT_TRUE(fixture.controller.canWriteOrHandBack());
        fixture.type(u"q"_s);
        // There is one "q", not two: the key pressed during the making was dropped and not kept
        // for later.
        EXPECT_EQ(fixture.text(), u"q"_s + original);
    }
}
