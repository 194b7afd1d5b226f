#include "Quorvane/Core/Loading/FileLoad.h"

#include "QtPrinting.h"
#include "Quorvane/Core/Base/QuorvaneMenuAction.h"
#include "Quorvane/Core/Shell/InvocationParser.h"
#include "Quorvane/Core/Window/DocumentWindowController.h"
#include "QuorvaneTestSupport.h"
#include "Window/WindowTestFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using namespace WindowTesting;

namespace {

// The roads a file takes into a tab.
enum class Road {
    open, // the open command, as Ctrl+O and a forwarded launch post it
    reload, // Reload of a tab that showed the file's earlier text
    launch, // `quorvane FILE`: read by the launch, or after the window shows
    restore, // a session whose tab showed the file's earlier text
};

// What a file turns out to be.
enum class Shows { text, refused, bytes, format };

struct Case {
    const char* name;
    std::string content; // none: a FIFO
    Shows shows;
    bool large = false; // read on a worker while the tab shows it loading
};

// A large file's text: as large as the road reads on a worker (a restore from a larger size on).
std::string largeText(Road road)
{
    return std::string(std::size_t(road == Road::restore ? ContentView::restoredInBackgroundSize + 1
                                                         : InvocationParser::windowFirstSize),
        'x');
}

// A window over fakes whose background work waits for the test.
struct Desk {
    explicit Desk(InvocationPayload payload, QuorvaneTesting::FakeSessionStore sessionStore = {})
        : sessions(std::move(sessionStore))
        , controller(std::move(payload), bus, settings, sessions, prompter, launcher)
    {
        controller.probe().setBackgroundRunner(runner);
        prompter.answers = { true, true };
    }
    void appear()
    {
        controller.appear();
        controller.probe().finishAppearance();
    }
    const QuorvaneDocumentState& tab() const { return controller.view().activeDocument(); }

    QuorvaneTesting::HeldRunner runner;
    CommandBus bus;
    QuorvaneTesting::FakeSettingsStore settings;
    QuorvaneTesting::FakeSessionStore sessions;
    FakePrompter prompter;
    FakeLauncher launcher;
    DocumentWindowController controller;
};

void put(const std::filesystem::path& path, const Case& c)
{
    std::filesystem::remove(path);
    if (c.shows == Shows::refused)
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
        QuorvaneTesting::writeFile(path, c.content);
}

// The tab the road leaves, or the launch's refusal; whether the read waited for a worker.
struct Seen {
    std::unique_ptr<Desk> desk;
    QString refusal;
    bool waitedForWorker = false;
};

Seen take(Road road, const std::filesystem::path& path, const Case& c)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    Seen seen;
    const auto settle = [&seen] {
        seen.waitedForWorker = seen.desk->tab().sourceFileLoading();
        seen.desk->runner.finishAll();
    };
    // Reload and restore start from the file's earlier text, shown in a tab.
    if (road == Road::reload || road == Road::restore) {
        QuorvaneTesting::writeFile(path, "before\n");
        seen.desk = std::make_unique<Desk>(InvocationPayload {});
        seen.desk->bus.post(QuorvaneMenuAction::openFile, url, {});
        put(path, c);
        if (road == Road::reload) {
            seen.desk->controller.files().reloadCurrentFileFromDisk();
        } else {
            seen.desk->controller.saveSessionState();
            seen.desk = std::make_unique<Desk>(InvocationPayload {}, seen.desk->sessions);
            seen.desk->appear();
        }
        settle();
        return seen;
    }
    put(path, c);
    if (road == Road::open) {
        seen.desk = std::make_unique<Desk>(InvocationPayload {});
        seen.desk->bus.post(QuorvaneMenuAction::openFile, url, {});
    } else {
        try {
            seen.desk = std::make_unique<Desk>(parsedLaunch({ url.toLocalFile() }));
        } catch (const InvocationError& error) {
            seen.refusal = QString::fromUtf8(error.what());
            return seen;
        }
        seen.desk->appear();
    }
    settle();
    return seen;
}

const std::string pngHead("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

} // namespace

