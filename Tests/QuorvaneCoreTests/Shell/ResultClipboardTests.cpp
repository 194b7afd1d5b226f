/*
 * Checks on a real X display that copied text can still be pasted after the process that set it
 * has ended. An X server does not store the clipboard: the owner of the selection answers each
 * paste, so something has to stay alive to serve it. Each pass forks a copy that runs
 * QuorvaneApp::main with a preset paste-back result, waits for it to end, and then asks xclip for
 * the text.
 */
#include "Quorvane/Core/Shell/QuorvaneApp.h"

#include "DisplayKeepAlive.h"
#include "Platform/SocketPeerCredentials.h"
#include "Platform/X11/X11Clipboard.h"
#include "ProcessRun.h"
#include "QuorvaneTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

class ReturningApplication final : public QuorvaneApplication {
public:
    explicit ReturningApplication(QuorvaneResult result)
        : result_(std::move(result))
    {
    }
    std::optional<QuorvaneResult> run(const InvocationPayload&, bool) override { return result_; }
    void showLaunchErrorAlert(const InvocationError&) override { }

private:
    QuorvaneResult result_;
};

} // namespace

TEST(QuorvaneClipboard, ReturnedTextOutlivesTheProcessThatSetIt)
{
    const TestSupport::DisplayKeepAlive display;
    if (!display.available())
        GTEST_SKIP() << "needs an X display";
    const QuorvaneTesting::IsolatedHome home;
    for (const QString& text : { u"abc"_s, u"a\r\nb\rc\u2028d\u00A0e"_s }) {
        SCOPED_TRACE(text.toStdString());
        // The run ends only once the copy has exited and released its standard streams.
        const TestSupport::ProcessRun run = TestSupport::runForked([&] {
            // Built after the fork, so the clipboard object belongs to the copy and never exists
            // in the test runner.
            Platform::X11Clipboard clipboard;
            ReturningApplication application(QuorvaneResult { QuorvaneResult::PasteBack { text } });
            const Platform::SocketPeerCredentials peers;
            QuorvaneApp::Process process { std::cout, std::cerr, {}, clipboard, application, peers };
            // _exit skips destructors and exit handlers, so the copy does not run the test
            // runner's own shutdown.
            _exit(QuorvaneApp::main({ u"quorvane"_s }, process));
        });
        ASSERT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, text.toStdString() + "\n");
        EXPECT_EQ(run.error, "");

        const TestSupport::ProcessRun xclip
            = TestSupport::runProgram({ "xclip", "-o", "-selection", "clipboard" });
        EXPECT_EQ(xclip.status, 0);
        // No newline here, unlike on standard output.
        EXPECT_EQ(xclip.output, text.toStdString());
    }
}
