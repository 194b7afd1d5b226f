/*
 * Runs the quorvane program as a child process on an X display and drives it from outside, with
 * keys and pointer moves sent through xdotool. The fixture first points DISPLAY at a desktop and
 * sees to a window manager, because the program and the tools inherit that variable. Building a
 * run starts the program, feeds its standard input and waits for a window with a known size; a
 * test checks shown() before it sends input, since click points are computed from that size.
 * Results are read back from outside too: exit status, standard output, clipboard, saved files,
 * window titles and the run's private home. In these tests a run that hands its text back ends
 * with status 0, and one that is cancelled, closed or signalled ends with status 1 and no result.
 */
#include "DisplayKeepAlive.h"
#include "PrivateDesktop.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"
#include "WindowSearch.h"

#include "Quorvane/Core/Settings/SettingsKeys.h"
#include "Quorvane/Core/Editor/RectangularText.h"
#include "Quorvane/Core/Editor/Snippets.h"

#include "ZephCore/TransformEngine/TextKindDetector.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QThread>

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include "RootScreenshot.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <csignal>
#include <iterator>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Keeps the output and drops the exit status, so a tool that fails without printing looks like one
// that found nothing. Callers build on that: an empty answer to a window search means no window.
std::string runText(const std::vector<std::string>& arguments)
{
    return TestSupport::runProgram(arguments, {}, {}, std::chrono::seconds(15)).output;
}

// Follows the EWMH handshake: a running manager stores the id of a helper window in a property of
// the root window, and stores the same id on the helper window itself. Both must agree before the
// answer is true.
bool windowManagerRuns()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // True asks for the atom only if it already exists, so 0 comes back on a server where no
    // client has ever named this property, and there is nothing to read.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // Asks for at most one item. Xlib hands 32-bit property items back as an array of
        // long-sized values, which is why the data can be read through a Window pointer below.
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &remaining, &data)
                == Success
            && data) {
            // An empty property gives 0 here, which skips the second read.
            const Window supporting = count == 1 ? *reinterpret_cast<Window*>(data) : 0;
            XFree(data);
            // A manager that has ended leaves the root's property behind: its own window must still
            // carry the property too.
            const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            // The first buffer has been freed, and a failed second read may leave the pointer
            // alone, so the old address must not pass the test for data.
            data = nullptr;
            // The helper window may be long gone. Asking for it then raises an X error, and Xlib's
            // default handler would end the whole test process, hence the handler that ignores it.
            if (supporting != 0
                && XGetWindowProperty(display, supporting, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                      &remaining, &data)
                       == Success
                && data) {
                // The id may have been given to another window since, so the window has to name
                // itself, not merely exist.
                found = count == 1 && *reinterpret_cast<Window*>(data) == supporting;
                XFree(data);
            }
            // Brings in outstanding errors while the ignoring handler is still installed; after
            // the next line they would reach the previous one.
            XSync(display, False);
            XSetErrorHandler(previous);
        }
    }
    XCloseDisplay(display);
    return found;
}

