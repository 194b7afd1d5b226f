// Launches and their result: Paste Back, Cancel, closing and the keys that end a run.

#include "QuorvaneWindowEndToEnd.h"

#include "TemporaryFolder.h"
#include "ZephCore/TransformEngine/TextKindDetector.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "RootScreenshot.h"

using namespace Qt::StringLiterals;
using namespace QuorvaneWindowTesting;

TEST_F(QuorvaneWindow, PasteBackHandsTheTransformedTextToOutputAndClipboard)
{
    // The payload's text is "b\na\nb", as the Control Return test spells out. Sorted with
    // duplicates dropped it becomes "a\nb"; standard output then adds one line feed, while the
    // clipboard must hold the text without it.
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack", "lines.sortUnique"));
    ASSERT_TRUE(run.shown());
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-window.png"_s);
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "a\nb\n");
    EXPECT_EQ(runText({ "xclip", "-o", "-selection", "clipboard" }), "a\nb");
}

// `echo hi | quorvane --file /dev/stdin`: the launch reads its own standard input, as `<(echo hi)` gives
// one of its own descriptors.
TEST_F(QuorvaneWindow, APathToTheLaunchsOwnInputShowsWhatItHolds)
{
    QuorvaneWindowRun run({ u"--output-behavior"_s, u"copyOnly"_s, u"--file"_s, u"/dev/stdin"_s }, "hi\n");
    ASSERT_TRUE(run.shown());
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // The first line feed belongs to the text that was read, the second is the one standard output
    // adds.
    EXPECT_EQ(output, "hi\n\n");
}

TEST_F(QuorvaneWindow, ControlReturnAppliesTheSelectedTransformBeforeCopy)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("copyOnly"));
    ASSERT_TRUE(run.shown());
    // The transform has to be applied before the footer click, because the click ends the run.
    run.keys("ctrl+Return");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    const std::string text = "b\na\nb";
    // The expected text comes from the registry's own ranking, so a change of ranking moves both
    // sides together. What is pinned is that the window starts with the top-ranked transform
    // selected.
    const auto ranked
        = ZephCore::TransformRegistry::shared().ranked(text, ZephCore::TextKindDetector::detect(text));
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.toStdString(), ranked.front()->transform(text) + "\n");
}

TEST_F(QuorvaneWindow, ReturnPastesBackOutsideTheEditorAndBreaksTheLineInside)
{
    {
        QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack", "lines.sortUnique"));
        ASSERT_TRUE(run.shown());
        // With the focus off the editor, Return alone must end the run; no button is clicked here.
        run.focusTransformPicker();
        run.keys("Return");
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, "a\nb\n");
    }
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack", "lines.sortUnique"));
    ASSERT_TRUE(run.shown());
    run.clickEditor();
    // The caret goes behind the last "b" so that Return adds its line at the end: "a\nb" becomes
    // "a\nb\n", and output adds one more. Return does not end the run here, hence the click that
    // follows.
    run.keys("ctrl+End");
    run.keys("Return");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "a\nb\n\n");
}

TEST_F(QuorvaneWindow, CancelAndClosingEndWithoutResult)
{
    {
        QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack"));
        ASSERT_TRUE(run.shown());
        // Buttons count from the right: in a pasteBack launch 0 is Paste Back and 2 is Cancel.
        run.clickFooterButton(2);
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 1);
        // Not even the closing line feed may be written when there is no result.
        EXPECT_EQ(output, "");
    }
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack"));
    ASSERT_TRUE(run.shown());
    run.close();
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "");
}

TEST_F(QuorvaneWindow, TypingRightAfterLaunchGoesIntoTheTextForEveryLaunchKind)
{
    const TestSupport::TemporaryFolder folder("quorvane-focus");
    const QString path = QString::fromStdString((folder.path() / "notes.txt").string());
    {
        // The block closes the file, which flushes it before a launch reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("b\n");
    }
    // Three routes bring in the same "b\n". The caret must start at the front, so typing "x y"
    // gives "x yb\n".
    const std::pair<QStringList, QByteArray> launches[] = {
        { { u"--ephemeral-session"_s, u"--input-file"_s, path, u"--output-behavior"_s, u"pasteBack"_s }, {} },
        { { u"--input-stdin"_s, u"--output-behavior"_s, u"pasteBack"_s }, "b\n" },
        { { u"--payload-stdin"_s }, R"({"sourceText":"b\n","mode":"auto","outputBehavior":"pasteBack"})" },
    };
    for (const auto& [arguments, input] : launches) {
        QuorvaneWindowRun run(arguments, input);
        ASSERT_TRUE(run.shown()) << arguments.join(u' ').toStdString();
        // A space on the persistence button would flip it instead of typing.
        run.type("x y");
        run.clickFooterButton(0);
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 0);
        // Standard output ends the result with a line feed of its own.
        EXPECT_EQ(output, "x yb\n\n") << arguments.join(u' ').toStdString();
    }
}

TEST_F(QuorvaneWindow, CopyingEverythingGivesTheExactBytesBack)
{
    // These are the characters a Qt text document does not keep apart in its plain text: line ends
    // and separators become line feeds and U+00A0 a space. Copying has to go back to the original
    // characters.
    const QString text = u"one\r\ntwo\rthree\u2028four\u00A0five\u2029six\n"_s;
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, QByteArray::fromStdString(payloadJson(text, u"plain"_s)));
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+a");
    run.keys("ctrl+c");
    // The key is handled in another process, so the copy needs time to arrive. The run stays open
    // because an X11 selection is served by the program that owns it.
    QThread::msleep(300);
    EXPECT_EQ(runText({ "xclip", "-o", "-selection", "clipboard" }), text.toStdString());
}
