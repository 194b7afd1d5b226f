#include "Quorvane/Core/Commands/TransformCommands.h"

#include "Quorvane/Core/Commands/TransformOutcome.h"
#include "Quorvane/Fakes/HeldRunner.h"

#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Window/WindowTestFixture.h"

#include "QtPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

TEST(TransformCommands, LaunchTransformAppliesOnceToTheWholeText)
{
    InvocationPayload payload = payloadWith(u"b\na\nb"_s);
    payload.preferredTransform = u"lines.sortUnique"_s;
    Window window(payload);
    QSignalSpy ready(&window.bus, &CommandBus::posted);
    window.controller.appear();
    window.controller.probe().finishAppearance();
    EXPECT_EQ(window.tab().editor(), u"a\nb"_s);
    EXPECT_TRUE(window.tab().isDirty());
    window.controller.probe().finishAppearance();
    EXPECT_EQ(window.tab().editor(), u"a\nb"_s);

    // Not from the command line: nothing is applied.
    payload.launchedViaCLI = false;
    Window other(payload);
    other.controller.probe().finishAppearance();
    EXPECT_EQ(other.tab().editor(), u"b\na\nb"_s);
}

TEST(TransformCommands, ApplyTransformsTheSelectionOrTheWholeText)
{
    Window window(payloadWith(u"c\nb\na\r\nz"_s));
    window.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    window.controller.editorSelection().publish({ 0, 5 }, { { 0, 5 } }, 9);
    QuorvaneTesting::FakeSourceEditor editor(window.controller);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor(), u"a\nb\nc\r\nz"_s);
    // One edit over the selection, which stays on the sorted lines.
    EXPECT_EQ(editor.replaced, (std::vector<IndexRange> { { 0, 5 } }));
    EXPECT_EQ(window.controller.editorSelection().range(), (IndexRange { 0, 5 }));

    // The menu command applies as the button does.
    window.controller.editorSelection().publish({ 3, 0 }, { { 3, 0 } }, 9);
    window.controller.transforms().setSelectedTransformId(u"text.uppercase"_s);
    window.bus.post(QuorvaneMenuAction::applyTransform);
    EXPECT_EQ(window.tab().editor(), u"A\nB\nC\r\nZ"_s);
}

TEST(TransformCommands, FailedTransformLeavesTheTextAndSaysWhyUntilTheNextEdit)
{
    Window window(payloadWith(u"{not json"_s));
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor(), u"{not json"_s);
    ASSERT_TRUE(window.tab().lastError());
    EXPECT_TRUE(window.tab().lastError()->startsWith(u"Transform failed: "_s));

    window.controller.setEditorText(u"{not json}"_s);
    EXPECT_EQ(window.tab().lastError(), std::nullopt);

    // No transform, or an unknown one: nothing happens and nothing is said.
    for (const std::optional<QString>& id :
        { std::optional<QString>(), std::optional<QString>(u"no.such"_s) }) {
        window.controller.transforms().setSelectedTransformId(id);
        window.controller.transforms().applyTransform();
        EXPECT_EQ(window.tab().editor(), u"{not json}"_s);
        EXPECT_EQ(window.tab().lastError(), std::nullopt);
    }
}

TEST(TransformCommands, CycleWrapsAndRestartsFromTheTop)
{
    Window window(payloadWith(u"b\na"_s));
    const auto choices = window.controller.transforms().transformChoices();
    ASSERT_GE(choices.size(), 2u);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId(), choices[0].id);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId(), choices[1].id);
    window.controller.transforms().setSelectedTransformId(choices.back().id);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId(), choices[0].id);
    window.controller.transforms().setSelectedTransformId(u"no.such"_s);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId(), choices[0].id);

    // A key string neither cycles nor transforms.
    window.controller.setMode(AppMode::zephkeys);
    window.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    window.controller.transforms().cycleTransformShortcut();
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().selectedTransformId(), u"lines.sort"_s);
    EXPECT_EQ(window.tab().editor(), u"b\na"_s);
}