// One run of the quorvane program on the test's display, driven with synthesized input.
class QuorvaneWindowRun {
public:
    // `prepare` fills the run's private home (its XDG folders) before the program starts.
    QuorvaneWindowRun(const QStringList& arguments, const QByteArray& input,
                      const std::function<void(const std::filesystem::path&)>& prepare = {},
                      const QProcessEnvironment& extra = {})
    {
        if (prepare)
            prepare(home_.path());
        // This copies the test process's environment as it is now, so DISPLAY must already have
        // the value SetUp gave it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // xdotool can only find and drive X11 windows, so the platform is forced even where the
        // surrounding session names another.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // The web engine's sandbox refuses to start as root.
        if (::geteuid() == 0)
            environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
        // Sanitizer builds: leaks inside system libraries are not the program's.
        if (!environment.contains(u"LSAN_OPTIONS"_s))
            environment.insert(u"LSAN_OPTIONS"_s, u"suppressions="_s + QStringLiteral(QUORVANE_LEAK_SUPPRESSIONS));
        // The web engine frees some of its own objects with a mismatched size, as the in-process tests also allow.
        if (!environment.contains(u"ASAN_OPTIONS"_s))
            environment.insert(u"ASAN_OPTIONS"_s, u"new_delete_type_mismatch=0"_s);
        // Mesa's GL driver leaks a little and is unloaded before the leak check runs, where no
        // suppression can name it: draw the pages in software, as this display has no GPU anyway.
        if (!environment.contains(u"QT_QUICK_BACKEND"_s))
            environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        // As with the variables above, a value set outside the tests wins over this default.
        if (!environment.contains(u"QTWEBENGINE_CHROMIUM_FLAGS"_s))
            environment.insert(u"QTWEBENGINE_CHROMIUM_FLAGS"_s, u"--disable-gpu"_s);
        // The four variables share one folder, so settings, data and shell startup files land side
        // by side in home(): for example home()/Quorvane/Session.json and home()/.zshrc.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"})
            environment.insert(QString::fromLatin1(name), QString::fromStdString(home_.path().string()));
        // Inserted last, so a test's own value replaces an inherited one, as the settings test
        // does with SHELL.
        environment.insert(extra);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(QUORVANE_PROGRAM), arguments);
        // On this early return window_ stays empty, so shown() is false and the test stops at its
        // first assertion.
        if (!process_.waitForStarted(10'000))
            return;
        process_.write(input);
        // Nothing runs an event loop here: push the input out before closing.
        process_.waitForBytesWritten(10'000);
        // Gives the program end of file on its standard input; a reader that takes the input to
        // its end would otherwise keep waiting.
        process_.closeWriteChannel();
        // The first web view may replace the window's X window: a window that went away is looked
        // for again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Each pass finds a window if none is held, then reads its size. Only a positive width
        // ends the loop with success.
        while (std::chrono::steady_clock::now() < deadline) {
            if (window_.empty()) {
                // Searching by process id keeps a second run, or another program on the same
                // display, from being mistaken for this one. An empty answer gives up at once,
                // without using the rest of the 20 seconds.
                window_ = TestSupport::findWindow({"--onlyvisible", "--pid", std::to_string(process_.processId())});
                if (window_.empty())
                    return;
                // The key and type calls name no window and go to whichever has the focus, so the
                // window must be active before the first of them.
                runText({"xdotool", "windowactivate", "--sync", window_});
                // The launch's transform runs one turn after the window appears.
                QThread::msleep(400);
            }
            // With --shell the tool prints one NAME=value pair a line. A window that has gone away
            // gives no such lines, which leaves width_ at 0.
            const std::string geometry = runText({"xdotool", "getwindowgeometry", "--shell", window_});
            for (const QString& line : QString::fromStdString(geometry).split(u'\n')) {
                // The prefix has six characters, so "WIDTH=800" leaves "800" after mid(6);
                // "HEIGHT=" has seven, hence mid(7) below.
                if (line.startsWith(u"WIDTH="))
                    width_ = line.mid(6).toInt();
                if (line.startsWith(u"HEIGHT="))
                    height_ = line.mid(7).toInt();
            }
            if (width_ > 0)
                return;
            // The window went away again: search afresh.
            window_.clear();
            QThread::msleep(100);
        }
    }

    // A failed assertion leaves a test early with the program still running. It is killed and
    // waited for here, before the members go, so that it is gone when its home folder is removed.
    ~QuorvaneWindowRun()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // False when the program did not start, when no window was found and when its size could not
    // be read. The clicking methods need it to be true, because they aim at window_ with points
    // taken from the size.
    bool shown() const { return !window_.empty() && width_ > 0; }
    // The size is read once, in the constructor; a later resize is not followed, and the click
    // points keep using the first size.
    int width() const { return width_; }
    // The run's private XDG folders.
    const std::filesystem::path& home() const { return home_.path(); }
    // A click at a point of the window's client area.
    void clickAt(int x, int y) const { click(x, y); }
    // The X window id in decimal text, as xdotool prints it and takes it back.
    const std::string& window() const { return window_; }
    // Needed after a dialog or another window of the program has taken the focus, since keys sent
    // without it would go there.
    void activate() const { runText({"xdotool", "windowactivate", "--sync", window_}); }

    // Footer buttons sit at the bottom right, 12 pixels from the edge; `fromRight` picks one.
    void clickFooterButton(int fromRight) const { click(width_ - 12 - 30 - fromRight * 95, height_ - 8 - 12); }
    void clickEditor() const { click(width_ / 2, height_ / 2); }
    void clickCentre() const { click(width_ / 2, height_ / 2); }
    // The window's title as the window manager sees it.
    std::string title() const
    {
        // The tool ends the name with a line feed, which is cut off so that titles can be compared
        // exactly. Empty output stays empty, as find() then answers npos and substr() takes the
        // lot.
        const std::string name = runText({"xdotool", "getwindowname", window_});
        return name.substr(0, name.find('\n'));
    }
    int height() const { return height_; }
    // Whether the program has mapped the web engine's library.
    bool mapsWebEngine() const
    {
        // Linux lists the files mapped into a process here, loaded libraries among them. If the
        // list cannot be opened the answer is false, the same as for a library that is not loaded.
        QFile maps(u"/proc/%1/maps"_s.arg(process_.processId()));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
    }
    // Waits until the program shows a second window (a dialog) besides its own.
    bool waitForDialog() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // The search prints one id a line for the visible windows of this process, so the main
            // window alone gives one line and a dialog makes it two.
            const QString found = QString::fromStdString(
                runText({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_.processId())}));
            // The output ends with a line feed: without SkipEmptyParts, a single window's "123\n"
            // would split into two parts and count as a dialog.
            if (found.split(u'\n', Qt::SkipEmptyParts).size() >= 2)
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    bool stillShown() const
    {
        // Any visible window of the process counts, not just window_, so an open dialog alone
        // would also make this true.
        return !runText({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_.processId())}).empty();
    }
    // Opens the header's transform picker and closes it again: the picker keeps the focus.
    void focusTransformPicker() const
    {
        // The header row sits below the menu bar.
        click(width_ * 2 / 3, 42);
        // Gives the picker's list time to open, so that Escape closes the list and is not sent to
        // the window beneath it.
        QThread::msleep(300);
        keys("Escape");
    }
    // Types into whatever has the focus, with 40 ms between keys. A test that wants the editor has
    // to put the focus there first.
    void type(const std::string& text) const { runText({"xdotool", "type", "--delay", "40", text}); }
    void moveMouse(int x, int y) const
    {
        // With --window the point counts from the window's own corner, so it does not matter where
        // the window manager placed the window.
        runText({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    // A left-button drag with `modifiers` held, as xdotool's key names ("alt+shift").
    void drag(int fromX, int fromY, int toX, int toY, const std::string& modifiers) const
    {
        // The order is what makes it a drag: the pointer is at the start before the button goes
        // down, and the modifiers are held from before the press until after the release, so that
        // each mouse event carries them.
        moveMouse(fromX, fromY);
        runText({"xdotool", "keydown", modifiers});
        runText({"xdotool", "mousedown", "1"});
        // The stop halfway gives the program a movement between start and end; from (0, 0) to (80,
        // 40) it is at (40, 20).
        moveMouse((fromX + toX) / 2, (fromY + toY) / 2);
        moveMouse(toX, toY);
        runText({"xdotool", "mouseup", "1"});
        // keydown leaves the keys pressed on the X server itself, so without the matching keyup
        // later keys in the test would arrive with these modifiers.
        runText({"xdotool", "keyup", modifiers});
    }
    // --clearmodifiers lifts modifiers that are held at the moment, so the combination arrives
    // exactly as written.
    void keys(const std::string& keys) const { runText({"xdotool", "key", "--clearmodifiers", keys}); }
    // What a window manager's close button does: ask the window to delete itself.
    void close() const
    {
        // Uses a short-lived connection of its own. Without a display nothing is sent, and the
        // program simply keeps running.
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        // The id is decimal text, and std::stoul throws on an empty string, so this may only be
        // called on a run that was shown.
        event.xclient.window = std::stoul(window_);
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        // For a WM_PROTOCOLS message the first value names the protocol and the second is the time
        // stamp. The program can still react to this as it does to a user's close, unlike to a
        // kill.
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        // An empty event mask sends the event to the client that created the window, whatever
        // events it has selected.
        XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
        // Closing the connection also flushes it, so the event leaves without a separate XFlush.
        XCloseDisplay(display);
    }

    // Sends the program a signal, as `kill` does.
    void signal(int number) const { ::kill(static_cast<pid_t>(process_.processId()), number); }
    // Waits up to 30 s for the window's title to contain `part`.
    bool waitForTitle(const std::string& part) const
    {
        // The title is looked at before the clock, so a title that already matches returns without
        // a pause.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (title().find(part) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    // Waits for the program to end and answers its exit status and standard output.
    std::pair<int, QByteArray> finish()
    {
        // After 20 seconds the answer is -1 with empty output, and the program is left running for
        // the destructor to kill.
        if (!process_.waitForFinished(20'000))
            return {-1, {}};
        // A crash also gives -1, so a test that expects 0 or 1 fails for a crash as well as for a
        // timeout. Here the output is still handed over, which helps to see how far the program
        // came.
        return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
                process_.readAllStandardOutput()};
    }

private:
    // Moves and clicks in a single xdotool call, so no other tool call comes between the two. The
    // point is relative to the window, as in moveMouse().
    void click(int x, int y) const
    {
        runText({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Declared before process_ and therefore destroyed after it: the folder outlives the process
    // object that was using it.
    TestSupport::TemporaryFolder home_{"quorvane-window"};
    QProcess process_;
    std::string window_;
    // Zero means that no size has been read yet; shown() and the constructor's loop both test for
    // it.
    int width_ = 0;
    int height_ = 0;
};

// Gives each test a display, a window manager and a DISPLAY variable that leads to both, and
// undoes this afterwards. Tests run against the private desktop when there is one, otherwise
// against the display they were started on.
class QuorvaneWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // A desktop of the test's own: its clipboard, focus and keys are shared with no other test,
        // so these tests run beside each other. The program and every tool started here find it
        // through DISPLAY. Without Xvfb or openbox, the test's display is used as it is.
        desktop_ = std::make_unique<TestSupport::PrivateDesktop>(1920, 1080);
        // The old DISPLAY is stored only when it is replaced. Dropping desktop_ in the other case
        // tells TearDown that there is nothing to restore.
        if (desktop_->available()) {
            previousDisplay_ = qgetenv("DISPLAY");
            qputenv("DISPLAY", QByteArray::fromStdString(desktop_->displayName()));
        } else {
            desktop_.reset();
        }
        // Made after DISPLAY was changed, so that it concerns the display the program will use.
        display_ = std::make_unique<TestSupport::DisplayKeepAlive>();
        // Skipping here leaves the test body out, but TearDown still runs, which is why it checks
        // its pointers.
        if (!display_->available())
            GTEST_SKIP() << "needs an X display";
        // A manager that already answers is used as it is. The fixture owns, and later ends, only
        // one it started itself.
        if (!windowManagerRuns()) {
            windowManager_ = std::make_unique<QProcess>();
            windowManager_->start(u"openbox"_s, {u"--sm-disable"_s});
            // Waits in up to 50 steps of 100 ms, about 5 seconds, because activating windows and
            // reading their state depend on a manager that is ready.
            for (int attempt = 0; attempt < 50 && !windowManagerRuns(); ++attempt)
                QThread::msleep(100);
        }
    }
    void TearDown() override
    {
        // Null when a manager was already running, so one that belongs to somebody else is left
        // alone.
        if (windowManager_) {
            windowManager_->terminate();
            windowManager_->waitForFinished(5000);
        }
        // The connection goes before its server does.
        display_.reset();
        if (desktop_) {
            desktop_.reset();
            qputenv("DISPLAY", previousDisplay_);
        }
    }

    // Builds the launch payload by joining text without escaping, so both arguments must be free
    // of quotes and backslashes. In the raw string \n stays two characters and becomes a line
    // break when the JSON is read: the text is the three lines b, a, b.
    static QByteArray payload(const char* behavior, const char* preferred = nullptr)
    {
        QByteArray json = R"({"sourceText":"b\na\nb","mode":"auto","outputBehavior":")" + QByteArray(behavior) + '"';
        // Without a preferred transform the key is left out altogether; it is not sent empty or
        // null.
        if (preferred)
            json += R"(,"preferredTransform":")" + QByteArray(preferred) + '"';
        return json + '}';
    }

    std::unique_ptr<TestSupport::PrivateDesktop> desktop_;
    QByteArray previousDisplay_;
    std::unique_ptr<TestSupport::DisplayKeepAlive> display_;
    std::unique_ptr<QProcess> windowManager_;
};

} // namespace

TEST_F(QuorvaneWindow, PasteBackHandsTheTransformedTextToOutputAndClipboard)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack", "lines.sortUnique"));
    ASSERT_TRUE(run.shown());
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-window.png"_s);
    // Button 0 is the rightmost: its point is 42 from the right edge and 20 from the bottom. Each
    // step adds 95, so button 1 is at 137 and button 2 at 232 from the right.
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // The lines b, a, b sorted without repeats are a and b. Standard output adds a line feed that
    // the clipboard text below does not have.
    EXPECT_EQ(output, "a\nb\n");
    EXPECT_EQ(runText({"xclip", "-o", "-selection", "clipboard"}), "a\nb");
}

// The expected text comes from the transform library itself: the test ranks the transforms for the
// same text and applies the first. A change in the ranking therefore does not break it, as long as
// the program picks the first one too.
TEST_F(QuorvaneWindow, ControlReturnAppliesTheSelectedTransformBeforeCopy)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("copyOnly"));
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+Return");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    // Must stay equal to the text in payload(), or the expected result belongs to another input.
    const std::string text = "b\na\nb";
    const auto ranked = ZephCore::TransformRegistry::shared().ranked(text, ZephCore::TextKindDetector::detect(text));
    // front() on an empty list is undefined, so the test has to stop here when nothing ranks.
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output.toStdString(), ranked.front()->transform(text) + "\n");
}

