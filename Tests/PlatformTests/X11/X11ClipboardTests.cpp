/*
 * Checks that text set through X11Clipboard outlives the process that set it, reaches other
 * programs in the forms they ask for, and passes to a clipboard manager when one runs. An X server
 * does not store the clipboard: the owner of the CLIPBOARD selection has to answer each request.
 * Several tests therefore set the text from a forked process that exits, and read it back here or
 * through xclip. The fixture skips its tests without a display, while FakeClipboardManager answers
 * requests from its own thread and connection.
 */
#include "Platform/X11/X11Clipboard.h"

#include "DisplayKeepAlive.h"
#include "Platform/UniqueHandle.h"
#include "ProcessRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace Platform;
using TestSupport::runForked;
using TestSupport::runProgram;

namespace {

using DisplayHandle = UniqueHandle<Display, XCloseDisplay>;

// Mixes CR LF, a lone CR, U+2028, a no-break space and a four-byte emoji, so a conversion of line
// ends or spaces on the way would change the bytes.
const std::string awkwardText
    = "line\r\nlone\rcarriage\xE2\x80\xA8separator\xC2\xA0no-break \xF0\x9F\x98\x80";

// Builds at least 3,000,000 bytes. The number in each line makes a part that is lost, repeated or
// out of order show up in the comparison.
std::string largeText()
{
    std::string text;
    for (int line = 0; text.size() < 3'000'000; ++line)
        text += "line " + std::to_string(line) + " \xE2\x80\xA8 of a text too large for one X request\r\n";
    return text;
}

// Sets the clipboard from a copy of this process that then exits, as a command would.
void setFromExitingProcess(const std::string& text)
{
    const TestSupport::ProcessRun run = runForked([&] { X11Clipboard().setText(text); });
    ASSERT_FALSE(run.timedOut) << "the setter's standard streams were not released";
    ASSERT_EQ(run.status, 0);
}

std::string xclipOutput(const std::string& target)
{
    const TestSupport::ProcessRun run
        = runProgram({ "xclip", "-o", "-selection", "clipboard", "-t", target });
    EXPECT_EQ(run.status, 0) << run.error;
    return run.output;
}

Window clipboardOwner(Display* display)
{
    return XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False));
}

// A minimal clipboard manager: on SAVE_TARGETS it reads the clipboard, takes the selection
// and serves the saved text itself.
class FakeClipboardManager {
public:
    FakeClipboardManager()
        : display_(XOpenDisplay(nullptr))
        , window_(
              XCreateSimpleWindow(display_.get(), XDefaultRootWindow(display_.get()), 0, 0, 1, 1, 0, 0, 0))
        , clipboard_(XInternAtom(display_.get(), "CLIPBOARD", False))
        , manager_(XInternAtom(display_.get(), "CLIPBOARD_MANAGER", False))
        , saveTargets_(XInternAtom(display_.get(), "SAVE_TARGETS", False))
        , utf8String_(XInternAtom(display_.get(), "UTF8_STRING", False))
    {
        // A requestor may vanish before the answer reaches it; Xlib's default handler would end the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Claimed and synchronized before the thread starts, so a client that looks for a manager
        // right after construction finds this window. From then until the join in the destructor,
        // only the thread uses this connection.
        XSetSelectionOwner(display_.get(), manager_, window_, CurrentTime);
        XSync(display_.get(), False);
        thread_ = std::thread([this] { run(); });
    }

    ~FakeClipboardManager()
    {
        // The thread has to be joined before the calls below, or two threads would use the same
        // Display at once.
        stop_ = true;
        thread_.join();
        XSetSelectionOwner(display_.get(), manager_, None, CurrentTime);
        XSync(display_.get(), False);
    }

    Window window() const { return window_; }
    int saveRequests() const { return saveRequests_; }

private:
    void run()
    {
        while (!stop_) {
            // Events are drained before polling, because those already in Xlib's queue no longer
            // make the connection readable.
            while (XPending(display_.get()) > 0) {
                XEvent event;
                XNextEvent(display_.get(), &event);
                if (event.type == SelectionRequest)
                    answer(event.xselectionrequest);
            }
            // Wakes on new data or after 20 ms, which bounds how long an idle thread takes to
            // notice stop_.
            pollfd connection { XConnectionNumber(display_.get()), POLLIN, 0 };
            ::poll(&connection, 1, 20);
        }
    }