namespace {

// A JSON array of `count` ones: past the length transformed on the window's thread.
QString longJSON(int count)
{
    return u'[' + QStringList(count, u"1"_s).join(u", "_s) + u']';
}

} // namespace

// A long text is transformed on a worker while the tab says so; the tab can be left, and the
// result lands only in the tab it came from, with its text and target unchanged, and only when no
// newer request came after it.
TEST(TransformCommands, ALongTransformRunsOnAWorkerTheUserCanLeave)
{
    QuorvaneFakes::HeldRunner runner(QuorvaneFakes::HeldRunner::Rounds::untilIdle);
    const QString text = longJSON(30'000);
    ASSERT_GT(text.size(), TransformOutcome::immediateLength);
    Window window(payloadWith(text));
    window.controller.probe().setBackgroundRunner(runner);
    QuorvaneTesting::FakeSourceEditor editor(window.controller);
    const QUuid first = window.tab().id();

    // Left for a new tab: the worker's result waits, and goes in as one edit when the tab, its
    // text unchanged, is shown again.
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor(), text);
    EXPECT_EQ(window.tab().lastError(), u"Running JSON Minify\u2026"_s);
    EXPECT_FALSE(runner.held.empty());
    window.controller.tabs().newDocument();
    EXPECT_NE(window.tab().id(), first);
    runner.finishAll();
    QCoreApplication::processEvents();
    EXPECT_NE(window.tab().id(), first);
    editor.replaced.clear();
    window.controller.tabs().selectDocument(first);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.tab().editor(), QString(text).remove(u' '));
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    EXPECT_EQ(editor.replaced, (std::vector<IndexRange> { { 0, text.size() } }));
    // Undone: the tab holds its text again, nothing selected.
    editor.undo();
    editor.select({ 0, 0 });
    EXPECT_EQ(window.tab().editor(), text);

    // An edit meanwhile drops it.
    window.controller.transforms().applyTransform();
    window.controller.setEditorText(text + u' ');
    runner.finishAll();
    EXPECT_EQ(window.tab().editor(), text + u' ');
    EXPECT_EQ(window.tab().lastError(), u"Transform dropped: the text changed while it ran."_s);

    // Of two requests only the newer places its result, as one edit of the source view.
    window.controller.setEditorText(text);
    window.controller.transforms().applyTransform();
    window.controller.transforms().setSelectedTransformId(u"json.beautify"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().lastError(), u"Running JSON Beautify\u2026"_s);
    editor.replaced.clear();
    runner.finishAll();
    EXPECT_TRUE(window.tab().editor().startsWith(u"[\n  1,\n  1,"_s));
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
    EXPECT_EQ(editor.replaced, (std::vector<IndexRange> { { 0, text.size() } }));

    // A newer request in another tab clears the older one's line there.
    window.controller.setEditorText(text);
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    window.controller.transforms().applyTransform();
    window.controller.tabs().newDocument();
    window.controller.setEditorText(u"b\na"_s);
    window.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor(), u"a\nb"_s);
    runner.finishAll();
    window.controller.tabs().selectDocument(first);
    EXPECT_EQ(window.tab().editor(), text);
    EXPECT_EQ(window.tab().lastError(), std::nullopt);
}