// Uses two runs, because Return outside the editor ends the first one.
TEST_F(QuorvaneWindow, ReturnPastesBackOutsideTheEditorAndBreaksTheLineInside)
{
    {
        QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack", "lines.sortUnique"));
        ASSERT_TRUE(run.shown());
        run.focusTransformPicker();
        run.keys("Return");
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(output, "a\nb\n");
    }
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack", "lines.sortUnique"));
    ASSERT_TRUE(run.shown());
    run.clickEditor();
    // With the caret at the very end, the line break is added after the last b and is easy to tell
    // from the sorted text.
    run.keys("ctrl+End");
    run.keys("Return");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // The text a, b gets one line feed from the Return key and a second one from the output.
    EXPECT_EQ(output, "a\nb\n\n");
}

TEST_F(QuorvaneWindow, CancelAndClosingEndWithoutResult)
{
    {
        QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack"));
        ASSERT_TRUE(run.shown());
        // In a paste-back launch Cancel is the third button from the right. A file launch has it
        // second, as the browser test below shows.
        run.clickFooterButton(2);
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, "");
    }
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack"));
    ASSERT_TRUE(run.shown());
    run.close();
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "");
}

TEST_F(QuorvaneWindow, ControlSSavesTheFileKeepingItsLineBreaksAndControlWCloses)
{
    const TestSupport::TemporaryFolder folder("quorvane-save");
    const QString path = QString::fromStdString((folder.path() / "notes.txt").string());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // CR LF line ends are written on purpose: an editor that works with plain line feeds
        // inside must put them back when it saves.
        file.write("one\r\ntwo\r\n");
    }
    QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--file"_s, path}, {});
    ASSERT_TRUE(run.shown());
    run.clickEditor();
    run.keys("ctrl+End");
    run.keys("x");
    run.keys("ctrl+s");
    QThread::msleep(300);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only the typed x may be new; a save that turned the line ends into plain line feeds would
    // fail here.
    EXPECT_EQ(file.readAll(), "one\r\ntwo\r\nx");
    run.keys("ctrl+w");
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "");
}

