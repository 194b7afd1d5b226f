#include "KorvidKit/Search/OpenTargetService.h"

#include "../Indexing/CorpusTesting.h"
#include "../Indexing/TestFileManager.h"
#include "Platform/Gio/GioDesktopApplications.h"
#include "Platform/Gio/GioItemRevealer.h"
#include "Platform/ProgramLauncher.h"
#include "PrivateDesktop.h"
#include "ProcessRun.h"
#include "SessionBus.h"
#include "TemporaryFolder.h"
#include "WindowSearch.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <thread>

using namespace KorvidKit;
using namespace CorpusTesting;

namespace {

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

bool processEnds(pid_t pid, std::chrono::seconds within)
{
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

// The real program, first on PATH, opened on a display of the test's own.
TEST(OpenInQuorvane, TheWindowShowsThePageAndClosingItEndsTheProgram)
{
    TestSupport::keepSessionBusFromAutolaunching();
    const TestSupport::PrivateDesktop screen;
    if (!screen.available())
        GTEST_SKIP() << "no Xvfb or openbox";
    const TestSupport::TemporaryFolder folder("korvid-e2e");
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::create_symlink(QUORVANE_PROGRAM, bin / "quorvane");
    const std::filesystem::path pageFile = folder.path() / "Work" / "Launch plan.html";
    std::filesystem::create_directories(pageFile.parent_path());
    std::ofstream(pageFile)
        << "<html><body><h1>Launch</h1><p style='margin-top:3000px' id='page-3'>Third</p></body></html>";
    const std::filesystem::path index = folder.path() / "index" / "index.sqlite";
    {
        SQLiteIndexWriter store;
        store.open(index);
        store.beginCorpus({ "notes", std::nullopt });
        IndexedTextDocument document = page(3, "Launch plan", "third page", "Work / Launch plan");
        store.upsertSource(source("nb/a"), parseInfo(), "Work/Launch plan.html", { document }, {});
    }

    const ScopedEnvironment display("DISPLAY", screen.displayName());
    const ScopedEnvironment path("PATH", bin.string() + ":/usr/bin:/bin");
    const ScopedEnvironment platform("QT_QPA_PLATFORM", "xcb");
    const ScopedEnvironment sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const ScopedEnvironment data("XDG_DATA_HOME", folder.path().string());
    const ScopedEnvironment config("XDG_CONFIG_HOME", folder.path().string());
    const TestFileManager files(folder.path(), folder.path());
    Platform::GioDesktopApplications applications;
    Platform::GioItemRevealer revealer;
    Platform::PosixProgramLauncher launcher;
    // Opening does not wait for the program: if it did, the window below would never be closed.
    EXPECT_EQ(OpenTargetService::open(1, index, folder.path(), OpenTarget::quorvane, std::nullopt,
                  std::nullopt, std::nullopt, false, files, { applications, revealer, launcher }),
        std::nullopt);

    // The page's first load may replace the window's X window between finding it and asking for
    // its process: a window that no longer answers is looked for again.
    std::string window;
    std::string pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pid.empty() && std::chrono::steady_clock::now() < deadline) {
        window = TestSupport::findWindow({ "--name", "Launch plan\\.html" }, {}, std::chrono::seconds(30));
        if (!window.empty())
            pid = firstLine(TestSupport::runProgram({ "xdotool", "getwindowpid", window }).output);
        if (pid.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_FALSE(window.empty()) << "no window titled with the page's name";
    ASSERT_FALSE(pid.empty());
    // On a busy machine the window may still be starting its page when the first close arrives, and
    // the page's first load may replace the window's X window: each try looks for the window again.
    // The key goes through the server to openbox, whose Alt+F4 closes the active window.
    bool ended = false;
    for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
        const std::string current = TestSupport::findWindow({ "--pid", pid, "--name", "Launch plan\\.html" });
        if (!current.empty())
            TestSupport::runProgram({ "xdotool", "windowactivate", "--sync", current });
        TestSupport::runProgram({ "xdotool", "key", "--clearmodifiers", "alt+F4" });
        ended = processEnds(static_cast<pid_t>(std::stol(pid)), std::chrono::seconds(20));
    }
    EXPECT_TRUE(ended);
}
