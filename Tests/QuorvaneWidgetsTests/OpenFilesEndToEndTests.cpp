#include "Platform/FileDescriptor.h"
#include "Platform/LocalSocket.h"
#include "PrivateDesktop.h"
#include "ProcessRun.h"
#include "Quorvane/Core/Session/QuorvaneSessionFile.h"
#include "Quorvane/Core/Shell/QuorvaneLaunchForwarder.h"
#include "TemporaryFolder.h"
#include "WindowSearch.h"
#include "WindowWatch.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "RootScreenshot.h"

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// A 126-byte zip archive with one stored member, hello.txt: even in length, not UTF-8, and read
// as UTF-16 it would pass for CJK text.
const QByteArray helloZip = QByteArray::fromHex(
    "504b0304140000000000820c8f5d48c911480a0000000a0000000900000068656c6c6f2e74787468656c6c6f207a69700a504b"
    "01021403140000000000820c8f5d48c911480a0000000a00000009000000000000000000000080010000000068656c6c6f2e74"
    "7874504b0506000000000100010037000000310000000000");

// The quorvane program and xdotool on a desktop of the test's own, with a home of its own, so the
// running instance that forwarded opens reach is this test's.
class FilesDesktop : public testing::Test {
protected:
    void SetUp() override
    {
        if (!desktop_.available())
            GTEST_SKIP() << "no Xvfb or openbox";
        savedDisplay_
            = std::getenv("DISPLAY") ? std::optional<std::string>(std::getenv("DISPLAY")) : std::nullopt;
        ::setenv("DISPLAY", desktop_.displayName().c_str(), 1);
        environment_ = QProcessEnvironment::systemEnvironment();
        // Qt's own open panel, not a desktop's: no desktop is named.
        for (const char* name : { "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "QT_QPA_PLATFORMTHEME" })
            environment_.remove(QString::fromLatin1(name));
        environment_.insert(u"DISPLAY"_s, QString::fromStdString(desktop_.displayName()));
        environment_.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment_.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
        for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" })
            environment_.insert(QString::fromLatin1(name), QString::fromStdString(home_.path().string()));
    }
    void TearDown() override
    {
        for (QProcess* process : { &main_, &other_ }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        if (savedDisplay_)
            ::setenv("DISPLAY", savedDisplay_->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    QString file(const char* name, const QByteArray& content) const
    {
        const QString path = QString::fromStdString((home_.path() / name).string());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    }

    // Starts the program and answers its window's id, empty when no window showed.
    std::string start(QProcess& process, const QStringList& arguments) const
    {
        process.setProcessEnvironment(environment_);
        process.setWorkingDirectory(QString::fromStdString(home_.path().string()));
        process.start(QStringLiteral(QUORVANE_PROGRAM), arguments);
        if (!process.waitForStarted(10'000))
            return {};
        const std::string window
            = TestSupport::findWindow({ "--onlyvisible", "--pid", std::to_string(process.processId()) },
                { { "DISPLAY", desktop_.displayName() } });
        if (!window.empty())
            xdotool({ "windowactivate", "--sync", window });
        QThread::msleep(400);
        return window;
    }

    // A FIFO in the home, named in `fifo`, and the window (`window`) started on a first file.
    void startBesideAFifo(QString& fifo, std::string& window)
    {
        const QString first = file("first.txt", "first\n");
        fifo = QString::fromStdString((home_.path() / "pipe").string());
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        window = start(main_, { u"--file"_s, first });
        ASSERT_FALSE(window.empty());
        ASSERT_TRUE(eventually([&] { return title(main_) == "first.txt"; })) << title(main_);
    }

    // `quorvane --file PATH` with the test's home, run to its end.
    TestSupport::ProcessRun launchFile(const QString& path) const
    {
        const std::string home = home_.path().string();
        return TestSupport::runProgram({ QUORVANE_PROGRAM, "--file", path.toStdString() }, {},
            { { "DISPLAY", desktop_.displayName() }, { "QT_QPA_PLATFORM", "xcb" },
                { "XDG_RUNTIME_DIR", home }, { "XDG_CONFIG_HOME", home }, { "XDG_DATA_HOME", home } },
            std::chrono::seconds(10));
    }
    std::string xdotool(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "xdotool");
        return TestSupport::runProgram(
            arguments, {}, { { "DISPLAY", desktop_.displayName() } }, std::chrono::seconds(15))
            .output;
    }
    // The title of the process's main window, whichever of its windows is found first.
    std::string title(const QProcess& process) const
    {
        const std::string ids
            = xdotool({ "search", "--onlyvisible", "--pid", std::to_string(process.processId()) });
        for (std::size_t start = 0; start < ids.size();) {
            const std::size_t end = ids.find('\n', start);
            const std::string id = ids.substr(start, end - start);
            const std::string name = xdotool({ "getwindowname", id });
            const std::string line = name.substr(0, name.find('\n'));
            if (!line.empty() && line != "Open File")
                return line;
            start = end == std::string::npos ? ids.size() : end + 1;
        }
        return {};
    }
    // The process that owns the active window.
    std::string activeWindow() const
    {
        const std::string window = xdotool({ "getactivewindow" });
        return window.substr(0, window.find('\n'));
    }
    std::string activeProcess() const
    {
        const std::string pid = xdotool({ "getactivewindow", "getwindowpid" });
        return pid.substr(0, pid.find('\n'));
    }
    // Waits up to thirty seconds for `condition`: a sanitizer build on a small machine is slow.
    static bool eventually(
        const std::function<bool()>& condition, std::chrono::seconds within = std::chrono::seconds(30))
    {
        const auto deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            if (condition())
                return true;
            QThread::msleep(100);
        }
        return condition();
    }
    // The window the window manager stacks above all others, in decimal as xdotool prints it.
    std::string topWindow() const
    {
        const std::string stacking
            = TestSupport::runProgram({ "xprop", "-root", "_NET_CLIENT_LIST_STACKING" }, {},
                { { "DISPLAY", desktop_.displayName() } }, std::chrono::seconds(15))
                  .output;
        // "… window id # 0x400006, 0x800006": bottom first.
        const std::size_t last = stacking.rfind("0x");
        if (last == std::string::npos)
            return {};
        return std::to_string(std::strtoul(stacking.c_str() + last, nullptr, 16));
    }
    // An alert of the process: a visible window of its own titled "Quorvane" beside its main window.
    std::string alertWindow(const QProcess& process) const
    {
        return TestSupport::findWindow(
            { "--onlyvisible", "--pid", std::to_string(process.processId()), "--name", "^Quorvane$" },
            { { "DISPLAY", desktop_.displayName() } }, std::chrono::seconds(30));
    }
    // Ctrl+S in the process's window, answered once the file was written anew (a save replaces the
    // file, so its inode changes).
    bool saveWithControlS(const QString& path) const
    {
        const ino_t before = inode(path);
        xdotool({ "key", "--clearmodifiers", "ctrl+s" });
        return eventually([&] { return inode(path) != before; });
    }
    static ino_t inode(const QString& path)
    {
        struct stat status { };
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
    }
    static QByteArray contents(const QString& path)
    {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    void screenshot(const char* name) const
    {
        TestSupport::saveRootScreenshot(
            QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/"_s + QString::fromLatin1(name));
    }

    TestSupport::PrivateDesktop desktop_;
    TestSupport::TemporaryFolder home_ { "quorvane-open-e2e" };
    QProcessEnvironment environment_;
    std::optional<std::string> savedDisplay_;
    QProcess main_;
    QProcess other_;
};

} // namespace

TEST_F(FilesDesktop, ControlOOpensTheTypedFilesAsTabsInTheirOrder)
{
    file("one.txt", "first file\n");
    file("two.md", "# Second\n");
    const std::string window = start(main_, {});
    ASSERT_FALSE(window.empty());
    TestSupport::WindowWatch watch(window);
    xdotool({ "key", "--clearmodifiers", "ctrl+o" });
    const std::string panel = TestSupport::findWindow(
        { "--onlyvisible", "--name", "^Open File$" }, { { "DISPLAY", desktop_.displayName() } });
    ASSERT_FALSE(panel.empty());
    // Typed keys go to the panel once it has the focus.
    ASSERT_TRUE(eventually([&] { return activeWindow() == panel; })) << activeWindow();
    xdotool({ "type", "--delay", "30", "\"one.txt\" \"two.md\"" });
    screenshot("quorvane-open-panel.png");
    xdotool({ "key", "--clearmodifiers", "Return" });
    EXPECT_TRUE(eventually([&] { return title(main_) == "two.md"; })) << title(main_);
    // The first chosen file is the tab before it.
    ASSERT_TRUE(eventually([&] { return activeProcess() == std::to_string(main_.processId()); }));
    xdotool({ "key", "--clearmodifiers", "ctrl+shift+Tab" });
    EXPECT_TRUE(eventually([&] { return title(main_) == "one.txt"; })) << title(main_);
    // The Markdown tab's page was the window's first: it showed in the window the launch mapped.
    EXPECT_TRUE(watch.unbroken());
    screenshot("quorvane-open-two-files.png");
}

TEST_F(FilesDesktop, ASecondLaunchHandsItsFileToTheRunningWindowAndBringsItForward)
{
    const QString first = file("first.txt", "first\n");
    const QString second = file("second.json", "{\"a\": 1}\n");
    const std::string window = start(main_, { u"--file"_s, first });
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(title(main_), "first.txt");
    // Another program's window takes the focus: an ephemeral launch serves no forwarded opens.
    const std::string otherWindow = start(other_, { u"--ephemeral-session"_s, u"--file"_s, first });
    ASSERT_FALSE(otherWindow.empty());
    ASSERT_EQ(activeProcess(), std::to_string(other_.processId()));

    // A forwarding launch exits by itself: a hung one is killed at the run's time limit.
    const TestSupport::ProcessRun forward = launchFile(second);
    EXPECT_EQ(forward.status, 0) << forward.error;
    EXPECT_TRUE(eventually([&] { return title(main_) == "second.json"; })) << title(main_);
    EXPECT_TRUE(eventually([&] { return activeProcess() == std::to_string(main_.processId()); }))
        << activeProcess();
    screenshot("quorvane-forwarded-open.png");

    // The launch file again opens nothing new, but still brings the window forward.
    xdotool({ "windowactivate", "--sync", otherWindow });
    const TestSupport::ProcessRun again = launchFile(first);
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(eventually([&] { return activeProcess() == std::to_string(main_.processId()); }))
        << activeProcess();
    QThread::msleep(300);
    EXPECT_EQ(title(main_), "second.json");
}

TEST_F(FilesDesktop, AZipOpenedAtLaunchOrWithControlOKeepsItsBytesThroughASave)
{
    const QString zip = file("hello.zip", helloZip);
    ASSERT_EQ(helloZip.size(), 126);
    // Launched with the file: the hex view, whose save writes the same bytes back.
    const std::string window = start(main_, { zip });
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(eventually([&] { return title(main_) == "hello.zip"; })) << title(main_);
    screenshot("quorvane-zip-at-launch.png");
    ASSERT_TRUE(saveWithControlS(zip));
    EXPECT_EQ(contents(zip), helloZip);
    main_.kill();
    main_.waitForFinished(10'000);

    // Ctrl+O asks first, and Open in Hex (the default button) shows the bytes.
    const QString notes = file("notes.txt", "notes\n");
    ASSERT_FALSE(start(other_, { u"--ephemeral-session"_s, u"--file"_s, notes }).empty());
    xdotool({ "key", "--clearmodifiers", "ctrl+o" });
    const std::string panel = TestSupport::findWindow({ "--onlyvisible", "--name", "^Open File$" },
        { { "DISPLAY", desktop_.displayName() } }, std::chrono::seconds(30));
    ASSERT_FALSE(panel.empty());
    ASSERT_TRUE(eventually([&] { return activeWindow() == panel; })) << activeWindow();
    xdotool({ "type", "--delay", "30", "hello.zip" });
    xdotool({ "key", "--clearmodifiers", "Return" });
    const std::string alert = alertWindow(other_);
    ASSERT_FALSE(alert.empty()) << "no question before the bytes";
    screenshot("quorvane-zip-control-o-question.png");
    xdotool({ "windowactivate", "--sync", alert });
    xdotool({ "key", "--clearmodifiers", "Return" });
    ASSERT_TRUE(eventually([&] { return title(other_) == "hello.zip"; })) << title(other_);
    screenshot("quorvane-zip-control-o-hex.png");
    ASSERT_TRUE(saveWithControlS(zip));
    EXPECT_EQ(contents(zip), helloZip);
}

TEST_F(FilesDesktop, AForwardedOpenOfAnUndecodableFileAsksAsControlODoes)
{
    const QString first = file("first.txt", "first\n");
    const QString bad = file("bad.txt", "\xC3\x28\x41");
    const std::string window = start(main_, { u"--file"_s, first });
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(eventually([&] { return title(main_) == "first.txt"; })) << title(main_);

    const TestSupport::ProcessRun forward = launchFile(bad);
    EXPECT_EQ(forward.status, 0) << forward.error;
    const std::string alert = alertWindow(main_);
    ASSERT_FALSE(alert.empty()) << "the forwarded file went straight to the hex view";
    screenshot("quorvane-forwarded-undecodable-question.png");
    // Open in Hex is the default button.
    xdotool({ "windowactivate", "--sync", alert });
    xdotool({ "key", "--clearmodifiers", "Return" });
    EXPECT_TRUE(eventually([&] { return title(main_) == "bad.txt"; })) << title(main_);
    screenshot("quorvane-forwarded-undecodable-hex.png");
    EXPECT_EQ(contents(bad), QByteArray("\xC3\x28\x41"));
}

// The panel runs the event loop: a second launch's file opens and selects its tab meanwhile. The
// name chosen, and the Replace agreed to, are still for the tab that asked.
TEST_F(FilesDesktop, SaveAsWritesTheTabThatAskedThoughAForwardedOpenSelectedAnother)
{
    const QString first = file("first.txt", "first\n");
    const QString target = file("target.txt", "old target\n");
    const QString second = file("second.txt", "second\n");
    const std::string window = start(main_, { u"--file"_s, first });
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(eventually([&] { return title(main_) == "first.txt"; })) << title(main_);
    xdotool({ "mousemove", "--window", window, "300", "300", "click", "1" });
    xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    xdotool({ "type", "--delay", "30", "typed" });
    ASSERT_TRUE(eventually([&] { return title(main_).find("Edited") != std::string::npos; })) << title(main_);

    xdotool({ "key", "--clearmodifiers", "ctrl+shift+s" });
    const TestSupport::Environment display { { "DISPLAY", desktop_.displayName() } };
    const std::string panel = TestSupport::findWindow({ "--onlyvisible", "--name", "^Save As$" }, display);
    ASSERT_FALSE(panel.empty());
    const TestSupport::ProcessRun forward = launchFile(second);
    EXPECT_EQ(forward.status, 0) << forward.error;
    ASSERT_FALSE(TestSupport::findWindow(
        { "--onlyvisible", "--pid", std::to_string(main_.processId()), "--name", "^second.txt$" }, display)
                     .empty())
        << "the forwarded file did not open while the panel was up";
    xdotool({ "windowactivate", "--sync", panel });
    xdotool({ "key", "--clearmodifiers", "ctrl+a" });
    xdotool({ "type", "--delay", "30", "target.txt" });
    xdotool({ "key", "--clearmodifiers", "Return" });
    // Qt's panel asks before replacing a file, in a window of the same title; its Yes.
    std::string question;
    ASSERT_TRUE(eventually([&] {
        const std::string ids = xdotool({ "search", "--onlyvisible", "--name", "^Save As$" });
        for (std::size_t start = 0; start < ids.size();) {
            const std::size_t end = std::min(ids.find('\n', start), ids.size());
            if (const std::string id = ids.substr(start, end - start); !id.empty() && id != panel)
                question = id;
            start = end + 1;
        }
        return !question.empty();
    }));
    screenshot("quorvane-save-as-replace-question.png");
    xdotool({ "windowactivate", "--sync", question });
    xdotool({ "key", "--clearmodifiers", "alt+y" });
    EXPECT_TRUE(eventually([&] { return contents(target) == "first\ntyped"; }))
        << contents(target).toStdString();
    EXPECT_EQ(contents(second), "second\n");
    EXPECT_EQ(contents(first), "first\n");
    // The tab that asked is shown again, under its new name.
    EXPECT_TRUE(eventually([&] { return title(main_) == "target.txt"; })) << title(main_);
}

// A FIFO without a writer once held the window's thread for good. The window must answer after
// each: the next forwarded open shows.
TEST_F(FilesDesktop, AFifoForwardedOrChosenWithControlONeverHoldsTheWindow)
{
    QString fifo;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startBesideAFifo(fifo, window));

    // A launch refuses a FIFO itself; this one stands for a file that turned into one after its
    // launch had read it, and reaches the window as any forwarded open does.
    Quorvane::InvocationPayload open;
    open.sourceFileURL = QUrl::fromLocalFile(fifo);
    {
        const Platform::FileDescriptor socket = Platform::LocalSocket::connectTo(
            (home_.path() / "com.dunmere.Quorvane").string(), std::chrono::seconds(5));
        ASSERT_GE(socket.get(), 0);
        ASSERT_TRUE(Platform::LocalSocket::writeAll(socket.get(),
            Quorvane::QuorvaneLaunchForwarder::notificationJSON(open, 1), std::chrono::seconds(5)));
    }
    const TestSupport::ProcessRun second = launchFile(file("second.txt", "second\n"));
    EXPECT_EQ(second.status, 0) << second.error;
    EXPECT_TRUE(eventually([&] { return title(main_) == "second.txt"; })) << title(main_);

    // Ctrl+O of the FIFO.
    xdotool({ "windowactivate", "--sync", window });
    xdotool({ "key", "--clearmodifiers", "ctrl+o" });
    const std::string panel = TestSupport::findWindow({ "--onlyvisible", "--name", "^Open File$" },
        { { "DISPLAY", desktop_.displayName() } }, std::chrono::seconds(30));
    ASSERT_FALSE(panel.empty());
    ASSERT_TRUE(eventually([&] { return activeWindow() == panel; })) << activeWindow();
    xdotool({ "type", "--delay", "30", "pipe" });
    xdotool({ "key", "--clearmodifiers", "Return" });
    EXPECT_TRUE(eventually([&] { return title(main_) == "Quorvane"; })) << title(main_);
    screenshot("quorvane-fifo-refused.png");
    const TestSupport::ProcessRun third = launchFile(file("third.txt", "third\n"));
    EXPECT_EQ(third.status, 0) << third.error;
    EXPECT_TRUE(eventually([&] { return title(main_) == "third.txt"; })) << title(main_);
}

// A launch refuses a FIFO or a device before it forwards anything, and says so in an alert it waits
// on. That alert once opened under the running window, which stays on top: unseen, the launch
// seemed never to return. It must show in front, and end the launch when dismissed or interrupted.
TEST_F(FilesDesktop, ALaunchRefusingAFifoOrDeviceShowsItsAlertInFrontOfTheRunningWindow)
{
    QString fifo;
    std::string window;
    ASSERT_NO_FATAL_FAILURE(startBesideAFifo(fifo, window));

    struct Case {
        QString path;
        bool interrupted; // Ctrl+C in the launch's terminal, else OK in the alert
        std::string error;
    };
    const Case cases[] = {
        { fifo, false,
            "Error: Cannot read file: " + fifo.toStdString()
                + " (from --file/-i). Not a regular file but a named pipe (FIFO)\n" },
        { u"/dev/zero"_s, true,
            "Error: Cannot read file: /dev/zero (from --file/-i). Not a regular file but a device\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QProcess launch;
        launch.setProcessEnvironment(environment_);
        // As a shell does for the job in the foreground, whatever this test's runner ignores.
        launch.setChildProcessModifier([] { std::signal(SIGINT, SIG_DFL); });
        launch.start(QStringLiteral(QUORVANE_PROGRAM), { u"--file"_s, c.path });
        ASSERT_TRUE(launch.waitForStarted(10'000));
        const std::string alert = alertWindow(launch);
        ASSERT_FALSE(alert.empty()) << "no alert";
        EXPECT_TRUE(eventually([&] { return topWindow() == alert; }))
            << "the alert is under window " << topWindow();
        screenshot(c.interrupted ? "quorvane-launch-device-alert.png" : "quorvane-launch-fifo-alert.png");
        if (c.interrupted) {
            ::kill(static_cast<pid_t>(launch.processId()), SIGINT);
        } else {
            xdotool({ "windowactivate", "--sync", alert });
            xdotool({ "key", "--clearmodifiers", "Return" });
        }
        ASSERT_TRUE(launch.waitForFinished(10'000)) << "the launch did not end";
        if (c.interrupted) {
            EXPECT_EQ(launch.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(launch.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(launch.exitCode(), 2);
        }
        const std::string error = launch.readAllStandardError().toStdString();
        EXPECT_EQ(error.substr(0, error.find('\n') + 1), c.error);
    }

    // The window answered all along: the next forwarded open shows.
    const TestSupport::ProcessRun next = launchFile(file("second.txt", "second\n"));
    EXPECT_EQ(next.status, 0) << next.error;
    EXPECT_TRUE(eventually([&] { return title(main_) == "second.txt"; })) << title(main_);
}

TEST_F(FilesDesktop, LaunchesStartedTogetherMakeOneWindowThatOpensEveryFile)
{
    constexpr int launches = 8;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A home of the round's own: no session, lock or socket of the round before.
        const TestSupport::TemporaryFolder home("quorvane-together");
        QProcessEnvironment environment = environment_;
        for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR" })
            environment.insert(QString::fromLatin1(name), QString::fromStdString(home.path().string()));
        const auto write = [&](const std::string& name) {
            const QString path = QString::fromStdString((home.path() / name).string());
            QFile out(path);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write("text of " + QByteArray::fromStdString(name) + '\n');
            return path;
        };
        std::vector<QString> files;
        std::vector<std::unique_ptr<QProcess>> processes;
        for (int index = 0; index < launches; ++index)
            files.push_back(write("file" + std::to_string(index) + ".txt"));
        // Started back to back, as a file manager opens several selected files.
        for (const QString& path : files) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setProcessEnvironment(environment);
            processes.back()->start(QStringLiteral(QUORVANE_PROGRAM), { path });
        }
        // All but one hand their file over and end; the one left shows the window.
        const auto running = [&] {
            return std::count_if(processes.begin(), processes.end(),
                [](const auto& process) { return process->state() != QProcess::NotRunning; });
        };
        ASSERT_TRUE(eventually(
            [&] {
                for (const auto& process : processes)
                    process->waitForFinished(0);
                return running() == 1;
            },
            std::chrono::seconds(60)))
            << running() << " still running";
        QProcess* instance = nullptr;
        for (const auto& process : processes) {
            if (process->state() != QProcess::NotRunning)
                instance = process.get();
            else
                EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        }
        ASSERT_NE(instance, nullptr);
        EXPECT_FALSE(
            TestSupport::findWindow({ "--onlyvisible", "--pid", std::to_string(instance->processId()) },
                { { "DISPLAY", desktop_.displayName() } })
                .empty());
        const std::string windows = xdotool({ "search", "--onlyvisible", "--classname", "quorvane" });
        EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;

        // Opens are handled in the order they arrive: once the last one shows, all have been.
        const QString last = write("last.txt");
        const std::string homeText = home.path().string();
        const TestSupport::ProcessRun marker
            = TestSupport::runProgram({ QUORVANE_PROGRAM, last.toStdString() }, {},
                { { "DISPLAY", desktop_.displayName() }, { "QT_QPA_PLATFORM", "xcb" },
                    { "XDG_RUNTIME_DIR", homeText }, { "XDG_CONFIG_HOME", homeText },
                    { "XDG_DATA_HOME", homeText } },
                std::chrono::seconds(30));
        EXPECT_EQ(marker.status, 0) << marker.error;
        ASSERT_TRUE(eventually([&] { return title(*instance) == "last.txt"; })) << title(*instance);
        ::kill(static_cast<pid_t>(instance->processId()), SIGTERM);
        ASSERT_TRUE(instance->waitForFinished(30'000));
        const std::optional<Quorvane::QuorvaneSessionFile> session
            = Quorvane::QuorvaneSessionFile::decodeJSON(
                contents(QString::fromStdString((home.path() / "Quorvane" / "Session.json").string()))
                    .toStdString())
                  .file;
        ASSERT_TRUE(session);
        std::vector<QString> opened;
        for (const Quorvane::QuorvaneSessionDocument& document : session->documents)
            opened.push_back(document.currentFilePath.value_or(QString()));
        std::sort(opened.begin(), opened.end());
        files.push_back(last);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(opened, files);
    }
}

TEST_F(FilesDesktop, ALostDisplayStillSavesTheSessionWithItsUnsavedEdit)
{
    const QString notes = file("notes.txt", "notes\n");
    const std::string window = start(main_, { notes });
    ASSERT_FALSE(window.empty());
    xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    xdotool({ "type", "--delay", "40", "word" });
    ASSERT_TRUE(eventually([&] { return title(main_) == "notes.txt — Edited"; })) << title(main_);

    desktop_.end();
    ASSERT_TRUE(main_.waitForFinished(30'000));
    EXPECT_EQ(main_.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(main_.exitCode(), 0);
    EXPECT_TRUE(main_.readAllStandardError().contains("The X11 connection broke"));
    const std::optional<Quorvane::QuorvaneSessionFile> session = Quorvane::QuorvaneSessionFile::decodeJSON(
        contents(QString::fromStdString((home_.path() / "Quorvane" / "Session.json").string())).toStdString())
                                                                     .file;
    ASSERT_TRUE(session);
    ASSERT_EQ(session->documents.size(), 1U);
    const Quorvane::QuorvaneSessionDocument& document = session->documents.front();
    EXPECT_EQ(document.currentFilePath, notes);
    ASSERT_TRUE(document.editorPayload);
    EXPECT_EQ(document.editorPayload->text(), u"notes\nword"_s);
}

namespace {

// The session file's entries as the program wrote them; none when there is no readable file.
std::optional<Quorvane::QuorvaneSessionFile> storedSession(const std::filesystem::path& home)
{
    QFile in(QString::fromStdString((home / "Quorvane" / "Session.json").string()));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Quorvane::QuorvaneSessionFile::decodeJSON(in.readAll().toStdString()).file;
}

} // namespace

// The window a plain launch opens beside a running one shares the session with it: whichever ends
// last, both windows' tabs and the edit are kept.
TEST_F(FilesDesktop, TwoWindowsOnOneSessionKeepEachOthersTabs)
{
    const QString one = file("one.txt", "one\n");
    const QString two = file("two.txt", "two\n");
    ASSERT_FALSE(start(main_, { one }).empty());
    ASSERT_FALSE(start(other_, {}).empty());
    EXPECT_EQ(title(other_), "Quorvane");
    const TestSupport::ProcessRun forward = launchFile(two);
    EXPECT_EQ(forward.status, 0) << forward.error;
    ASSERT_TRUE(eventually([&] { return title(main_) == "two.txt"; })) << title(main_);
    ASSERT_TRUE(eventually([&] { return activeProcess() == std::to_string(main_.processId()); }));
    xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    xdotool({ "type", "--delay", "40", "typed" });
    ASSERT_TRUE(eventually([&] { return title(main_) == "two.txt — Edited"; })) << title(main_);

    for (QProcess* process : { &main_, &other_ }) {
        ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
        ASSERT_TRUE(process->waitForFinished(30'000));
    }
    const std::optional<Quorvane::QuorvaneSessionFile> session = storedSession(home_.path());
    ASSERT_TRUE(session);
    std::vector<QString> paths;
    for (const Quorvane::QuorvaneSessionDocument& document : session->documents) {
        paths.push_back(document.currentFilePath.value_or(u"untitled"_s));
        if (document.currentFilePath == two) {
            ASSERT_TRUE(document.editorPayload);
            EXPECT_EQ(document.editorPayload->text(), u"two\ntyped"_s);
        }
    }
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<QString> { one, two, u"untitled"_s }));

    // The next launch brings back both windows' tabs, the edit among them.
    ASSERT_FALSE(start(main_, {}).empty());
    xdotool({ "key", "--clearmodifiers", "ctrl+Tab" });
    EXPECT_TRUE(eventually([&] {
        if (title(main_) == "two.txt — Edited")
            return true;
        xdotool({ "key", "--clearmodifiers", "ctrl+Tab" });
        return false;
    })) << title(main_);
}

// kill -9 a short while after the typing stopped: the autosave already kept the edit.
TEST_F(FilesDesktop, AnEditSurvivesAKillAFewSecondsAfterTheTypingStopped)
{
    const QString notes = file("notes.txt", "notes\n");
    ASSERT_FALSE(start(main_, { notes }).empty());
    xdotool({ "key", "--clearmodifiers", "ctrl+End" });
    xdotool({ "type", "--delay", "40", "word" });
    ASSERT_TRUE(eventually([&] { return title(main_) == "notes.txt — Edited"; })) << title(main_);
    // No close, no signal the program sees: only what it wrote in the background is left.
    ASSERT_TRUE(eventually([&] {
        const std::optional<Quorvane::QuorvaneSessionFile> session = storedSession(home_.path());
        return session && session->documents.size() == 1 && session->documents[0].editorPayload
            && session->documents[0].editorPayload->text() == u"notes\nword"_s;
    }));
    main_.kill();
    ASSERT_TRUE(main_.waitForFinished(10'000));

    ASSERT_FALSE(start(other_, {}).empty());
    EXPECT_TRUE(eventually([&] { return title(other_) == "notes.txt — Edited"; })) << title(other_);
    EXPECT_EQ(contents(notes), "notes\n");
}