TEST_F(QuorvaneWindow, TerminationSignalsSaveTheSessionAndTheEditedTabComesBack)
{
    const TestSupport::TemporaryFolder folder("quorvane-signal");
    const QString path = QString::fromStdString((folder.path() / "notes.txt").string());
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        {
            // Each pass has to start from the same bytes, because the one before it ended by
            // saving the typed word into this file.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("notes\n");
        }
        std::string session;
        {
            QuorvaneWindowRun run({u"--file"_s, path}, {});
            ASSERT_TRUE(run.shown());
            run.clickEditor();
            run.keys("ctrl+End");
            run.type("word");
            // Keys travel through the X server and arrive with a delay. The title shows that the
            // edit has reached the document, so the signal cannot overtake it.
            ASSERT_TRUE(run.waitForTitle("Edited"));
            // The second one comes while the first is handled or the session is written: it
            // must not cut the save short.
            run.signal(signal);
            run.signal(signal);
            const auto [status, output] = run.finish();
            EXPECT_EQ(status, 1);
            // Read inside this block because the file lies in the run's private home, which is
            // removed together with the run.
            std::ifstream stored(run.home() / "Quorvane" / "Session.json", std::ios::binary);
            session.assign(std::istreambuf_iterator<char>(stored), {});
        }
        ASSERT_FALSE(session.empty());
        // The second run has a new, empty home, so the session is put there before it starts. It
        // gets no file argument, so the tab can only come from the session.
        QuorvaneWindowRun again({}, {}, [&](const std::filesystem::path& home) {
            std::filesystem::create_directories(home / "Quorvane");
            std::ofstream(home / "Quorvane" / "Session.json", std::ios::binary) << session;
        });
        ASSERT_TRUE(again.shown());
        EXPECT_TRUE(again.waitForTitle("notes.txt — Edited"));
        // The restored tab holds the edit: saving it writes the typed word.
        again.clickEditor();
        again.keys("ctrl+s");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        QByteArray saved;
        // Reads the file again until the save shows up, for at most 30 seconds; an unreadable
        // moment just leads to another try.
        while (saved != "notes\nword" && std::chrono::steady_clock::now() < deadline) {
            QThread::msleep(50);
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                saved = file.readAll();
        }
        EXPECT_EQ(saved, "notes\nword");
        again.close();
        again.finish();
    }
}

// Types without clicking first, so the text arrives only if the editor has the focus from the
// start.
TEST_F(QuorvaneWindow, TypingRightAfterLaunchGoesIntoTheTextForEveryLaunchKind)
{
    const TestSupport::TemporaryFolder folder("quorvane-focus");
    const QString path = QString::fromStdString((folder.path() / "notes.txt").string());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("b\n");
    }
    // Three ways to hand over the same text, "b" and a line feed: a file, plain standard input and
    // a JSON payload.
    const std::pair<QStringList, QByteArray> launches[] = {
        {{u"--ephemeral-session"_s, u"--input-file"_s, path, u"--output-behavior"_s, u"pasteBack"_s}, {}},
        {{u"--input-stdin"_s, u"--output-behavior"_s, u"pasteBack"_s}, "b\n"},
        {{u"--payload-stdin"_s}, R"({"sourceText":"b\n","mode":"auto","outputBehavior":"pasteBack"})"},
    };
    for (const auto& [arguments, input] : launches) {
        QuorvaneWindowRun run(arguments, input);
        ASSERT_TRUE(run.shown()) << arguments.join(u' ').toStdString();
        // A space on the persistence button would flip it instead of typing.
        run.type("x y");
        // The typed "x y" lands before the b, since the caret starts at the top of the text.
        run.clickFooterButton(0);
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 0);
        // Standard output ends the result with a line feed of its own.
        EXPECT_EQ(output, "x yb\n\n") << arguments.join(u' ').toStdString();
    }
}

TEST_F(QuorvaneWindow, EachTabRollsBackOnlyItsOwnEdits)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s}, R"({"sourceText":"base","mode":"plain","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    // Goes into the first tab, beside "base"; the new tab opened next has a history of its own.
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
    // "base" would show up here if the first tab had been pasted back instead of the second, and
    // "B1" if the rollback had not happened.
    EXPECT_FALSE(output.contains("base"));
    EXPECT_FALSE(output.contains("B1"));
}

// Takes the same path twice, once with the undo key and once through the history dialog, each time
// in a fresh run. Typing in the second tab in between must not cost the first tab its undo steps.
TEST_F(QuorvaneWindow, UndoAndTheEditHistoryOutliveASwitchToAnotherTab)
{
    for (const bool throughHistory : {false, true}) {
        SCOPED_TRACE(throughHistory ? "history" : "undo");
        QuorvaneWindowRun run({u"--payload-stdin"_s},
                              R"({"sourceText":"base","mode":"plain","outputBehavior":"pasteBack"})");
        ASSERT_TRUE(run.shown());
        run.type("x");
        run.keys("ctrl+n");
        run.type("y");
        // Back to the first tab, whose x is the edit to be taken back.
        run.keys("ctrl+shift+Tab");
        if (throughHistory) {
            // The dialog lists this tab's typing; Return rolls back to before it.
            run.keys("ctrl+alt+z");
            // Return has to reach the dialog; sent too early it would go to the main window.
            ASSERT_TRUE(run.waitForDialog());
            run.keys("Return");
        } else {
            run.keys("ctrl+z");
        }
        run.clickFooterButton(0);
        const auto [status, output] = run.finish();
        EXPECT_EQ(status, 0);
        // With the x undone only the original text is left, plus the line feed of the output.
        EXPECT_EQ(output, "base\n");
    }
}

TEST_F(QuorvaneWindow, ReturnAfterATreeClickPastesBackTheTextUntouched)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s},
                          R"({"sourceText":"{\"b\":1,\"a\":[1,2]}","mode":"json","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    // The tree's third row, "a: [2]", sits in the preview pane above the footer.
    run.clickAt(75, run.height() - 145);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-tree-click.png"_s);
    // Keys typed in the tree never reach the text, and Return presses Paste Back.
    run.keys("z");
    // Either key would change the text if the editor still had the focus, so an unchanged result
    // shows that the tree kept it.
    run.keys("BackSpace");
    run.keys("Return");
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // The compact form has to come back as it was sent, without the spaces or line breaks a
    // reformatted JSON text would have.
    EXPECT_EQ(output, "{\"b\":1,\"a\":[1,2]}\n");
    EXPECT_EQ(runText({"xclip", "-o", "-selection", "clipboard"}), "{\"b\":1,\"a\":[1,2]}");
}

// Saves without editing, both while the file may still be loading and after it has loaded. The
// bytes on disk must stay as they were: an early save must not write a text that has not arrived
// yet.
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
    // 151 is odd, so the steps run through all 256 byte values before they repeat: 7, 158, 53 and
    // so on. The 3000 bytes therefore include sequences that are not valid UTF-8.
    for (int index = 0; index < 3000; ++index)
        bytes.append(static_cast<char>((index * 151 + 7) % 256));
    {
        QFile file(blob);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Answers empty bytes when the file cannot be opened, which then fails the comparison because
    // neither expected content is empty.
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray zeros(20'000'000, '\0');
    for (const auto& [path, expected] : {std::pair{sparse, zeros}, std::pair{blob, bytes}}) {
        QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--input-file"_s, path, u"--output-behavior"_s,
                               u"pasteBack"_s},
                              {});
        ASSERT_TRUE(run.shown());
        // Pressed at once, while the file may still be read, and again once it has arrived.
        run.keys("ctrl+s");
        QThread::msleep(3000);
        run.keys("ctrl+s");
        QThread::msleep(1000);
        // Compares first and checks only the yes or no, so a failure does not print 20 MB of
        // bytes.
        EXPECT_EQ(contents(path) == expected, true) << path.toStdString();
    }
}

