/*
 * Runs a shell script in place of zeph and checks what a window in zephkeys mode hands it and what
 * the tab says afterwards. For a run of the script, answer() comes first, as it sets the outcome
 * and clears old traces; applyTransform() then starts the run and returns before it ends. The
 * script leaves files in a temporary folder, and waitForRun() polls for the last of them while the
 * event loop turns. Only then does a test read the recorded arguments or the tab's last error.
 */
#include "Quorvane/Core/Commands/ZephRunner.h"

#include "Editor/BridgedWindowFixture.h"
#include "QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace BridgedWindowTesting;

namespace {

// A stand-in for zeph that records its arguments and input, writes to both outputs and exits with
// the status and standard error the test chose.
class ZephStub {
public:
    // Writes the script into the temporary folder and makes it executable. The script finds that
    // folder through its own path, so its files lie beside it.
    ZephStub()
    {
        QFile script(path());
        script.open(QIODevice::WriteOnly);
        // Each argument ends in a NUL, so line breaks inside one stay distinguishable from the end
        // of it. Reading the input lasts until its end, so a run whose standard input stayed open
        // would never reach "done". That file is made last: once it exists, the others are
        // complete.
        script.write("#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "printf '%s\\0' \"$@\" > \"$dir/arguments\"\n"
                     "cat > \"$dir/input\"\n"
                     "printf 'OUT-from-zeph'\n"
                     "cat \"$dir/stderr-text\" >&2 2>/dev/null\n"
                     "status=$(cat \"$dir/status\" 2>/dev/null || echo 0)\n"
                     "touch \"$dir/done\"\n"
                     "exit $status\n");
        // Closed before any run: the text must be on disk, and Linux refuses to execute a file
        // still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString path() const { return folder_.filePath(u"zeph"_s); }
    // Sets the next run's status and standard error. A "done" left from an earlier run would make
    // waitForRun() return before the new one has ended, so it is removed here.
    void answer(int status, const QByteArray& standardError)
    {
        write(u"status"_s, QByteArray::number(status));
        write(u"stderr-text"_s, standardError);
        QFile::remove(folder_.filePath(u"done"_s));
        QFile::remove(folder_.filePath(u"arguments"_s));
    }
    // A missing file reads as empty too, so an empty answer proves something only once ran()
    // holds.
    QByteArray read(const QString& name) const
    {
        QFile file(folder_.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool ran() const { return QFile::exists(folder_.filePath(u"done"_s)); }
    // Waits for the run to end and for the window to take its report.
    bool waitForRun() const
    {
        // Up to 100 waits of 50 ms, about 5 seconds. qWait keeps handling events, which the
        // delayed start and the report need.
        for (int attempt = 0; attempt < 100 && !ran(); ++attempt)
            QTest::qWait(50);
        // The script makes "done" just before it exits, so the exit and its report are still to
        // come at this point.
        QTest::qWait(200);
        return ran();
    }

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder_.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    // Deleted with the stub, script included, so the stub has to outlive the runs it serves.
    QTemporaryDir folder_;
};

} // namespace

TEST(ZephKeysRun, RunsZephWithExactlyKeysAndTheTextAndNothingOfItsOutputReachesOurs)
{
    Window window(u"unused"_s, u"zephkeys"_s);
    ZephStub zeph;
    zeph.answer(0, "chatter on standard error\n");
    // The first candidate does not exist, so the search has to go on to the second.
    window.controller.zeph().setZephCandidates({ u"/nonexistent/zeph"_s, zeph.path() });
    QuorvaneTesting::FakeSourceEditor scratch(window.controller, window.controller.scratchSelection());
    // Quotes, command substitutions and a line break: a shell anywhere on the way would change or
    // run them.
    const QString keys = u"say \"hi\" $(id) 'x' `id`\nnext line {enter}"_s;
    window.controller.setEditorText(keys);
    window.controller.editorSelection().publish(
        { 0, 3 }, { { 0, 3 } }, keys.size()); // the selection plays no part

    // Our standard output carries the window's result: watch it while zeph runs.
    std::fflush(stdout);
    // The redirection is made on descriptor 1 itself, because a child process inherits descriptors
    // and not this program's stdout buffer.
    const int saved = ::dup(1);
    QTemporaryDir capture;
    const QByteArray capturePath = capture.filePath(u"stdout"_s).toUtf8();
    const int redirected = ::open(capturePath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(redirected, 1);
    window.controller.transforms().applyTransform();
    EXPECT_EQ(scratch.focusRequests, 1);
    EXPECT_FALSE(zeph.ran()); // started 80 ms later
    const bool ran = zeph.waitForRun();
    // Text still buffered here must reach the capture before descriptor 1 is put back.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(redirected);
    // Asserted only after standard output is restored: a failing ASSERT leaves the test at once
    // and would keep it redirected.
    ASSERT_TRUE(ran);

    // Two arguments exactly, each with its closing NUL; the three selected characters do not
    // replace the whole text.
    EXPECT_EQ(zeph.read(u"arguments"_s), QByteArray("keys") + '\0' + keys.toUtf8() + '\0');
    EXPECT_EQ(zeph.read(u"input"_s), QByteArray()); // standard input at its end at once
    QFile output(capture.filePath(u"stdout"_s));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_FALSE(output.readAll().contains("OUT-from-zeph"));
    EXPECT_FALSE(window.tab().lastError().has_value()); // status 0 reports nothing
}

TEST(ZephKeysRun, ReportsFailuresWithTheirTexts)
{
    struct Case {
        int status;
        QByteArray standardError;
        std::optional<QString> expected;
    };
    // Standard error wins over the status when it can be read, with the white space at its end
    // removed. Blank text is not empty, so " \n\t" leaves just the prefix, while bytes that are
    // not UTF-8 fall back to the status. Status 0 reports nothing, whatever was written.
    const Case cases[] = {
        { 3, "", u"zeph exited with status 3."_s },
        { 3, "Error: Unknown key name: foo\nRun 'zeph help' to see available key names\n",
            u"zeph: Error: Unknown key name: foo\nRun 'zeph help' to see available key names"_s },
        { 1, " \n\t", u"zeph: "_s },
        { 2, "\xff\xfe", u"zeph exited with status 2."_s },
        { 0, "Error: a single token failed", std::nullopt },
    };
    ZephStub zeph;
    for (const Case& entry : cases) {
        // A new window for each case, so no message from the case before can satisfy the check.
        Window window(u"a{enter}"_s, u"zephkeys"_s);
        window.controller.zeph().setZephCandidates({ zeph.path() });
        zeph.answer(entry.status, entry.standardError);
        window.controller.transforms().applyTransform();
        ASSERT_TRUE(zeph.waitForRun());
        EXPECT_EQ(window.tab().lastError(), entry.expected) << entry.standardError.toStdString();
    }

    Window window(u"a"_s, u"zephkeys"_s);
    window.controller.zeph().setZephCandidates({ u"/nonexistent/zeph"_s });
    window.controller.transforms().applyTransform();
    // Read without waiting: a search that finds nothing is reported before applyTransform()
    // returns.
    EXPECT_EQ(window.tab().lastError(),
        u"zeph binary not found. Run the top-level build.sh, install Harrowfen's Stream Deck plugin, or "
        u"place zeph at /usr/local/bin/zeph."_s);

    // An executable that cannot start.
    QTemporaryDir folder;
    const QString broken = folder.filePath(u"zeph"_s);
    QFile script(broken);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The file exists and is executable, so the search accepts it; only starting it fails, as its
    // interpreter is missing.
    script.write("#!/nonexistent/interpreter\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    window.controller.zeph().setZephCandidates({ broken });
    window.controller.transforms().applyTransform();
    // Waits up to 2 seconds for the right beginning and not just for a message, since the tab
    // already had one from the search above.
    for (int attempt = 0;
         attempt < 40 && !window.tab().lastError().value_or(QString()).startsWith(u"Failed"_s); ++attempt)
        QTest::qWait(50);
    EXPECT_TRUE(window.tab().lastError().value_or(QString()).startsWith(u"Failed to run zeph: "_s));
}

TEST(ZephKeysRun, ALateReportGoesToTheTabThatStartedTheRun)
{
    Window window(u"a"_s, u"zephkeys"_s);
    ZephStub zeph;
    zeph.answer(4, "Error: late\n");
    window.controller.zeph().setZephCandidates({ zeph.path() });
    const QUuid first = window.tab().id();
    window.controller.transforms().applyTransform();
    // Leaves the tab while its run is under way, so the report arrives with another tab selected.
    window.controller.tabs().newDocument();
    ASSERT_TRUE(zeph.waitForRun());
    EXPECT_FALSE(window.tab().lastError().has_value());
    EXPECT_EQ(window.view().documents().front().id(), first);
    EXPECT_EQ(window.view().documents().front().lastError(), u"zeph: Error: late"_s);

    // A tab that is gone gets nothing, and nothing else does.
    window.controller.tabs().selectDocument(first);
    window.controller.setMode(AppMode::zephkeys);
    zeph.answer(4, "Error: gone\n");
    window.controller.transforms().applyTransform();
    window.controller.tabs().newDocument();
    // The tab that started the run is closed before the report comes.
    window.controller.tabs().closeDocument(first);
    ASSERT_TRUE(zeph.waitForRun());
    for (const QuorvaneDocumentState& tab : window.view().documents())
        EXPECT_FALSE(tab.lastError().has_value());
}

TEST(ZephKeysRun, ALaunchInZephkeysModeSelectsButTypesNothing)
{
    InvocationPayload launch = launchOf(u"hello{enter}"_s, u"zephkeys"_s);
    launch.preferredTransform = u"lines.sort"_s;
    Window window(std::move(launch));
    ZephStub zeph;
    zeph.answer(0, "");
    window.controller.zeph().setZephCandidates({ zeph.path() });
    window.controller.appear();
    // Well past the 80 ms after which a run would have started.
    QTest::qWait(400);
    EXPECT_FALSE(zeph.ran());
    // The launch transform counts as used although nothing was run.
    EXPECT_TRUE(window.view().hasAppliedInvocationTransform);
    EXPECT_EQ(window.tab().selectedTransformId(), u"lines.sort"_s);
    // The user's own Run Keys does run it.
    window.controller.transforms().applyTransform();
    EXPECT_TRUE(zeph.waitForRun());
}

TEST(ZephKeysRun, CandidatesStartBesideTheProgramThenTheSystemFolders)
{
    // The order matters, since a candidate that does not exist is passed over for the next one.
    const std::vector<QString> candidates = ZephRunner::defaultZephCandidates();
    ASSERT_EQ(candidates.size(), 4u);
    EXPECT_EQ(candidates[0], QCoreApplication::applicationDirPath() + u"/zeph"_s);
    EXPECT_EQ(candidates[1], u"/usr/local/bin/zeph"_s);
    EXPECT_EQ(candidates[2], u"/usr/bin/zeph"_s);
    EXPECT_EQ(candidates[3], QDir::homePath() + u"/.local/bin/zeph"_s);
}
