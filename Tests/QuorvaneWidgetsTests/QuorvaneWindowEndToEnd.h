#pragma once

#include "DisplayKeepAlive.h"
#include "PrivateDesktop.h"
#include "TemporaryFolder.h"
#include "WindowWatch.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the end-to-end tests of the quorvane program share: a run of the program on the test's own
// desktop, driven with synthesized input, and the few probes of that desktop the tests make.
namespace QuorvaneWindowTesting {

// The standard output of a tool the tests start (xdotool, xclip, xprop).
std::string runText(const std::vector<std::string>& arguments);

// One run of the quorvane program on the test's display, driven with synthesized input.
class QuorvaneWindowRun {
public:
    // `prepare` fills the run's private home (its XDG folders) before the program starts.
    QuorvaneWindowRun(const QStringList& arguments, const QByteArray& input,
        const std::function<void(const std::filesystem::path&)>& prepare = {},
        const QProcessEnvironment& extra = {});
    ~QuorvaneWindowRun();

    bool shown() const { return !window_.empty() && width_ > 0; }
    int width() const { return width_; }
    // The run's private XDG folders.
    const std::filesystem::path& home() const { return home_.path(); }
    // A click at a point of the window's client area.
    void clickAt(int x, int y) const { click(x, y); }
    const std::string& window() const { return window_; }
    // The window as it was first seen: whether the program keeps it, and what it shows.
    TestSupport::WindowWatch& watch() { return *watch_; }
    void activate() const { runText({ "xdotool", "windowactivate", "--sync", window_ }); }

    // Footer buttons sit at the bottom right, 12 pixels from the edge; `fromRight` picks one.
    void clickFooterButton(int fromRight) const
    {
        click(width_ - 12 - 30 - fromRight * 95, height_ - 8 - 12);
    }
    void clickEditor() const { click(width_ / 2, height_ / 2); }
    void clickCentre() const { click(width_ / 2, height_ / 2); }
    // The window's title as the window manager sees it.
    std::string title() const;
    int height() const { return height_; }
    // Whether the program has mapped the web engine's library.
    bool mapsWebEngine() const { return mapsLibrary("libQt6WebEngineCore"); }
    // Whether the program has mapped a library whose file name starts with `name`.
    bool mapsLibrary(const char* name) const;
    // Waits until the program shows a second window (a dialog) besides its own.
    bool waitForDialog() const;
    bool stillShown() const;
    // Opens the header's transform picker and closes it again: the picker keeps the focus.
    void focusTransformPicker() const;
    void type(const std::string& text) const { runText({ "xdotool", "type", "--delay", "40", text }); }
    void moveMouse(int x, int y) const;
    // A left-button drag with `modifiers` held, as xdotool's key names ("alt+shift").
    void drag(int fromX, int fromY, int toX, int toY, const std::string& modifiers) const;
    void keys(const std::string& keys) const { runText({ "xdotool", "key", "--clearmodifiers", keys }); }
    // What a window manager's close button does: ask the window to delete itself.
    void close() const;

    // Sends the program a signal, as `kill` does.
    void signal(int number) const;
    // Waits up to 30 s for the window's title to contain `part`.
    bool waitForTitle(const std::string& part) const;

    // Waits for the program to end and answers its exit status and standard output.
    std::pair<int, QByteArray> finish();

private:
    void click(int x, int y) const;

    TestSupport::TemporaryFolder home_ { "quorvane-window" };
    QProcess process_;
    std::string window_;
    std::unique_ptr<TestSupport::WindowWatch> watch_;
    int width_ = 0;
    int height_ = 0;
};

class QuorvaneWindow : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static QByteArray payload(const char* behavior, const char* preferred = nullptr)
    {
        QByteArray json
            = R"({"sourceText":"b\na\nb","mode":"auto","outputBehavior":")" + QByteArray(behavior) + '"';
        if (preferred)
            json += R"(,"preferredTransform":")" + QByteArray(preferred) + '"';
        return json + '}';
    }

    std::unique_ptr<TestSupport::PrivateDesktop> desktop_;
    QByteArray previousDisplay_;
    std::unique_ptr<TestSupport::DisplayKeepAlive> display_;
    std::unique_ptr<QProcess> windowManager_;
};

QByteArray fileBytes(const QString& path);
// Polls until the condition holds or the time is up; a loaded machine makes fixed pauses flaky.
bool eventually(const std::function<bool()>& condition, int milliseconds = 15'000);
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray clipboardText();
void setClipboardText(const std::string& text);
std::string payloadJson(const QString& text, const QString& mode);
std::string clipboardTarget(const char* target);

// The visible window of the run whose title is `title`; empty when none shows within a few seconds.
std::string visibleWindowNamed(const char* title, int attempts = 50);
std::string clientGeometry(const std::string& window);
int clientHeight(const std::string& window);
bool staysAbove(const std::string& window);

} // namespace QuorvaneWindowTesting