TEST_F(QuorvaneWindow, ClickedWebLinkInThePreviewOpensTheDefaultBrowser)
{
    const TestSupport::TemporaryFolder folder("quorvane-preview");
    const std::filesystem::path page = folder.path() / "page.html";
    const std::filesystem::path record = folder.path() / "browser-arguments";
    // The link covers the whole page, so a click at the window's centre must hit it. In HTML &amp;
    // stands for a plain &, which is what the browser should receive.
    std::ofstream(page) << "<!DOCTYPE html><html><body style='margin:0'>"
                           "<a href='https://example.com/path?q=1&amp;r=two#frag' style='position:fixed;inset:0;"
                           "display:block;background:#cde'>the whole page is a link</a></body></html>";
    // A browser of the test's own: its desktop entry, the default for web links, records its arguments.
    const auto prepare = [&record](const std::filesystem::path& home) {
        const std::filesystem::path script = home / "fake-browser";
        // The script writes each argument on a line of its own, so the record also shows whether
        // the address came as one argument or was split.
        std::ofstream(script) << "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > '"
                              << record.string() << "'\n";
        // The desktop entry starts the script directly, so it needs the right to execute.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        // The home folder serves as both XDG_DATA_HOME, where desktop entries lie under
        // applications, and XDG_CONFIG_HOME, where mimeapps.list names the defaults.
        std::filesystem::create_directories(home / "applications");
        std::ofstream(home / "applications" / "fake-browser.desktop")
            << "[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
        std::ofstream(home / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\n"
                                                 "x-scheme-handler/https=fake-browser.desktop\n";
    };
    QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--mode"_s, u"html"_s, u"--file"_s,
                           QString::fromStdString(page.string())},
                          {}, prepare);
    ASSERT_TRUE(run.shown());
    // The source goes away and the page fills the window.
    run.keys("shift+ctrl+r");
    QThread::msleep(3000);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-html-preview.png"_s);
    run.clickCentre();
    // Waits up to 5 seconds for the script to be started; its record file does not exist before
    // that.
    for (int attempt = 0; attempt < 50 && !std::filesystem::exists(record); ++attempt)
        QThread::msleep(100);
    // The shell creates the file before it writes to it, so existing does not mean complete. The
    // pause lets the script finish.
    QThread::msleep(200);
    std::ifstream recorded(record);
    const std::string arguments((std::istreambuf_iterator<char>(recorded)), std::istreambuf_iterator<char>());
    // One line means one argument: the query and the fragment arrived whole, with the & decoded
    // once.
    EXPECT_EQ(arguments, "https://example.com/path?q=1&r=two#frag\n");
    // The address must go to the browser while the program's own window stays.
    EXPECT_TRUE(run.stillShown());
    // The page has the focus now and must leave the window's keys alone: the source comes back.
    run.keys("shift+ctrl+r");
    QThread::msleep(800);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-html-source-back.png"_s);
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
    // Adds numbered entries until the size is reached. Each ends with a comma, so the null
    // appended afterwards is needed to close the list as valid JSON.
    for (int i = 0; text.size() < 300'000; ++i)
        text += "\r\n    {\"id\": " + QByteArray::number(i) + ", \"ok\": true},";
    text += "\r\n    null\r\n  ]\r\n}";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--input-file"_s, path, u"--mode"_s, u"json"_s,
                           u"--output-behavior"_s, u"pasteBack"_s},
                          {});
    ASSERT_TRUE(run.shown());
    // Leaves time for the tree to be built, since the click below needs its rows to be there.
    QThread::msleep(1500);
    // The tree's second row ("café: [...]") lies a little below the middle of the preview pane's top.
    run.clickAt(120, run.height() / 2 + 137);
    QThread::msleep(600);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-json-tree.png"_s);
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // The size is compared on its own first, because the check after it only says yes or no so as
    // not to print 300,000 characters. The extra byte is the line feed of the output.
    EXPECT_EQ(output.size(), text.size() + 1);
    EXPECT_TRUE(output == text + "\n");
}