// Each road shows each kind of file alike: the loader reads, classifies and decodes it once, and
// the tab takes it through the same verbs.
TEST(FileLoad, EveryRoadShowsEachKindOfFileAlike)
{
    const Case cases[] = {
        { "notes.txt", "hello\r\nworld\n", Shows::text },
        { "pipe.txt", {}, Shows::refused },
        // Undecodable text: the open and the reload ask, and are told to show the bytes.
        { "odd.txt", std::string("\xFD\x80 not text", 11), Shows::bytes },
        { "image.png", pngHead, Shows::format },
        { "big.txt", {}, Shows::text, true },
    };
    for (const Road road : { Road::open, Road::reload, Road::launch, Road::restore }) {
        for (Case c : cases) {
            if (c.large)
                c.content = largeText(road);
            SCOPED_TRACE(std::to_string(static_cast<int>(road)) + " " + c.name);
            const QuorvaneTesting::IsolatedHome home;
            const std::filesystem::path path = home.path() / c.name;
            const Seen seen = take(road, path, c);
            const QString name = QString::fromUtf8(c.name);
            if (c.shows == Shows::refused) {
                const QString said
                    = seen.desk ? seen.desk->tab().lastError().value_or(QString()) : seen.refusal;
                EXPECT_TRUE(said.contains(name) && said.contains(u"named pipe"_s)) << said.toStdString();
                if (seen.desk) {
                    EXPECT_TRUE(seen.desk->tab().binary().empty());
                }
                continue;
            }
            ASSERT_TRUE(seen.desk);
            const QuorvaneDocumentState& tab = seen.desk->tab();
            // The launch leaves a format-engine file to the window, which reads it on a worker too.
            EXPECT_EQ(seen.waitedForWorker, c.large || (road == Road::launch && c.shows == Shows::format));
            EXPECT_FALSE(tab.sourceFileLoading());
            EXPECT_EQ(tab.currentFileURL(), QUrl::fromLocalFile(QString::fromStdString(path.string())));
            EXPECT_FALSE(tab.isDirty());
            EXPECT_EQ(tab.isKorvidFile(), c.shows == Shows::format);
            EXPECT_EQ(tab.hexViewEnabled(), c.shows != Shows::text);
            if (c.shows == Shows::text) {
                EXPECT_EQ(tab.lastError(), std::nullopt);
                EXPECT_EQ(tab.editor(), QString::fromStdString(c.content));
                EXPECT_EQ(tab.originalDocument(), QuorvaneDocument::text(tab.editor()));
                EXPECT_EQ(tab.sourceTextRawBytes(), QuorvaneTesting::bytesOf(c.content));
                continue;
            }
            // The grid's bytes and the original are one buffer.
            EXPECT_EQ(tab.binary(), QuorvaneTesting::bytesOf(c.content));
            ASSERT_TRUE(tab.originalDocument().binaryValue());
            EXPECT_TRUE(tab.binary().sharesStorageWith(*tab.originalDocument().binaryValue()));
            if (c.shows == Shows::format)
                EXPECT_EQ(tab.korvidDetectedFormat(), u"png"_s);
            else
                EXPECT_EQ(tab.lastError(), std::nullopt);
        }
    }
}

// A large file read on a worker into a tab the user has left: its end is one change cycle and one
// redraw, whichever road read it, and the tab holds the file clean.
TEST(FileLoad, AReadIntoATabNotShownEndsInOneEdit)
{
    for (const Road road : { Road::open, Road::reload, Road::restore }) {
        SCOPED_TRACE(static_cast<int>(road));
        const QuorvaneTesting::IsolatedHome home;
        const std::filesystem::path path = home.path() / "big.txt";
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
        const std::string content = largeText(road);
        QuorvaneTesting::writeFile(path, road == Road::open ? content : "before\n");
        auto desk = std::make_unique<Desk>(InvocationPayload {});
        desk->bus.post(QuorvaneMenuAction::openFile, url, {});
        QuorvaneTesting::writeFile(path, content);
        if (road == Road::reload)
            desk->controller.files().reloadCurrentFileFromDisk();
        const QUuid reading = desk->tab().id();
        desk->controller.tabs().newDocument();
        if (road == Road::restore) {
            desk->controller.saveSessionState();
            desk = std::make_unique<Desk>(InvocationPayload {}, desk->sessions);
            desk->appear();
            ASSERT_NE(desk->tab().id(), reading);
        }
        const auto& tabs = desk->controller.view().documents();
        const auto read = std::find_if(
            tabs.begin(), tabs.end(), [&](const QuorvaneDocumentState& tab) { return tab.id() == reading; });
        ASSERT_NE(read, tabs.end());
        ASSERT_TRUE(read->sourceFileLoading());
        QSignalSpy redraws(&desk->controller, &DocumentWindowController::stateChanged);
        const int cycles = desk->controller.probe().changeCycleCount();

        desk->runner.finishAll();
        EXPECT_EQ(desk->controller.probe().changeCycleCount(), cycles + 1);
        EXPECT_EQ(redraws.count(), 1);
        EXPECT_FALSE(read->sourceFileLoading());
        EXPECT_EQ(read->editor().size(), qsizetype(content.size()));
        EXPECT_FALSE(read->isDirty());
    }
}
