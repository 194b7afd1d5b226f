// Editing: undo and history per tab, find and replace, column blocks, markup keys, transforms and snippets.

#include "QuorvaneWindowEndToEnd.h"

#include "Quorvane/Core/Editor/RectangularText.h"
#include "Quorvane/Core/Editor/Snippets.h"
#include "TemporaryFolder.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "RootScreenshot.h"

#include <map>

using namespace Qt::StringLiterals;
using namespace QuorvaneWindowTesting;

TEST_F(QuorvaneWindow, EachTabRollsBackOnlyItsOwnEdits)
{
    QuorvaneWindowRun run(
        { u"--payload-stdin"_s }, R"({"sourceText":"base","mode":"plain","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    run.type("A1");
    run.keys("ctrl+n");
    QThread::msleep(200);
    run.type("B1");
    // The history lists this tab's typing alone; Return rolls back to before it.
    run.keys("ctrl+alt+z");
    QThread::msleep(500);
    run.keys("Return");
    QThread::msleep(300);
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(output.contains("base"));
    EXPECT_FALSE(output.contains("B1"));
}

TEST_F(QuorvaneWindow, UndoAndTheEditHistoryOutliveASwitchToAnotherTab)
{
    for (const bool throughHistory : { false, true }) {
        SCOPED_TRACE(throughHistory ? "history" : "undo");
        QuorvaneWindowRun run(
            { u"--payload-stdin"_s }, R"({"sourceText":"base","mode":"plain","outputBehavior":"pasteBack"})");
        ASSERT_TRUE(run.shown());
        run.type("x");
        run.keys("ctrl+n");
        run.type("y");
        run.keys("ctrl+shift+Tab");
        if (throughHistory) {
            // The dialog lists this tab's typing; Return rolls back to before it.
            run.keys("ctrl+alt+z");
            ASSERT_TRUE(run.waitForDialog());
            run.keys("Return");
        } else {
            run.keys("ctrl+z");
        }
        run.clickFooterButton(0);
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, "base\n");
    }
}

TEST_F(QuorvaneWindow, FindPanelSelectsMatchesAndReplacesAllWithARegexTemplate)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s },
        R"({"sourceText":"alpha=one\nbeta=two\nalpha","mode":"plain","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+f");
    QThread::msleep(300);
    run.type("alpha");
    // Return selects the first match in the editor; typing replaces it.
    run.keys("Return");
    QThread::msleep(300);
    run.type("A");
    QThread::msleep(200);
    // Ctrl+G steps on to the next match, the last line's.
    run.keys("ctrl+g");
    QThread::msleep(200);
    run.type("Z");
    QThread::msleep(200);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-find-panel.png"_s);

    // The pattern, its template and the Regex switch, all from the keyboard; then Replace All.
    run.keys("ctrl+f");
    QThread::msleep(300);
    run.keys("ctrl+a");
    run.type("(\\w+)=(\\w+)");
    run.keys("Tab");
    run.type("$2=$1");
    run.keys("Tab");
    run.keys("space");
    QThread::msleep(300);
    // Replace All: the fourth button of the panel, which sits 14 from the window's right edge and
    // 8 below the line under the header (one line of controls here): 75 from the window's top.
    run.clickAt(run.width() - 14 - 111, 75 + 141);
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(
        QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-find-replace-all.png"_s);
    run.keys("Escape");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "one=A\ntwo=beta\nZ\n");
}

TEST_F(QuorvaneWindow, ControlVInTheFindFieldPastesThereAndLeavesTheDocument)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s },
        R"({"sourceText":"first word\nsecond word","mode":"plain","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    setClipboardText("second");
    run.keys("ctrl+f");
    QThread::msleep(300);
    run.keys("ctrl+v");
    QThread::msleep(200);
    run.keys("Return");
    QThread::msleep(300);
    // The pasted query found the second line's word, now selected in the editor.
    run.type("2nd");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "first word\n2nd word\n");
}

TEST_F(QuorvaneWindow, RunKeysTypesTheKeyStringIntoTheScratchPaneThroughZeph)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s },
        R"({"sourceText":"Hi {enter}","mode":"zephkeys","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    // Nothing was typed at launch.
    run.keys("ctrl+Return");
    QThread::msleep(2000);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-run-keys.png"_s);
    // The scratch pane has the focus: copy what zeph typed there.
    run.keys("ctrl+a");
    run.keys("ctrl+c");
    QThread::msleep(300);
    EXPECT_EQ(clipboardText(), "Hi \n");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // zeph's own output stays out of the result.
    EXPECT_EQ(output, "Hi {enter}\n");
}

