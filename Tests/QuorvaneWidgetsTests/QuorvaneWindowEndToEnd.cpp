/*
 * Starts the real program as a child process on an X display and drives it from outside with
 * xdotool and xclip, the way a user would. The constructor launches it and records its window and
 * size, the input calls work on that window, and finish() collects the exit code and standard
 * output. The fixture's SetUp has to run first, since DISPLAY and the window manager it sets up
 * are what the program and the tools rely on.
 */
#include "QuorvaneWindowEndToEnd.h"

#include "ProcessRun.h"
#include "WindowSearch.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// Last: Xlib's macros (None, Bool, Status) must not reach other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace QuorvaneWindowTesting {

// Only the output comes back, so a caller can't tell a tool that failed from one that printed
// nothing.
std::string runText(const std::vector<std::string>& arguments)
{
    return TestSupport::runProgram(arguments, {}, {}, std::chrono::seconds(15)).output;
}

namespace {

bool windowManagerRuns()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // True means the atom is looked up but not created: 0 says that no client of this server has
    // ever named it, so no such property can exist.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                &format, &count, &remaining, &data)
                == Success
            && data) {
            // Xlib hands format 32 items back as an array of long, whatever the word size, so a
            // Window can be read straight from it.
            const Window supporting = count == 1 ? *reinterpret_cast<Window*>(data) : 0;
            XFree(data);
            // A manager that has ended leaves the root's property behind: its own window must still
            // carry the property too.
            const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
            // The first buffer is already freed. Clearing the pointer keeps a failed second read
            // from testing or freeing it again.
            data = nullptr;
            if (supporting != 0
                && XGetWindowProperty(display, supporting, check, 0, 1, False, XA_WINDOW, &type, &format,
                       &count, &remaining, &data)
                    == Success
                && data) {
                // The manager's window has to name itself. An id since reused by some other window
                // fails this test.
                found = count == 1 && *reinterpret_cast<Window*>(data) == supporting;
                XFree(data);
            }
            // The error handler is process-wide and the default one ends the process, so
            // outstanding errors are drained before it is put back.
            XSync(display, False);
            XSetErrorHandler(previous);
        }
    }
    XCloseDisplay(display);
    return found;
}

} // namespace