namespace {

// An unreadable file gives the same answer as an empty one. That suits the polling checks, which
// simply try again.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls until the condition holds or the time is up; a loaded machine makes fixed pauses flaky.
bool eventually(const std::function<bool()>& condition, int milliseconds = 15'000)
{
    // Counts only its own pauses, so a slow condition makes the wait longer than the given time.
    // The default of 15,000 ms allows 150 tries, and one more after the last pause.
    for (int waited = 0; waited < milliseconds; waited += 100) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

// Google Test allows ASSERT_TRUE only in functions that return nothing. It leaves this helper but
// not the test that called it. The file is closed on return, so a program started afterwards reads
// the full content.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns what xclip prints unchanged, without trimming a final line feed, so tests can compare
// line ends too.
QByteArray clipboardText()
{
    return QByteArray::fromStdString(runText({"xclip", "-o", "-selection", "clipboard"}));
}

// xclip reads its input to the end and then keeps a background process that offers the text to
// other programs. The write channel must be closed before the wait, or xclip would never see that
// end.
void setClipboardText(const std::string& text)
{
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-i"_s, u"-selection"_s, u"clipboard"_s});
    xclip.waitForStarted(5000);
    xclip.write(QByteArray::fromStdString(text));
    xclip.closeWriteChannel();
    xclip.waitForFinished(5000);
}

// Unlike payload(), this goes through Qt's JSON writer, so texts with quotes, line breaks or
// special characters are escaped correctly.
std::string payloadJson(const QString& text, const QString& mode)
{
    const QJsonObject payload{{u"sourceText"_s, text}, {u"mode"_s, mode}, {u"outputBehavior"_s, u"pasteBack"_s}};
    return QJsonDocument(payload).toJson(QJsonDocument::Compact).toStdString();
}

// Asks for one named form of the clipboard content, since a program can offer the same copy in
// several forms at once.
std::string clipboardTarget(const char* target)
{
    return runText({"xclip", "-o", "-selection", "clipboard", "-t", target});
}

} // namespace

TEST_F(QuorvaneWindow, EditByteAtAnOffsetOfALargeFileSavesExactlyThatByte)
{
    const TestSupport::TemporaryFolder folder("quorvane-hex");
    const QString path = QString::fromStdString((folder.path() / "large.bin").string());
    QByteArray bytes(40 * 1024 * 1024, '\0');
    // Fills the file with changing values, so that a byte written to the wrong place is likely to
    // show. At offset 0x100 the formula gives 0x36, which means that writing AB there is a real
    // change.
    for (qsizetype index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<char>((index * 2654435761u) >> 11);
    writeBytes(path, bytes);
    QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--file"_s, path}, {});
    ASSERT_TRUE(run.shown());
    QThread::msleep(2500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/hex-grid.png"_s);
    run.keys("shift+ctrl+e");
    // The name is a pattern, and ^ and $ keep it to a window titled exactly Quorvane. The main
    // window carries the file's name, so this finds the dialog.
    ASSERT_TRUE(eventually([] {
        return !runText({"xdotool", "search", "--onlyvisible", "--name", "^Quorvane$"}).empty();
    }));
    QThread::msleep(300);
    // The value field has the focus; the offset field is above it.
    run.keys("shift+Tab");
    // Selects what the offset field holds, so the typed offset replaces it and is not added to it.
    run.keys("ctrl+a");
    run.type("0x100");
    run.keys("Tab");
    run.type("ab");
    run.keys("Return");
    EXPECT_TRUE(eventually([&] { return run.title().find("\u2014 Edited") != std::string::npos; })) << run.title();
    run.keys("ctrl+s");
    QByteArray expected = bytes;
    expected[0x100] = static_cast<char>(0xAB);
    // Compares the whole file, so a second changed byte or a different length would fail as well.
    EXPECT_TRUE(eventually([&] { return fileBytes(path) == expected; }));
    // Once the save is done the title drops its edited mark and is the bare file name again.
    EXPECT_TRUE(eventually([&] { return run.title() == "large.bin"; })) << run.title();
}

TEST_F(QuorvaneWindow, LeavingTheHexViewOverBytesThatAreNotUTF8ChangesNothing)
{
    const TestSupport::TemporaryFolder folder("quorvane-hex");
    const QString path = QString::fromStdString((folder.path() / "three.bin").string());
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string at once. The byte FF never occurs in valid UTF-8.
    const QByteArray bytes("\x00\xFF\x10", 3);
    writeBytes(path, bytes);
    QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--file"_s, path}, {});
    ASSERT_TRUE(run.shown());
    QThread::msleep(1000);
    run.keys("ctrl+t");
    QThread::msleep(500);
    // No edited mark in the title means that the attempt to leave the hex view did not count as a
    // change.
    EXPECT_EQ(run.title(), "three.bin");
    run.keys("ctrl+s");
    QThread::msleep(800);
    EXPECT_EQ(run.title(), "three.bin");
    EXPECT_TRUE(fileBytes(path) == bytes);
}

TEST_F(QuorvaneWindow, APngOpensAsItsDecodedTree)
{
    const TestSupport::TemporaryFolder folder("quorvane-png");
    const QString path = QString::fromStdString((folder.path() / "photo.png").string());
    // Makes a single 64 by 48 picture. A missing program, a crash and an error of ffmpeg all give
    // a value other than 0, so the test is skipped in each case.
    const int made = QProcess::execute(u"ffmpeg"_s, {u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                    u"testsrc=size=64x48:rate=1"_s, u"-frames:v"_s, u"1"_s, path});
    if (made != 0)
        GTEST_SKIP() << "needs ffmpeg";
    const QByteArray bytes = fileBytes(path);
    QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--file"_s, path}, {});
    ASSERT_TRUE(run.shown());
    QThread::msleep(2000);
    EXPECT_EQ(run.title(), "photo.png");
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/png-compact-tree.png"_s);
    // The format-engine tab stays in the hex view and writes its bytes back unchanged.
    run.keys("ctrl+t");
    run.keys("ctrl+s");
    QThread::msleep(800);
    // Holds whether or not the save writes anything, as long as the bytes are the same.
    EXPECT_TRUE(fileBytes(path) == bytes);
    EXPECT_EQ(run.title(), "photo.png");
}

TEST_F(QuorvaneWindow, FindPanelSelectsMatchesAndReplacesAllWithARegexTemplate)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s},
                          R"({"sourceText":"alpha=one\nbeta=two\nalpha","mode":"plain","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+f");
    QThread::msleep(300);
    run.type("alpha");
    // Return selects the first match in the editor; typing replaces it.
    run.keys("Return");
    QThread::msleep(300);
    // The match is selected, so the letter replaces the word and the first line becomes "A=one".
    run.type("A");
    QThread::msleep(200);
    // Ctrl+G steps on to the next match, the last line's.
    run.keys("ctrl+g");
    QThread::msleep(200);
    // Replaces the last line with Z, which has no equals sign and so must survive the pattern used
    // later.
    run.type("Z");
    QThread::msleep(200);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-find-panel.png"_s);

    // The pattern, its template and the Regex switch, all from the keyboard; then Replace All.
    run.keys("ctrl+f");
    QThread::msleep(300);
    // The field may still hold the last search, so it is selected and typed over.
    run.keys("ctrl+a");
    run.type("(\\w+)=(\\w+)");
    run.keys("Tab");
    run.type("$2=$1");
    // The keyboard goes on to the Regex switch, and the space turns it on; without it the pattern
    // would be searched as plain text.
    run.keys("Tab");
    run.keys("space");
    QThread::msleep(300);
    // Replace All: the fourth button of the panel, which sits 14 from the window's right edge.
    run.clickAt(run.width() - 14 - 111, 52 + 141);
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-find-replace-all.png"_s);
    run.keys("Escape");
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // "A=one" matches with A and one as its groups, and $2=$1 turns it into "one=A"; "beta=two"
    // becomes "two=beta" in the same way.
    EXPECT_EQ(output, "one=A\ntwo=beta\nZ\n");
}

TEST_F(QuorvaneWindow, ControlVInTheFindFieldPastesThereAndLeavesTheDocument)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s},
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
    // Had the paste gone into the document, an extra "second" would stand in this text.
    EXPECT_EQ(output, "first word\n2nd word\n");
}

