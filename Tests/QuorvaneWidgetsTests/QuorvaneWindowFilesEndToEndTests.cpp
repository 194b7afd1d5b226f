// Files, the session and bytes: saving, signals, background reads, the hex view and decoded formats.

#include "QuorvaneWindowEndToEnd.h"

#include "TemporaryFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "RootScreenshot.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>

using namespace Qt::StringLiterals;
using namespace QuorvaneWindowTesting;

TEST_F(QuorvaneWindow, ControlSSavesTheFileKeepingItsLineBreaksAndControlWCloses)
{
    const TestSupport::TemporaryFolder folder("quorvane-save");
    const QString path = QString::fromStdString((folder.path() / "notes.txt").string());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("one\r\ntwo\r\n");
    }
    QuorvaneWindowRun run({ u"--ephemeral-session"_s, u"--file"_s, path }, {});
    ASSERT_TRUE(run.shown());
    run.clickEditor();
    run.keys("ctrl+End");
    run.keys("x");
    run.keys("ctrl+s");
    QThread::msleep(300);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "one\r\ntwo\r\nx");
    run.keys("ctrl+w");
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "");
}

// Also: a save asks before it writes over another program's change, before and after the
// relaunch, and a launch of the file keeps the edit the session brought back.
TEST_F(QuorvaneWindow, TerminationSignalsSaveTheSessionAndTheEditedTabComesBack)
{
    const TestSupport::TemporaryFolder folder("quorvane-signal");
    const QString path = QString::fromStdString((folder.path() / "notes.txt").string());
    const auto contents = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (const int signal : { SIGTERM, SIGHUP }) {
        SCOPED_TRACE(signal);
        writeBytes(path, "notes\n");
        std::string session;
        {
            QuorvaneWindowRun run({ u"--file"_s, path }, {});
            ASSERT_TRUE(run.shown());
            run.clickEditor();
            run.keys("ctrl+End");
            run.type("word");
            ASSERT_TRUE(run.waitForTitle("Edited"));
            // Another program adds a line; the save asks, and Cancel writes nothing.
            std::ofstream(path.toStdString(), std::ios::app) << "appended\n";
            run.keys("ctrl+s");
            ASSERT_TRUE(run.waitForDialog());
            run.keys("Escape");
            QThread::msleep(300);
            EXPECT_EQ(contents(), "notes\nappended\n");
            EXPECT_NE(run.title().find("Edited"), std::string::npos) << run.title();
            // The second one comes while the first is handled or the session is written: it
            // must not cut the save short.
            run.signal(signal);
            run.signal(signal);
            const auto [status, output] = run.finish();
            EXPECT_EQ(status, 1);
            std::ifstream stored(run.home() / "Quorvane" / "Session.json", std::ios::binary);
            session.assign(std::istreambuf_iterator<char>(stored), {});
        }
        ASSERT_FALSE(session.empty());
        // Opening the file again brings back the edit, not the file as it is now.
        QuorvaneWindowRun again({ u"--file"_s, path }, {}, [&](const std::filesystem::path& home) {
            std::filesystem::create_directories(home / "Quorvane");
            std::ofstream(home / "Quorvane" / "Session.json", std::ios::binary) << session;
        });
        ASSERT_TRUE(again.shown());
        EXPECT_TRUE(again.waitForTitle("notes.txt — Edited"));
        // The restored tab holds the edit: saving it, over the line added before, writes the typed word.
        again.clickEditor();
        again.keys("ctrl+s");
        ASSERT_TRUE(again.waitForDialog());
        again.keys("Return");
        EXPECT_TRUE(eventually([&] { return contents() == "notes\nword"; }, 30'000))
            << contents().toStdString();
        again.close();
        again.finish();
    }
}

TEST_F(QuorvaneWindow, SavingALaunchFileReadInTheBackgroundKeepsItsBytes)
{
    const TestSupport::TemporaryFolder folder("quorvane-deferred");
    const QString sparse = QString::fromStdString((folder.path() / "big.txt").string());
    const QString blob = QString::fromStdString((folder.path() / "blob.bin").string());
    {
        // 20 MB of text, left unread by the launch; sparse, so it takes no disk space.
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(20'000'000));
    }
    QByteArray bytes;
    for (int index = 0; index < 3000; ++index)
        bytes.append(static_cast<char>((index * 151 + 7) % 256));
    {
        QFile file(blob);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray zeros(20'000'000, '\0');
    for (const auto& [path, expected] : { std::pair { sparse, zeros }, std::pair { blob, bytes } }) {
        QuorvaneWindowRun run(
            { u"--ephemeral-session"_s, u"--input-file"_s, path, u"--output-behavior"_s, u"pasteBack"_s },
            {});
        ASSERT_TRUE(run.shown());
        // Pressed at once, while the file may still be read, and again once it has arrived.
        run.keys("ctrl+s");
        QThread::msleep(3000);
        run.keys("ctrl+s");
        QThread::msleep(1000);
        EXPECT_EQ(contents(path) == expected, true) << path.toStdString();
    }
}

TEST_F(QuorvaneWindow, QuittingWhileTheLaunchFileIsReadKeepsItAsTheFileTabItBecomes)
{
    const TestSupport::TemporaryFolder folder("quorvane-reading");
    const QString path = QString::fromStdString((folder.path() / "big.txt").string());
    {
        // 32 MB of text, sparse: read in the background for longer than the window takes to show.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(32'000'000));
    }
    QuorvaneWindowRun run({ u"--file"_s, path }, {});
    ASSERT_TRUE(run.shown());
    run.signal(SIGTERM);
    EXPECT_EQ(run.finish().first, 1);
    QFile stored(QString::fromStdString((run.home() / "Quorvane" / "Session.json").string()));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QJsonObject entry = QJsonDocument::fromJson(stored.readAll())[u"documents"_s][0].toObject();
    // A text file, read again at the next launch: no empty text or bytes stand for it.
    EXPECT_EQ(entry[u"currentFilePath"_s].toString(), path);
    EXPECT_FALSE(entry[u"hexViewEnabled"_s].toBool(true));
    EXPECT_EQ(entry[u"mode"_s].toString(), u"plain"_s);
    EXPECT_EQ(entry[u"originalDocument"_s].toObject(), (QJsonObject { { u"type"_s, u"text"_s } }));
    EXPECT_FALSE(entry.contains(u"editorPayload"_s) || entry.contains(u"binaryPayload"_s));
}

TEST_F(QuorvaneWindow, EditByteAtAnOffsetOfALargeFileSavesExactlyThatByte)
{
    const TestSupport::TemporaryFolder folder("quorvane-hex");
    const QString path = QString::fromStdString((folder.path() / "large.bin").string());
    QByteArray bytes(40 * 1024 * 1024, '\0');
    for (qsizetype index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>((index * 2654435761u) >> 11);
    writeBytes(path, bytes);
    QuorvaneWindowRun run({ u"--ephemeral-session"_s, u"--file"_s, path }, {});
    ASSERT_TRUE(run.shown());
    QThread::msleep(2500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/hex-grid.png"_s);
    // A tab still reading its file takes no edit: on a loaded machine the read may outlast the
    // wait above, so the key is given again until the dialog comes.
    ASSERT_TRUE(eventually(
        [&] {
            run.keys("shift+ctrl+e");
            return eventually(
                [] {
                    return !runText({ "xdotool", "search", "--onlyvisible", "--name", "^Quorvane$" }).empty();
                },
                2'000);
        },
        60'000));
    QThread::msleep(300);
    // The value field has the focus; the offset field is above it.
    run.keys("shift+Tab");
    run.keys("ctrl+a");
    run.type("0x100");
    run.keys("Tab");
    run.type("ab");
    run.keys("Return");
    EXPECT_TRUE(eventually([&] { return run.title().find("\u2014 Edited") != std::string::npos; }))
        << run.title();
    run.keys("ctrl+s");
    QByteArray expected = bytes;
    expected[0x100] = static_cast<char>(0xAB);
    EXPECT_TRUE(eventually([&] { return fileBytes(path) == expected; }));
    EXPECT_TRUE(eventually([&] { return run.title() == "large.bin"; })) << run.title();
}

TEST_F(QuorvaneWindow, LeavingTheHexViewOverBytesThatAreNotUTF8ChangesNothingUntilASaveOfTheTextIsAgreedTo)
{
    const TestSupport::TemporaryFolder folder("quorvane-hex");
    const QString path = QString::fromStdString((folder.path() / "three.bin").string());
    const QByteArray bytes("\x00\xFF\x10", 3);
    writeBytes(path, bytes);
    QuorvaneWindowRun run({ u"--ephemeral-session"_s, u"--file"_s, path }, {});
    ASSERT_TRUE(run.shown());
    QThread::msleep(1000);
    run.keys("ctrl+t");
    QThread::msleep(500);
    EXPECT_EQ(run.title(), "three.bin");
    run.keys("ctrl+s");
    QThread::msleep(800);
    EXPECT_EQ(run.title(), "three.bin");
    EXPECT_TRUE(fileBytes(path) == bytes);

    // Typed into, the text is what a save writes: it asks first, and Cancel writes nothing.
    run.clickEditor();
    run.keys("ctrl+End");
    run.type("x");
    ASSERT_TRUE(run.waitForTitle("Edited"));
    run.keys("ctrl+s");
    ASSERT_TRUE(run.waitForDialog());
    run.keys("Escape");
    QThread::msleep(300);
    EXPECT_TRUE(fileBytes(path) == bytes);
    run.keys("ctrl+s");
    ASSERT_TRUE(run.waitForDialog());
    run.keys("Return");
    EXPECT_TRUE(eventually([&] { return fileBytes(path) == QByteArray("\x00\xEF\xBF\xBD\x10x", 6); }));
}

TEST_F(QuorvaneWindow, APngOpensAsItsDecodedTree)
{
    const TestSupport::TemporaryFolder folder("quorvane-png");
    const QString path = QString::fromStdString((folder.path() / "photo.png").string());
    const int made = QProcess::execute(u"ffmpeg"_s,
        { u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=64x48:rate=1"_s,
            u"-frames:v"_s, u"1"_s, path });
    if (made != 0)
        GTEST_SKIP() << "needs ffmpeg";
    const QByteArray bytes = fileBytes(path);
    QuorvaneWindowRun run({ u"--ephemeral-session"_s, u"--file"_s, path }, {});
    ASSERT_TRUE(run.shown());
    QThread::msleep(2000);
    EXPECT_EQ(run.title(), "photo.png");
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/png-compact-tree.png"_s);
    // The format-engine tab stays in the hex view and writes its bytes back unchanged.
    run.keys("ctrl+t");
    run.keys("ctrl+s");
    QThread::msleep(800);
    EXPECT_TRUE(fileBytes(path) == bytes);
    EXPECT_EQ(run.title(), "photo.png");
}
