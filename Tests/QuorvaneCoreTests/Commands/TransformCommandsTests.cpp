#include "Quorvane/Core/Commands/TransformCommands.h"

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
    window.controller.finishAppearance();
    EXPECT_EQ(window.tab().editor, u"a\nb"_s);
    EXPECT_TRUE(window.tab().isDirty);
    window.controller.finishAppearance();
    EXPECT_EQ(window.tab().editor, u"a\nb"_s);

    // Not from the command line: nothing is applied.
    payload.launchedViaCLI = false;
    Window other(payload);
    other.controller.finishAppearance();
    EXPECT_EQ(other.tab().editor, u"b\na\nb"_s);
}

TEST(TransformCommands, ApplyTransformsTheSelectionOrTheWholeText)
{
    Window window(payloadWith(u"c\nb\na\r\nz"_s));
    window.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    window.controller.editorSelection().publish({ 0, 5 }, { { 0, 5 } }, 9);
    QuorvaneTesting::FakeSourceEditor editor(window.controller);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor, u"a\nb\nc\r\nz"_s);
    // One edit over the selection, which stays on the sorted lines.
    EXPECT_EQ(editor.replaced, (std::vector<IndexRange> { { 0, 5 } }));
    EXPECT_EQ(window.controller.editorSelection().range(), (IndexRange { 0, 5 }));

    // The menu command applies as the button does.
    window.controller.editorSelection().publish({ 3, 0 }, { { 3, 0 } }, 9);
    window.controller.transforms().setSelectedTransformId(u"text.uppercase"_s);
    window.bus.post(QuorvaneMenuAction::applyTransform);
    EXPECT_EQ(window.tab().editor, u"A\nB\nC\r\nZ"_s);
}

TEST(TransformCommands, FailedTransformLeavesTheTextAndSaysWhyUntilTheNextEdit)
{
    Window window(payloadWith(u"{not json"_s));
    window.controller.transforms().setSelectedTransformId(u"json.minify"_s);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().editor, u"{not json"_s);
    ASSERT_TRUE(window.tab().lastError);
    EXPECT_TRUE(window.tab().lastError->startsWith(u"Transform failed: "_s));

    window.controller.setEditorText(u"{not json}"_s);
    EXPECT_EQ(window.tab().lastError, std::nullopt);

    // No transform, or an unknown one: nothing happens and nothing is said.
    for (const std::optional<QString>& id :
        { std::optional<QString>(), std::optional<QString>(u"no.such"_s) }) {
        window.controller.transforms().setSelectedTransformId(id);
        window.controller.transforms().applyTransform();
        EXPECT_EQ(window.tab().editor, u"{not json}"_s);
        EXPECT_EQ(window.tab().lastError, std::nullopt);
    }
}

TEST(TransformCommands, CycleWrapsAndRestartsFromTheTop)
{
    Window window(payloadWith(u"b\na"_s));
    const auto choices = window.controller.transforms().transformChoices();
    ASSERT_GE(choices.size(), 2u);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[0].id);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[1].id);
    window.controller.transforms().setSelectedTransformId(choices.back().id);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[0].id);
    window.controller.transforms().setSelectedTransformId(u"no.such"_s);
    window.controller.transforms().cycleTransformShortcut();
    EXPECT_EQ(window.tab().selectedTransformId, choices[0].id);

    // A key string neither cycles nor transforms.
    window.controller.setMode(AppMode::zephkeys);
    window.controller.transforms().setSelectedTransformId(u"lines.sort"_s);
    window.controller.transforms().cycleTransformShortcut();
    window.controller.transforms().applyTransform();
    EXPECT_EQ(window.tab().selectedTransformId, u"lines.sort"_s);
    EXPECT_EQ(window.tab().editor, u"b\na"_s);
}