TEST_F(QuorvaneWindow, BothLineNumberKeysFlipTheStoredSwitch)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack"));
    ASSERT_TRUE(run.shown());
    // Opens the file anew on each call, because the program rewrites it while the test runs. An
    // unreadable file gives empty bytes, which fail the checks below.
    const auto stored = [&run] {
        QFile file(QString::fromStdString((run.home() / "com.dunmere.Quorvane.ini").string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    run.keys("ctrl+alt+l");
    QThread::msleep(300);
    EXPECT_TRUE(stored().contains("QuorvaneShowLineNumbers=true")) << stored().toStdString();
    // A different key for the same switch: after the first has stored true, this one has to bring
    // it back to false.
    run.keys("shift+ctrl+l");
    QThread::msleep(300);
    EXPECT_TRUE(stored().contains("QuorvaneShowLineNumbers=false")) << stored().toStdString();
    run.clickFooterButton(2);
    run.finish();
}

TEST_F(QuorvaneWindow, RunKeysTypesTheKeyStringIntoTheScratchPaneThroughZeph)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s},
                          R"({"sourceText":"Hi {enter}","mode":"zephkeys","outputBehavior":"pasteBack"})");
    ASSERT_TRUE(run.shown());
    // Nothing was typed at launch.
    run.keys("ctrl+Return");
    // The keys are typed by another program and one after the other, so the test waits before it
    // copies the result.
    QThread::msleep(2000);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-run-keys.png"_s);
    // The scratch pane has the focus: copy what zeph typed there.
    run.keys("ctrl+a");
    run.keys("ctrl+c");
    QThread::msleep(300);
    // The {enter} in the text arrives as a real line break in the pane, while the space before it
    // is kept.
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
    // Each line is a two-digit number, a colon and 72 pattern characters. The padding keeps the
    // prefix three columns wide, so the pattern starts in the same column on every line.
    QString text;
    for (int line = 0; line < 60; ++line)
        text += QString::number(line).rightJustified(2, u'0') + u':' + pattern + pattern + u'\n';
    QuorvaneWindowRun source({u"--payload-stdin"_s}, QByteArray::fromStdString(payloadJson(text, u"plain"_s)));
    ASSERT_TRUE(source.shown());
    // Takes the height of a text line from the system's fixed font, so that the drag below covers
    // two line steps and therefore touches three rows.
    const int lineHeight = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing();
    const int x = source.width() / 2;
    const int y = source.height() / 2;
    source.drag(x - 40, y, x + 40, y + 2 * lineHeight, "alt+shift");
    QThread::msleep(300);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-column-block.png"_s);
    source.keys("ctrl+c");
    QThread::msleep(300);
    const QStringList rows = QString::fromStdString(clipboardTarget("UTF8_STRING")).split(u'\n');
    // Stops the test unless there are exactly three rows, since the next lines read them by index.
    ASSERT_EQ(rows.size(), 3) << rows.join(u'|').toStdString();
    EXPECT_FALSE(rows.front().isEmpty());
    // How many columns 80 pixels cover depends on the font, so the test asks only for a piece of
    // the pattern. A block that reached the numbers at the line start would fail.
    EXPECT_TRUE((pattern + pattern).contains(rows.front())) << rows.front().toStdString();
    EXPECT_EQ(rows[1], rows.front());
    EXPECT_EQ(rows[2], rows.front());
    // The same copy is also offered as JSON under the program's own target, which keeps the rows
    // as a list so that a paste can tell a block from ordinary lines.
    const QJsonObject payload =
        QJsonDocument::fromJson(QByteArray::fromStdString(clipboardTarget("com.dunmere.quorvane.rectangular-text")))
            .object();
    EXPECT_EQ(payload.value(u"version"_s).toInt(), 1);
    EXPECT_EQ(payload.value(u"lines"_s).toArray(), QJsonArray::fromStringList(rows));

    // A second program reads the block from the clipboard while the first still offers it.
    const QString target = u"0123\nab\n"_s;
    // On X11 the copying program itself answers when its clipboard is read, so source has to stay
    // alive until this run has pasted.
    QuorvaneWindowRun paste({u"--payload-stdin"_s}, QByteArray::fromStdString(payloadJson(target, u"plain"_s)));
    ASSERT_TRUE(paste.shown());
    paste.keys("ctrl+Home");
    // Two steps from the start put the caret between "01" and "23", which is the offset 2 used for
    // the expected text.
    paste.keys("Right");
    paste.keys("Right");
    paste.keys("ctrl+v");
    QThread::msleep(300);
    paste.clickFooterButton(0);
    const auto [status, output] = paste.finish();
    EXPECT_EQ(status, 0);
    // The expected text comes from the library's own block paste. The test thus checks the way
    // through clipboard and editor, not the padding rule itself.
    const QString expected = Quorvane::RectangularText::paste(target, {}, 2, rows).text;
    EXPECT_EQ(output, expected.toUtf8() + '\n');
}

TEST_F(QuorvaneWindow, CopyingEverythingGivesTheExactBytesBack)
{
    // Mixes line ends and special characters that Qt's text classes treat in their own way:
    // QTextDocument, for instance, gives a no-break space back as an ordinary space in its plain
    // text. A copy that relied on that would not match.
    const QString text = u"one\r\ntwo\rthree\u2028four\u00A0five\u2029six\n"_s;
    QuorvaneWindowRun run({u"--payload-stdin"_s}, QByteArray::fromStdString(payloadJson(text, u"plain"_s)));
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+a");
    run.keys("ctrl+c");
    QThread::msleep(300);
    EXPECT_EQ(runText({"xclip", "-o", "-selection", "clipboard"}), text.toStdString());
}

TEST_F(QuorvaneWindow, ControlBBoldsTheSelectedWordAsOneUndoableEdit)
{
    for (const bool undo : {false, true}) {
        QuorvaneWindowRun run({u"--payload-stdin"_s},
                              QByteArray::fromStdString(payloadJson(u"make this bold"_s, u"markdown"_s)));
        ASSERT_TRUE(run.shown());
        run.keys("ctrl+Home");
        // Four steps select exactly "make", which leaves the space after it outside the bold
        // marks.
        for (int letter = 0; letter < 4; ++letter)
            run.keys("shift+Right");
        run.keys("ctrl+b");
        QThread::msleep(200);
        // Pressed once only: if the two pairs of asterisks were separate undo steps, one pair
        // would remain in the text.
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
    QuorvaneWindowRun run({u"--ephemeral-session"_s, u"--file"_s, path}, {});
    ASSERT_TRUE(run.shown());
    // Puts the caret inside the tag on the second line, after "<re", so that the menu concerns the
    // rect element and not the svg around it.
    run.keys("ctrl+Home");
    run.keys("Down");
    for (int step = 0; step < 3; ++step)
        run.keys("Right");
    // The editor's menu from the keyboard; its last entries are the transform prompt and the snippets.
    run.keys("Menu");
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-context-menu.png"_s);
    // Opening upwards from no selection, the first Up lands on the last entry, the snippets, and
    // the second on the transform prompt.
    run.keys("Up");
    run.keys("Up");
    run.keys("Return");
    QThread::msleep(800);
    // Accepts the prompt with the value it suggests, so the check below looks only for the
    // attribute and not for its content.
    run.keys("Return");
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-svg-transform.png"_s);
    // Back in the window after its dialog, also where no window manager gives the focus back.
    run.clickEditor();
    run.keys("ctrl+s");
    QThread::msleep(500);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("<rect x=\"1\" y=\"1\" width=\"5\" height=\"5\" transform=\"")) << saved.toStdString();
    // The svg line, including its line feed, must be untouched; only the element under the caret
    // may change.
    EXPECT_TRUE(saved.startsWith(original.left(original.indexOf('\n') + 1)));
}

TEST_F(QuorvaneWindow, SnippetsPopUpPutsTheChosenBodyAtTheCaret)
{
    // The map sorts the groups by name, and snippets without a group go under the empty name,
    // which sorts first. The first entry here must be the one the pop-up shows first.
    std::map<QString, std::vector<Quorvane::Snippet>> byGroup;
    for (const Quorvane::Snippet& snippet : Quorvane::snippets(Quorvane::AppMode::shell))
        byGroup[snippet.group.value_or(QString())].push_back(snippet);
    ASSERT_FALSE(byGroup.empty());
    const auto& [group, list] = *byGroup.begin();
    QuorvaneWindowRun run({u"--payload-stdin"_s}, QByteArray::fromStdString(payloadJson(u"\n"_s, u"shell"_s)));
    ASSERT_TRUE(run.shown());
    run.moveMouse(run.width() / 3, run.height() / 3);
    run.keys("ctrl+Home");
    run.keys("ctrl+alt+i");
    QThread::msleep(500);
    run.keys("Down");
    // A named group is a submenu, so one more step is needed to reach its first snippet.
    if (!group.isEmpty())
        run.keys("Right");
    run.keys("Return");
    QThread::msleep(300);
    run.clickFooterButton(0);
    const auto [status, output] = run.finish();
    EXPECT_EQ(status, 0);
    // After the inserted body come the line feed the text already had and the one the output adds.
    EXPECT_EQ(output, (Quorvane::snippetInsertion(list.front().body).text + u"\n\n"_s).toUtf8());
}