    void answer(const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // A property of None tells the requestor that its request was refused; the two branches
        // below replace it when they can answer.
        reply.xselection.property = None;
        if (request.selection == manager_ && request.target == saveTargets_) {
            // The text must be read before this window takes CLIPBOARD. Afterwards the read would
            // be a request to this very thread, which could not answer while it waits here.
            saved_ = X11Clipboard().text().value_or("");
            ++saveRequests_;
            XSetSelectionOwner(display_.get(), clipboard_, window_, CurrentTime);
            reply.xselection.property = request.property;
        } else if (request.selection == clipboard_ && request.target == utf8String_) {
            // The data is put in place on the requestor's window first, and the notification that
            // names the property follows. The whole text goes in one property change, which suits
            // the short sample used here.
            XChangeProperty(display_.get(), request.requestor, request.property, utf8String_, 8,
                PropModeReplace, reinterpret_cast<const unsigned char*>(saved_.data()),
                static_cast<int>(saved_.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(display_.get(), request.requestor, False, NoEventMask, &reply);
        XFlush(display_.get());
    }

    // Declared first, since the initializers of the window and the atoms use the open display.
    DisplayHandle display_;
    Window window_;
    Atom clipboard_;
    Atom manager_;
    Atom saveTargets_;
    Atom utf8String_;
    std::string saved_;
    // Atomic because the thread counts while the test reads; saved_ needs no such care, as only
    // the thread touches it.
    std::atomic<int> saveRequests_ { 0 };
    std::atomic<bool> stop_ { false };
    std::thread thread_;
};

class X11ClipboardTest : public testing::Test {
protected:
    // A skip raised in SetUp also keeps the test's body from running.
    void SetUp() override
    {
        if (!display_.available())
            GTEST_SKIP() << "needs an X display";
    }

    const TestSupport::DisplayKeepAlive display_;
};

} // namespace

TEST_F(X11ClipboardTest, TextOutlivesTheProcessThatSetItByteForByte)
{
    for (const std::string& text : { awkwardText, largeText() }) {
        SCOPED_TRACE(text.size());
        setFromExitingProcess(text);
        EXPECT_EQ(X11Clipboard().text(), text);
        EXPECT_EQ(xclipOutput("UTF8_STRING"), text);
    }
}

TEST_F(X11ClipboardTest, OffersTargetsAndLatin1String)
{
    setFromExitingProcess("caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(xclipOutput("TARGETS"),
        "TARGETS\nMULTIPLE\nTIMESTAMP\nUTF8_STRING\ntext/plain;charset=utf-8\nSTRING\nTEXT\n");
    // The e with an accent becomes the single Latin-1 byte E9, and the euro sign, which Latin-1
    // lacks, becomes a question mark. TEXT below gives the same string as UTF-8, unchanged.
    EXPECT_EQ(xclipOutput("STRING"), "caf\xE9 ?");
    EXPECT_EQ(xclipOutput("TEXT"), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(X11ClipboardTest, ReadsTextAnotherProgramOwns)
{
    for (const std::string& text : { awkwardText, largeText() }) {
        SCOPED_TRACE(text.size());
        ASSERT_EQ(TestSupport::runDetachingProgram({ "xclip", "-i", "-selection", "clipboard" }, text), 0);
        // xclip's claim on the selection may reach the server only after its parent has exited,
        // and later still on a loaded machine.
        std::optional<std::string> read = X11Clipboard().text();
        // Stops as soon as the text matches, and gives up after 750 pauses of 20 ms, about 15
        // seconds or more.
        for (int attempt = 0; attempt < 750 && read != text; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            read = X11Clipboard().text();
        }
        EXPECT_EQ(read, text);
    }
}

TEST_F(X11ClipboardTest, ClearLeavesNoOwnerAndNoText)
{
    setFromExitingProcess("something");
    X11Clipboard().clear();
    EXPECT_EQ(X11Clipboard().text(), std::nullopt);
}

TEST_F(X11ClipboardTest, HandsTextToARunningClipboardManager)
{
    const FakeClipboardManager manager;
    X11Clipboard().setText(awkwardText);

    const DisplayHandle display(XOpenDisplay(nullptr));
    // Allows 250 pauses of 20 ms, at least 5 seconds, for the selection to pass to the manager's
    // window.
    for (int attempt = 0; attempt < 250 && clipboardOwner(display.get()) != manager.window(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(manager.saveRequests(), 1);
    ASSERT_EQ(clipboardOwner(display.get()), manager.window());
    EXPECT_EQ(X11Clipboard().text(), awkwardText);
}

TEST(X11Clipboard, UnreachableDisplayIsReported)
{
    // Construction succeeds even for a display that cannot be opened; each operation below then
    // reports the error itself.
    X11Clipboard clipboard(":4711");
    const auto message = testing::StrEq("cannot reach the clipboard: cannot open X display :4711");
    EXPECT_THAT([&] { clipboard.text(); }, testing::ThrowsMessage<ClipboardError>(message));
    EXPECT_THAT([&] { clipboard.setText("x"); }, testing::ThrowsMessage<ClipboardError>(message));
    EXPECT_THAT([&] { clipboard.clear(); }, testing::ThrowsMessage<ClipboardError>(message));
}
