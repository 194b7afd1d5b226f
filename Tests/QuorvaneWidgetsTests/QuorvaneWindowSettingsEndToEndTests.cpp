// The window around the text: its switches, stay on top, Help and Settings.

#include "QuorvaneWindowEndToEnd.h"

#include "Quorvane/Core/Settings/SettingsKeys.h"

#include "PrivateDesktop.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "RootScreenshot.h"

#include <fstream>
#include <iterator>

using namespace Qt::StringLiterals;
using namespace QuorvaneWindowTesting;

TEST_F(QuorvaneWindow, BothLineNumberKeysFlipTheStoredSwitch)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack"));
    ASSERT_TRUE(run.shown());
    const auto stored = [&run] {
        QFile file(QString::fromStdString((run.home() / "com.dunmere.Quorvane.ini").string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The store is written when the key is handled: on a busy machine that is later than a fixed wait.
    run.keys("ctrl+alt+l");
    EXPECT_TRUE(eventually([&] { return stored().contains("QuorvaneShowLineNumbers=true"); }, 5'000))
        << stored().toStdString();
    run.keys("shift+ctrl+l");
    EXPECT_TRUE(eventually([&] { return stored().contains("QuorvaneShowLineNumbers=false"); }, 5'000))
        << stored().toStdString();
    run.clickFooterButton(2);
    run.finish();
}

TEST_F(QuorvaneWindow, APlainWindowMapsNoLibraryItDoesNotUseAndKeepsItsWindowForItsFirstPage)
{
    // A diagram's text, shown as plain text until the mode steps to Mermaid.
    QuorvaneWindowRun run({ u"--payload-stdin"_s },
        QByteArray::fromStdString(payloadJson(u"flowchart TD\n  A --> B\n"_s, u"plain"_s)));
    ASSERT_TRUE(run.shown());
    // Icons are read when first painted: a key handled after the window's first paint (the line
    // numbers switch, stored at once) shows that the window has painted.
    run.keys("ctrl+alt+l");
    const QString stored = QString::fromStdString((run.home() / "com.dunmere.Quorvane.ini").string());
    ASSERT_TRUE(
        eventually([&stored] { return fileBytes(stored).contains("QuorvaneShowLineNumbers=true"); }, 30'000));
    // Loaded by the first page, print, link or revealed file; the hand-over socket needs none. An
    // image read without a format, a theme's icon among them, loads every image plugin (SVG too).
    for (const char* library :
        { "libQt6WebEngineCore", "libQt6Network", "libQt6PrintSupport", "libgio-2.0", "libxml2",
            "libQuorvaneDesktop", "libQuorvaneWebEngine", "libQt6Svg", "imageformats/", "iconengines/" }) {
        SCOPED_TRACE(library);
        EXPECT_FALSE(run.mapsLibrary(library));
    }
    // Five steps of the mode, through JSON, XML, SVG and Markdown to Mermaid: the window's first
    // page shows at the third, and the diagram, drawn with its node fill, in the window the launch
    // mapped.
    for (int step = 0; step < 5; ++step)
        run.keys("ctrl+alt+m");
    EXPECT_TRUE(run.watch().waitForPixels(0xf4f1ff, 400));
    ASSERT_TRUE(run.watch().unbroken());
    run.close();
}

TEST_F(QuorvaneWindow, F1OpensHelpEscapeClosesItAndItComesBackInPlace)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack"));
    ASSERT_TRUE(run.shown());
    // A plain text window starts no web engine; the first Help does.
    EXPECT_FALSE(run.mapsWebEngine());
    run.keys("shift+F1");
    EXPECT_TRUE(visibleWindowNamed("Quorvane Help", 10).empty());
    run.keys("F1");
    const std::string help = visibleWindowNamed("Quorvane Help");
    ASSERT_FALSE(help.empty());
    TestSupport::WindowWatch helpWatch(help);
    EXPECT_TRUE(run.mapsWebEngine());
    QThread::msleep(1500);
    // Its page shows in the window that first mapped.
    EXPECT_TRUE(helpWatch.unbroken());
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-help.png"_s);
    const std::string placed = clientGeometry(help);
    runText({ "xdotool", "windowactivate", "--sync", help });
    run.keys("Escape");
    for (int attempt = 0; attempt < 30 && !visibleWindowNamed("Quorvane Help", 1).empty(); ++attempt)
        QThread::msleep(100);
    EXPECT_TRUE(visibleWindowNamed("Quorvane Help", 1).empty());
    run.activate();
    run.keys("F1");
    // Closing gives the native window up; the same window comes back in the same place.
    const std::string again = visibleWindowNamed("Quorvane Help");
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(clientGeometry(again), placed);
    run.activate();
    run.close();
    EXPECT_EQ(run.finish().first, 1);
}

TEST_F(QuorvaneWindow, StayOnTopKeyFlipsTheWindowStateAndTheStoredPreference)
{
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack"));
    ASSERT_TRUE(run.shown());
    EXPECT_TRUE(staysAbove(run.window()));
    run.keys("ctrl+alt+p");
    QThread::msleep(500);
    EXPECT_FALSE(staysAbove(run.window()));
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-unpinned.png"_s);
    // Still the same window, shown all along.
    EXPECT_TRUE(run.stillShown());
    run.keys("ctrl+alt+p");
    QThread::msleep(500);
    EXPECT_TRUE(staysAbove(run.window()));
    const QSettings stored(
        QString::fromStdString((run.home() / "com.dunmere.Quorvane.ini").string()), QSettings::IniFormat);
    EXPECT_EQ(stored.value(Quorvane::SettingsKeys::alwaysOnTop).toString(), u"true"_s);
    run.close();
    EXPECT_EQ(run.finish().first, 1);
}

TEST_F(QuorvaneWindow, SettingsInstallsTheAliasesIntoTheZshStartupFile)
{
    QProcessEnvironment extra;
    extra.insert(u"SHELL"_s, u"/bin/zsh"_s);
    QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack"), {}, extra);
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+comma");
    const std::string settings = visibleWindowNamed("Quorvane Settings");
    ASSERT_FALSE(settings.empty());
    runText({ "xdotool", "windowactivate", "--sync", settings });
    QThread::msleep(300);
    // From the first switch through the enabled controls to Install.
    for (int step = 0; step < 11; ++step)
        run.keys("Tab");
    run.keys("space");
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-settings.png"_s);
    std::ifstream rc(run.home() / ".zshrc");
    const std::string written((std::istreambuf_iterator<char>(rc)), std::istreambuf_iterator<char>());
    const std::string program = QStringLiteral(QUORVANE_PROGRAM).toStdString();
    EXPECT_NE(written.find("\n# Quorvane CLI aliases (added "), std::string::npos) << written;
    EXPECT_NE(
        written.find("alias quorvane='" + program + "'\nalias qv='" + program + "'\n"), std::string::npos)
        << written;
    EXPECT_FALSE(std::filesystem::exists(run.home() / ".bashrc"));
    run.activate();
    run.close();
    EXPECT_EQ(run.finish().first, 1);
}

TEST_F(QuorvaneWindow, SettingsContentIs400HighOnA500HighScreen)
{
    const TestSupport::PrivateDesktop desktop({ { "SMALL", 0, 0, 1024, 500 } });
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb, xrandr and openbox";
    const QByteArray previous = qgetenv("DISPLAY");
    qputenv("DISPLAY", QByteArray::fromStdString(desktop.displayName()));
    {
        QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack"));
        ASSERT_TRUE(run.shown());
        run.keys("ctrl+comma");
        const std::string settings = visibleWindowNamed("Quorvane Settings");
        ASSERT_FALSE(settings.empty());
        QThread::msleep(300);
        EXPECT_EQ(clientHeight(settings), 400);
        TestSupport::saveRootScreenshot(
            QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-settings-small.png"_s);
        run.activate();
        run.close();
        EXPECT_EQ(run.finish().first, 1);
    }
    qputenv("DISPLAY", previous);
}

TEST_F(QuorvaneWindow, ClosingTheMainWindowEndsTheRunWithHelpAndSettingsOpen)
{
    for (const bool pasteBack : { false, true }) {
        QuorvaneWindowRun run({ u"--payload-stdin"_s }, payload("pasteBack", "lines.sortUnique"));
        ASSERT_TRUE(run.shown());
        run.keys("F1");
        ASSERT_FALSE(visibleWindowNamed("Quorvane Help").empty());
        run.activate();
        run.keys("ctrl+comma");
        ASSERT_FALSE(visibleWindowNamed("Quorvane Settings").empty());
        run.activate();
        if (pasteBack) {
            run.clickFooterButton(0);
            const auto [status, output] = run.finish();
            EXPECT_EQ(status, 0);
            EXPECT_EQ(output, "a\nb\n");
        } else {
            run.close();
            const auto [status, output] = run.finish();
            EXPECT_EQ(status, 1);
            EXPECT_EQ(output, "");
        }
    }
}