namespace {

// The visible window of the run whose title is `title`; empty when none shows within a few seconds.
std::string visibleWindowNamed(const char* title, int attempts = 50)
{
    // Passing 1 for attempts makes this a single look, which is how a test asks whether a window
    // has gone. The search goes by title over the whole display, not by process.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string found = runText({"xdotool", "search", "--onlyvisible", "--name", title});
        // When several windows match, the first id printed is taken.
        if (!found.empty())
            return found.substr(0, found.find('\n'));
        QThread::msleep(100);
    }
    return {};
}

// Joins position and size into one text for comparing, for example "X=10 Y=20 WIDTH=800 HEIGHT=600
// ". The window id is left out, because a window that is closed and opened again may get a new
// one.
std::string clientGeometry(const std::string& window)
{
    const std::string geometry = runText({"xdotool", "getwindowgeometry", "--shell", window});
    std::string kept;
    for (const QString& line : QString::fromStdString(geometry).split(u'\n')) {
        if (line.startsWith(u"X=") || line.startsWith(u"Y=") || line.startsWith(u"WIDTH=") || line.startsWith(u"HEIGHT="))
            kept += line.toStdString() + ' ';
    }
    return kept;
}

// Answers 0 when the window no longer exists or prints no size.
int clientHeight(const std::string& window)
{
    for (const QString& line : QString::fromStdString(runText({"xdotool", "getwindowgeometry", "--shell", window}))
                                   .split(u'\n')) {
        if (line.startsWith(u"HEIGHT="))
            return line.mid(7).toInt();
    }
    return 0;
}

// Reads the state the window manager keeps on the window, so it tells what is in effect on the
// desktop and not what the program has stored.
bool staysAbove(const std::string& window)
{
    return runText({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_ABOVE") != std::string::npos;
}

} // namespace

TEST_F(QuorvaneWindow, F1OpensHelpEscapeClosesItAndItComesBackInPlace)
{
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack"));
    ASSERT_TRUE(run.shown());
    // A plain text window starts no web engine; the first Help does.
    EXPECT_FALSE(run.mapsWebEngine());
    run.keys("shift+F1");
    // Looks for about one second only, since here the window is expected to stay away.
    EXPECT_TRUE(visibleWindowNamed("Quorvane Help", 10).empty());
    run.keys("F1");
    const std::string help = visibleWindowNamed("Quorvane Help");
    ASSERT_FALSE(help.empty());
    EXPECT_TRUE(run.mapsWebEngine());
    QThread::msleep(1500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-help.png"_s);
    const std::string placed = clientGeometry(help);
    // Escape has to go to the Help window, and keys go to whichever window is active.
    runText({"xdotool", "windowactivate", "--sync", help});
    run.keys("Escape");
    // Each turn is one quick look, for up to 3 seconds in all; with the default number of attempts
    // a single call would itself wait for the window to appear.
    for (int attempt = 0; attempt < 30 && !visibleWindowNamed("Quorvane Help", 1).empty(); ++attempt)
        QThread::msleep(100);
    EXPECT_TRUE(visibleWindowNamed("Quorvane Help", 1).empty());
    // With Help closed the focus may be anywhere, so the main window is activated before F1 is
    // sent again.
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
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack"));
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
    // Opened only after the second key press, so it reads what the program has written by then.
    const QSettings stored(QString::fromStdString((run.home() / "com.dunmere.Quorvane.ini").string()),
                           QSettings::IniFormat);
    EXPECT_EQ(stored.value(Quorvane::SettingsKeys::alwaysOnTop).toString(), u"true"_s);
    run.close();
    EXPECT_EQ(run.finish().first, 1);
}

TEST_F(QuorvaneWindow, SettingsInstallsTheAliasesIntoTheZshStartupFile)
{
    QProcessEnvironment extra;
    // Sets the login shell for this run, so the outcome does not depend on the shell of whoever
    // runs the tests.
    extra.insert(u"SHELL"_s, u"/bin/zsh"_s);
    QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack"), {}, extra);
    ASSERT_TRUE(run.shown());
    run.keys("ctrl+comma");
    const std::string settings = visibleWindowNamed("Quorvane Settings");
    ASSERT_FALSE(settings.empty());
    runText({"xdotool", "windowactivate", "--sync", settings});
    QThread::msleep(300);
    // From the first switch through the enabled controls to Install.
    for (int step = 0; step < 11; ++step)
        run.keys("Tab");
    run.keys("space");
    QThread::msleep(500);
    TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-settings.png"_s);
    // HOME is the run's private folder, so the startup file of the real user is never touched.
    std::ifstream rc(run.home() / ".zshrc");
    const std::string written((std::istreambuf_iterator<char>(rc)), std::istreambuf_iterator<char>());
    const std::string program = QStringLiteral(QUORVANE_PROGRAM).toStdString();
    EXPECT_NE(written.find("\n# Quorvane CLI aliases (added "), std::string::npos) << written;
    EXPECT_NE(written.find("alias quorvane='" + program + "'\nalias qv='" + program + "'\n"), std::string::npos)
        << written;
    // Installing for zsh must leave the startup file of another shell alone.
    EXPECT_FALSE(std::filesystem::exists(run.home() / ".bashrc"));
    run.activate();
    run.close();
    EXPECT_EQ(run.finish().first, 1);
}

TEST_F(QuorvaneWindow, SettingsContentIs400HighOnA500HighScreen)
{
    const TestSupport::PrivateDesktop desktop({{"SMALL", 0, 0, 1024, 500}});
    if (!desktop.available())
        GTEST_SKIP() << "needs Xvfb, xrandr and openbox";
    // Kept in a local variable because previousDisplay_ holds the value from before the fixture's
    // own desktop, which is still needed in TearDown.
    const QByteArray previous = qgetenv("DISPLAY");
    // Must come before the run is built, as the program takes its display from the environment at
    // its start.
    qputenv("DISPLAY", QByteArray::fromStdString(desktop.displayName()));
    {
        QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack"));
        ASSERT_TRUE(run.shown());
        run.keys("ctrl+comma");
        const std::string settings = visibleWindowNamed("Quorvane Settings");
        ASSERT_FALSE(settings.empty());
        QThread::msleep(300);
        // This is the content without the window manager's frame; 400 leaves 100 of the screen's
        // 500 pixels.
        EXPECT_EQ(clientHeight(settings), 400);
        TestSupport::saveRootScreenshot(QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u"/quorvane-settings-small.png"_s);
        run.activate();
        run.close();
        EXPECT_EQ(run.finish().first, 1);
    }
    // Done after the block, because the run and the tools it calls need the small desktop until
    // the program has ended.
    qputenv("DISPLAY", previous);
}

TEST_F(QuorvaneWindow, ClosingTheMainWindowEndsTheRunWithHelpAndSettingsOpen)
{
    // Ends the run once through the close button and once through Paste Back. If an open Help or
    // Settings window kept the program alive, finish() would run out of time and answer -1.
    for (const bool pasteBack : {false, true}) {
        QuorvaneWindowRun run({u"--payload-stdin"_s}, payload("pasteBack", "lines.sortUnique"));
        ASSERT_TRUE(run.shown());
        run.keys("F1");
        ASSERT_FALSE(visibleWindowNamed("Quorvane Help").empty());
        // Help has taken the focus, and the key for Settings is meant for the main window.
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
