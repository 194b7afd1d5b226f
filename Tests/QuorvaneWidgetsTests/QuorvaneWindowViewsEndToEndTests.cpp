// The views beside the text: the JSON tree and the rendered HTML preview.

#include "QuorvaneWindowEndToEnd.h"

#include "TemporaryFolder.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "RootScreenshot.h"

#include <fstream>
#include <iterator>

using namespace Qt::StringLiterals;
using namespace QuorvaneWindowTesting;

TEST_F(QuorvaneWindow, ReturnAfterATreeClickPastesBackTheTextUntouched)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s },
        R"({"sourceText":"{\"b\":1,\"a\":[1,2]}","mode":"json","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    // The tree's third row, "a: [2]", sits in the preview pane above the footer.
    run.clickAt(75, run.height() - 145);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-tree-click.png"_s);
    // Keys typed in the tree never reach the text, and Return presses Paste Back.
    run.keys("z");
    run.keys("BackSpace");
    run.keys("Return");
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "{\"b\":1,\"a\":[1,2]}\n");
    EXPECT_EQ(runText({ "xclip", "-o", "-selection", "clipboard" }), "{\"b\":1,\"a\":[1,2]}");
}

TEST_F(QuorvaneWindow, ClickedWebLinkInThePreviewOpensTheDefaultBrowser)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const std::filesystem::path page = folder.path() / "page.html";
    const std::filesystem::path record = folder.path() / "browser-arguments";
    std::ofstream(page)
        << "<!DOCTYPE html><html><body style='margin:0'>"
           "<a href='https://example.com/path?q=1&amp;r=two#frag' style='position:fixed;inset:0;"
           "display:block;background:#cde'>the whole page is a link</a></body></html>";
    // A browser of the test's own: its desktop entry, the default for web links, records its arguments.
    const auto prepare
        =
            [&record](const std::filesystem::path& home) {
                const std::filesystem::path script = home / "fake-browser";
                std::ofstream(script)
                    << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '"
                    << record.string() << "'\n";
                std::filesystem::permissions(script, std::filesystem::perms::owner_all);
                std::filesystem::create_directories(home / "applications");
                std::ofstream(home / "applications" / "fake-browser.desktop")
                    << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << script.string()
                    << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
                std::ofstream(home / "mimeapps.list")
                    << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                       "x-scheme-handler/https=fake-browser.desktop\n";
            };
    QuorvaneWindowRun run({ u"--ephemeral-session"_s, u"--mode"_s, u"html"_s, u"--file"_s,
                              QString::fromStdString(page.string()) },
        {}, prepare);
    ASSERT_TRUE(run.shown());
    // The page paints into the window that mapped at launch: its first web view keeps the native
    // window, which neither goes away nor comes back under another id.
    EXPECT_TRUE(run.watch().waitForPixels(0xccddee, 10'000));
    ASSERT_TRUE(run.watch().unbroken());
    // The source goes away and the page fills the window.
    run.keys("shift+ctrl+r");
    QThread::msleep(3000);
    TestSupport::saveRootScreenshot(
        QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-html-preview.png"_s);
    run.clickCentre();
    for (int attempt = 0; attempt < 50 && !std::filesystem::exists(record); ++attempt)
        QThread::msleep(100);
    QThread::msleep(200);
    std::ifstream recorded(record);
    const std::string arguments((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    EXPECT_EQ(arguments, "https://example.com/path?q=1&r=two#frag\n");
    EXPECT_TRUE(run.stillShown());
    // The page has the focus now and must leave the window's keys alone: the source comes back.
    run.keys("shift+ctrl+r");
    QThread::msleep(800);
    TestSupport::saveRootScreenshot(
        QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-html-source-back.png"_s);
    // A file launch copies: Cancel is the second button from the right.
    run.clickFooterButton(1);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "");
}

TEST_F(QuorvaneWindow, JSONTreeClickLeavesTheTextAsItWas)
{
    const TestSupport::TemporaryFolder folder("quorvane-json-tree");
    const QString path = QString::fromStdString((folder.path() / "large.json").string());
    // 300,000 characters, parsed behind the "Building JSON tree" overlay, with CR LF line ends
    // and a non-ASCII key that must come back byte for byte.
    QByteArray text = "{\r\n  \"caf\xc3\xa9\": [";
    for (int i = 0; text.size() < 300'000; ++i)
        text += "\r\n    {\"id\": " + QByteArray::number(i) + ", \"ok\": true},";
    text += "\r\n    null\r\n  ]\r\n}";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QuorvaneWindowRun run({ u"--ephemeral-session"_s, u"--input-file"_s, path, u"--mode"_s, u"json"_s,
                              u"--output-behavior"_s, u"pasteBack"_s },
        {});
    ASSERT_TRUE(run.shown());
    QThread::msleep(1500);
    // The tree's second row ("café: [...]") lies a little below the middle of the preview pane's top.
    run.clickAt(120, run.height() / 2 + 137);
    QThread::msleep(600);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-json-tree.png"_s);
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.size(), text.size() + 1);
    EXPECT_TRUE(output == text + "\n");
}

// A page's own script runs only in the user's HTML document: a file named as one, or one put in
// HTML mode on the command line. A file that is HTML by its content alone shows with scripts off.
TEST_F(QuorvaneWindow, OnlyTheUsersOwnHTMLDocumentRunsItsScripts)
{
    const TestSupport::TemporaryFolder folder("quorvane-scripts");
    const std::string page = "<p style='margin:0;height:160px;background:#cde'>shown</p>"
                             "<img src=x onerror=\"document.body.style.background='#f80'\">";
    struct Case {
        const char* file;
        bool htmlMode;
        bool runs;
    };
    for (const Case& c : { Case { "notes", false, false }, Case { "report.csv", false, false },
             Case { "page.html", false, true }, Case { "notes", true, true } }) {
        SCOPED_TRACE(std::string(c.file) + (c.htmlMode ? " in HTML mode" : ""));
        const std::filesystem::path file = folder.path() / c.file;
        std::ofstream(file) << page;
        QStringList arguments { u"--ephemeral-session"_s };
        if (c.htmlMode)
            arguments << u"--mode"_s << u"html"_s;
        QuorvaneWindowRun run(arguments << u"--file"_s << QString::fromStdString(file.string()), {});
        ASSERT_TRUE(run.shown());
        ASSERT_TRUE(run.watch().waitForPixels(0xccddee, 2000, std::chrono::seconds(30)));
        if (c.runs) {
            EXPECT_TRUE(run.watch().waitForPixels(0xff8800, 2000, std::chrono::seconds(10)));
        } else {
            QThread::msleep(2000);
            EXPECT_LT(run.watch().pixelsNear(0xff8800), 100);
        }
    }
}