// A short text whose result grows past what the window's thread makes goes to a worker as well;
// its failure comes back to the tab's line.
TEST(TransformCommands, AShortTextWithALargeResultRunsOnAWorker)
{
    QuorvaneFakes::HeldRunner runner(QuorvaneFakes::HeldRunner::Rounds::untilIdle);
    // 5,000 zeros 500 arrays deep: some 10 KB that pretty-print to about 5 MB.
    const QString nested = QString(500, u'[') + QStringList(5000, u"0"_s).join(u',') + QString(500, u']');
    Window window(payloadWith(nested));
    window.controller.probe().setBackgroundRunner(runner);
    window.controller.transforms().setSelectedTransformId(u"json.beautify"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor(), nested);
    runner.finishAll();
    EXPECT_GT(window.tab().editor().size(), 4 << 20);
    EXPECT_EQ(window.tab().lastError(), std::nullopt);

    window.controller.setEditorText(u"{\"a\": "_s + longJSON(30'000));
    window.controller.transforms().setSelectedTransformId(u"json.beautify"_s);
    window.controller.transforms().applyTransform();
    runner.finishAll();
    ASSERT_TRUE(window.tab().lastError());
    EXPECT_TRUE(window.tab().lastError()->startsWith(u"Transform failed: Invalid JSON: "_s));
}

// 80,000 attributes on one element cost libxml2 seconds: Apply hands them to a worker and returns.
TEST(TransformCommands, XMLWithManyAttributesGoesToAWorker)
{
    QuorvaneFakes::HeldRunner runner;
    QString xml = u"<a"_s;
    for (int i = 0; i < 80'000; ++i)
        xml += u" a"_s + QString::number(i) + u"=\"\""_s;
    xml += u"/>"_s;
    Window window(payloadWith(xml));
    window.controller.probe().setBackgroundRunner(runner);
    window.controller.transforms().setSelectedTransformId(u"xml.beautify"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().lastError(), u"Running XML Beautify\u2026"_s);
    EXPECT_FALSE(runner.held.empty());
    // The window goes on: a new tab, and the worker's work is never run here.
    window.controller.tabs().newDocument();
    EXPECT_EQ(window.controller.view().documents().size(), 2u);
    runner.held.clear();
}

namespace {

// Runs the held job `index` and its end, as the pool would.
void finishHeld(QuorvaneFakes::HeldRunner& runner, std::size_t index)
{
    auto [work, done] = runner.held.at(index);
    work();
    done();
}

} // namespace

// Ranking and checking read the whole text with every transform's check: past a short length a
// worker does it, the tab keeps its selection meanwhile, and only the latest request's answer is
// taken.
TEST(TransformCommands, RankingAndCheckingALongerTextRunOnAWorkerAndTheLatestRequestWins)
{
    QuorvaneFakes::HeldRunner runner;
    Window window(payloadWith(u"{}"_s));
    window.controller.probe().setBackgroundRunner(runner);

    const QString longText = longJSON(130'000);
    ASSERT_GT(longText.size(), TransformCommands::rankedAtEveryChangeLength);
    // A pre-selection on a mode switch of a long text.
    window.controller.setEditorText(longText);
    runner.held.clear();
    window.controller.transforms().setSelectedTransformId(u"text.uppercase"_s);
    window.controller.setMode(AppMode::xml);
    window.controller.setMode(AppMode::json);
    ASSERT_EQ(runner.held.size(), 2U);
    EXPECT_EQ(window.tab().selectedTransformId(), u"text.uppercase"_s);
    finishHeld(runner, 0);
    EXPECT_EQ(window.tab().selectedTransformId(), u"text.uppercase"_s);
    finishHeld(runner, 1);
    const auto choices = window.controller.transforms().transformChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(window.tab().selectedTransformId(), choices.front().id);
    // Known now: the same text and mode again is answered at once.
    runner.held.clear();
    window.controller.setMode(AppMode::xml);
    runner.held.clear();
    window.controller.setMode(AppMode::json);
    EXPECT_TRUE(runner.held.empty());
    EXPECT_EQ(window.tab().selectedTransformId(), choices.front().id);
    // Other units of the same length are ranked anew, not taken for the text known.
    QString other = longText;
    other[other.size() / 2] = u'#';
    window.controller.setEditorText(other);
    runner.held.clear();
    window.controller.setMode(AppMode::xml);
    EXPECT_EQ(runner.held.size(), 1U);

    // The check of the selected transform after each change of a text past the short length.
    const QString words = QString(TransformCommands::checkedAtOnceLength + 1, u'w');
    window.controller.setEditorText(longJSON(3000));
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    runner.held.clear();
    window.controller.setEditorText(words);
    window.controller.setEditorText(words + u'!');
    ASSERT_EQ(runner.held.size(), 2U);
    finishHeld(runner, 0);
    EXPECT_EQ(window.tab().selectedTransformId(), u"json.minify"_s);
    finishHeld(runner, 1);
    EXPECT_NE(window.tab().selectedTransformId(), u"json.minify"_s);
}