TEST_F(QuorvaneWindow, ColumnBlockCopiesItsRowsAndAnotherQuorvanePastesThemAtTheCaretColumn)
{
    // Long equal lines: whichever columns the pointer crosses, each row is the same piece.
    const QString pattern = u"abcdefghijklmnopqrstuvwxyz0123456789"_s;
    QString text;
    for (int line = 0; line < 60; ++line)
        text += QString::number(line).rightJustified(2, u'0') + u':' + pattern + pattern + u'\n';
    QuorvaneWindowRun source(
        { u"--payload-stdin"_s }, QByteArray::fromStdString(payloadJson(text, u"plain"_s)));
    ASSERT_TRUE(source.shown());
    const int lineHeight = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing();
    const int x = source.width() / 2;
    const int y = source.height() / 2;
    source.drag(x - 40, y, x + 40, y + 2 * lineHeight, "alt+shift");
    QThread::msleep(300);
    TestSupport::saveRootScreenshot(
        QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-column-block.png"_s);
    source.keys("ctrl+c");
    QThread::msleep(300);
    const QStringList rows = QString::fromStdString(clipboardTarget("UTF8_STRING")).split(u'\n');
    ASSERT_EQ(rows.size(), 3) << rows.join(u'|').toStdString();
    EXPECT_FALSE(rows.front().isEmpty());
    EXPECT_TRUE((pattern + pattern).contains(rows.front())) << rows.front().toStdString();
    EXPECT_EQ(rows[1], rows.front());
    EXPECT_EQ(rows[2], rows.front());
    const QJsonObject payload = QJsonDocument::fromJson(
        QByteArray::fromStdString(clipboardTarget("com.dunmere.quorvane.rectangular-text")))
                                    .object();
    EXPECT_EQ(payload.value(u"version"_s).toInt(), 1);
    EXPECT_EQ(payload.value(u"lines"_s).toArray(), QJsonArray::fromStringList(rows));

    // A second program reads the block from the clipboard while the first still offers it.
    const QString target = u"0123\nab\n"_s;
    QuorvaneWindowRun paste(
        { u"--payload-stdin"_s }, QByteArray::fromStdString(payloadJson(target, u"plain"_s)));
    ASSERT_TRUE(paste.shown());
    paste.keys("ctrl+Home");
    paste.keys("Right");
    paste.keys("Right");
    paste.keys("ctrl+v");
    QThread::msleep(300);
    paste.clickFooterButton(0);
    const auto [status, output] = paste.finish();
    EXPECT_EQ(status, 0);
    const QString expected = Quorvane::RectangularText::paste(target, {}, 2, rows).text;
    EXPECT_EQ(output, expected.toUtf8() + '\n');
}

TEST_F(QuorvaneWindow, ControlBBoldsTheSelectedWordAsOneUndoableEdit)
{
    for (const bool undo : { false, true }) {
        QuorvaneWindowRun run({ u"--payload-stdin"_s },
            QByteArray::fromStdString(payloadJson(u"make this bold"_s, u"markdown"_s)));
        ASSERT_TRUE(run.shown());
        run.keys("ctrl+Home");
        for (int letter = 0; letter < 4; ++letter)
            run.keys("shift+Right");
        run.keys("ctrl+b");
        QThread::msleep(200);
        if (undo)
            run.keys("ctrl+z");
        QThread::msleep(200);
        run.clickFooterButton(0);
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, undo ? "make this bold\n" : "**make** this bold\n");
    }
}

TEST_F(QuorvaneWindow, SVGTransformFromTheContextMenuIsSaved)
{
    const TestSupport::TemporaryFolder folder("quorvane-svg");
    const QString path = QString::fromStdString((folder.path() / "shape.svg").string());
    const QByteArray original = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\">\n"
                                "<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/>\n</svg>\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    QuorvaneWindowRun run({ u"--ephemeral-session"_s, u"--file"_s, path }, {});
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+Home");
    run.keys("Down");
    for (int step = 0; step < 3; ++step)
        run.keys("Right");
    // The editor's menu from the keyboard; its last entries are the transform prompt and the snippets.
    run.keys("Menu");
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(
        QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-context-menu.png"_s);
    run.keys("Up");
    run.keys("Up");
    run.keys("Return");
    QThread::msleep(800);
    run.keys("Return");
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(
        QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-svg-transform.png"_s);
    // Back in the window after its dialog, also where no window manager gives the focus back.
    run.clickEditor();
    run.keys("ctrl+s");
    QThread::msleep(500);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" transform=\""))
        << saved.toStdString();
    EXPECT_TRUE(saved.startsWith(original.left(original.indexOf('\n') + 1)));
}

TEST_F(QuorvaneWindow, SnippetsPopUpPutsTheChosenBodyAtTheCaret)
{
    std::map<QString, std::vector<Quorvane::Snippet>> byGroup;
    for (const Quorvane::Snippet& snippet : Quorvane::snippets(Quorvane::AppMode::shell))
        byGroup[snippet.group.value_or(QString())].push_back(snippet);
    ASSERT_FALSE(byGroup.empty());
    const auto& [group, list] = *byGroup.begin();
    QuorvaneWindowRun run(
        { u"--payload-stdin"_s }, QByteArray::fromStdString(payloadJson(u"\n"_s, u"shell"_s)));
    ASSERT_TRUE(run.shown());
    run.moveMouse(run.width() / 3, run.height() / 3);
    run.keys("ctrl+Home");
    run.keys("ctrl+alt+i");
    QThread::msleep(500);
    run.keys("Down");
    if (!group.isEmpty())
        run.keys("Right");
    run.keys("Return");
    QThread::msleep(300);
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, (Quorvane::snippetInsertion(list.front().body).text + u"\n\n"_s).toUtf8());
}