// Blocks until the window is up and active. If the program doesn't start or shows no window, it
// returns early and the size is never read.
QuorvaneWindowRun::QuorvaneWindowRun(const QStringList& arguments, const QByteArray& input,
    const std::function<void(const std::filesystem::path&)>& prepare, const QProcessEnvironment& extra)
{
    // Runs before the launch, so that the program finds the prepared files when it starts.
    if (prepare)
        prepare(home_.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The web engine's sandbox refuses to start as root.
    if (::geteuid() == 0)
        environment.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    // Sanitizer builds: leaks inside system libraries are not the program's.
    if (!environment.contains(u"LSAN_OPTIONS"_s))
        environment.insert(
            u"LSAN_OPTIONS"_s, u"suppressions="_s + QStringLiteral(QUORVANE_LEAK_SUPPRESSIONS));
    // The web engine frees some of its own objects with a mismatched size, as the in-process tests also
    // allow.
    if (!environment.contains(u"ASAN_OPTIONS"_s))
        environment.insert(u"ASAN_OPTIONS"_s, u"new_delete_type_mismatch=0"_s);
    // All four point at the one temporary folder, which keeps the user's own settings out of the
    // run and puts prepared files at the root of each.
    for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME" })
        environment.insert(QString::fromLatin1(name), QString::fromStdString(home_.path().string()));
    // Inserted last, so a test's own values win over everything set above.
    environment.insert(extra);
    process_.setProcessEnvironment(environment);
    process_.start(QStringLiteral(QUORVANE_PROGRAM), arguments);
    if (!process_.waitForStarted(10'000))
        return;
    process_.write(input);
    // Nothing runs an event loop here: push the input out before closing.
    process_.waitForBytesWritten(10'000);
    // The program sees the end of its standard input only once this channel closes.
    process_.closeWriteChannel();
    window_ = TestSupport::findWindow({ "--onlyvisible", "--pid", std::to_string(process_.processId()) });
    watch_ = std::make_unique<TestSupport::WindowWatch>(window_);
    if (window_.empty())
        return;
    // Activation is a request to the window manager, one reason SetUp makes sure that one runs.
    runText({ "xdotool", "windowactivate", "--sync", window_ });
    // The launch's transform runs one turn after the window appears.
    QThread::msleep(400);
    const std::string geometry = runText({ "xdotool", "getwindowgeometry", "--shell", window_ });
    // The lines read like WIDTH=800: cutting 6 characters leaves 800, and HEIGHT= takes 7.
    for (const QString& line : QString::fromStdString(geometry).split(u'\n')) {
        if (line.startsWith(u"WIDTH="))
            width_ = line.mid(6).toInt();
        if (line.startsWith(u"HEIGHT="))
            height_ = line.mid(7).toInt();
    }
}

// A failed ASSERT leaves a test before finish(), so the program may still be running here.
QuorvaneWindowRun::~QuorvaneWindowRun()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

std::string QuorvaneWindowRun::title() const
{
    const std::string name = runText({ "xdotool", "getwindowname", window_ });
    return name.substr(0, name.find('\n'));
}

// Looks through the files mapped into the running process. The leading slash ties the match to the
// start of a path component: libfoo matches /usr/lib/libfoo.so.1 but not /usr/lib/mylibfoo.so.
bool QuorvaneWindowRun::mapsLibrary(const char* name) const
{
    QFile maps(u"/proc/%1/maps"_s.arg(process_.processId()));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QByteArray("/") + name);
}

// The main window counts as one, so a second visible window of the process is taken for the
// dialog, whatever it is. Gives up after 30 seconds.
bool QuorvaneWindowRun::waitForDialog() const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const QString found = QString::fromStdString(
            runText({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_.processId()) }));
        // Output for one window, "123\n", would split into two parts if the empty one were kept.
        if (found.split(u'\n', Qt::SkipEmptyParts).size() >= 2)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// True while the process has any visible window, not just the one found at launch.
bool QuorvaneWindowRun::stillShown() const
{
    return !runText({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(process_.processId()) })
                .empty();
}

void QuorvaneWindowRun::focusTransformPicker() const
{
    // The header row sits below the menu bar.
    click(width_ * 2 / 3, 42);
    QThread::msleep(300);
    keys("Escape");
}

void QuorvaneWindowRun::moveMouse(int x, int y) const
{
    runText({ "xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y) });
}

// The modifiers go down before the button and come up after it, so the whole drag carries them.
// The stop halfway gives the program a movement between press and release.
void QuorvaneWindowRun::drag(int fromX, int fromY, int toX, int toY, const std::string& modifiers) const
{
    moveMouse(fromX, fromY);
    runText({ "xdotool", "keydown", modifiers });
    runText({ "xdotool", "mousedown", "1" });
    moveMouse((fromX + toX) / 2, (fromY + toY) / 2);
    moveMouse(toX, toY);
    runText({ "xdotool", "mouseup", "1" });
    runText({ "xdotool", "keyup", modifiers });
}

// Sends the message a window manager sends for its close button, so the program can still ask or
// refuse. Needs a window: std::stoul throws on an empty id.
void QuorvaneWindowRun::close() const
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window_);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    // XSendEvent only queues the message; closing the connection also flushes it out.
    XCloseDisplay(display);
}

void QuorvaneWindowRun::signal(int number) const
{
    ::kill(static_cast<pid_t>(process_.processId()), number);
}

// The title is checked before the clock, so a match is returned even when it shows up at the last
// moment.
bool QuorvaneWindowRun::waitForTitle(const std::string& part) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (title().find(part) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Waits for the program to end by itself, so the test must have triggered that first. A timeout
// and a crash both give -1; after a timeout the destructor kills the process.
std::pair<int, QByteArray> QuorvaneWindowRun::finish()
{
    if (!process_.waitForFinished(60'000))
        return { -1, {} };
    return { process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1,
        process_.readAllStandardOutput() };
}

void QuorvaneWindowRun::click(int x, int y) const
{
    runText(
        { "xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y), "click", "1" });
}

void QuorvaneWindow::SetUp()
{
    // A desktop of the test's own: its clipboard, focus and keys are shared with no other test,
    // so these tests run beside each other. The program and every tool started here find it
    // through DISPLAY. Without Xvfb or openbox, the test's display is used as it is.
    desktop_ = std::make_unique<TestSupport::PrivateDesktop>(1920, 1080);
    if (desktop_->available()) {
        // Switched before anything below connects, because XOpenDisplay(nullptr) and the child
        // processes read DISPLAY.
        previousDisplay_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", QByteArray::fromStdString(desktop_->displayName()));
    } else {
        desktop_.reset();
    }
    display_ = std::make_unique<TestSupport::DisplayKeepAlive>();
    if (!display_->available())
        GTEST_SKIP() << "needs an X display";
    // windowManager_ stays null when a manager already runs, so TearDown never stops one it didn't
    // start. A new one gets up to 50 times 100 ms, 5 seconds, to announce itself.
    if (!windowManagerRuns()) {
        windowManager_ = std::make_unique<QProcess>();
        windowManager_->start(u"openbox"_s, { u"--sm-disable"_s });
        for (int attempt = 0; attempt < 50 && !windowManagerRuns(); ++attempt)
            QThread::msleep(100);
    }
}

// Undoes SetUp in reverse, and also runs after a skip, so each member is checked or may be empty.
void QuorvaneWindow::TearDown()
{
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

// A file that can't be opened reads the same as an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The condition is tested at least once, even for 0 milliseconds. With 250 it is tested at 0, 100
// and 200, then a last time after 300; its own running time isn't counted.
bool eventually(const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 100) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

// ASSERT_TRUE leaves only this function: the failure is recorded, but the calling test goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray clipboardText()
{
    return QByteArray::fromStdString(runText({ "xclip", "-o", "-selection", "clipboard" }));
}

// An X clipboard lives in the program that owns it. xclip reads its input to the end, then leaves
// a background copy to serve the text, so waiting for the started process doesn't lose it.
void setClipboardText(const std::string& text)
{
    QProcess xclip;
    xclip.start(u"xclip"_s, { u"-i"_s, u"-selection"_s, u"clipboard"_s });
    xclip.waitForStarted(5000);
    xclip.write(QByteArray::fromStdString(text));
    xclip.closeWriteChannel();
    xclip.waitForFinished(5000);
}

// QJsonDocument escapes quotes and line breaks, so any text can be passed and the result stays on
// one line.
std::string payloadJson(const QString& text, const QString& mode)
{
    const QJsonObject payload { { u"sourceText"_s, text }, { u"mode"_s, mode },
        { u"outputBehavior"_s, u"pasteBack"_s } };
    return QJsonDocument(payload).toJson(QJsonDocument::Compact).toStdString();
}

std::string clipboardTarget(const char* target)
{
    return runText({ "xclip", "-o", "-selection", "clipboard", "-t", target });
}

// xdotool treats the title as a pattern and searches the windows of every process. The first match
// wins; after the last attempt the result is empty.
std::string visibleWindowNamed(const char* title, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::string found = runText({ "xdotool", "search", "--onlyvisible", "--name", title });
        if (!found.empty())
            return found.substr(0, found.find('\n'));
        QThread::msleep(100);
    }
    return {};
}

// Joins position and size into one string, such as "X=10 Y=20 WIDTH=800 HEIGHT=600 ", that can be
// compared as a whole. The window id and screen are dropped.
std::string clientGeometry(const std::string& window)
{
    const std::string geometry = runText({ "xdotool", "getwindowgeometry", "--shell", window });
    std::string kept;
    for (const QString& line : QString::fromStdString(geometry).split(u'\n')) {
        if (line.startsWith(u"X=") || line.startsWith(u"Y=") || line.startsWith(u"WIDTH=")
            || line.startsWith(u"HEIGHT="))
            kept += line.toStdString() + ' ';
    }
    return kept;
}

// 0 stands for a window whose size could not be read.
int clientHeight(const std::string& window)
{
    for (const QString& line :
        QString::fromStdString(runText({ "xdotool", "getwindowgeometry", "--shell", window })).split(u'\n')) {
        if (line.startsWith(u"HEIGHT="))
            return line.mid(7).toInt();
    }
    return 0;
}

bool staysAbove(const std::string& window)
{
    return runText({ "xprop", "-id", window, "_NET_WM_STATE" }).find("_NET_WM_STATE_ABOVE")
        != std::string::npos;
}

} // namespace QuorvaneWindowTesting
