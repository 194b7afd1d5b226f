/*
 * Runs the built zeph program against a private set of desktop entries and checks what it prints,
 * its exit status and its effect on the desktop. A test first writes its entries, then indexes
 * them, and then starts zeph with an environment that points the XDG lookups into the same
 * temporary folder. The default browser is also read back with xdg-mime, so the result is
 * confirmed by a second program. The tab test adds a private X desktop with two windows and a
 * script that plays the browser.
 */
#include "Platform/FileSystem.h"
#include "Platform/X11/X11WindowSystem.h"
#include "PrivateDesktop.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"
#include "TestWindow.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

using TestSupport::ProcessRun;
using TestSupport::runProgram;

namespace {

// Private XDG folders holding only the desktop entries a test writes.
class DesktopEntries {
public:
    DesktopEntries()
    {
        // NoBrowserInstalled indexes this folder without adding an entry, so it has to exist from
        // the start.
        std::filesystem::create_directories(applications());
        std::filesystem::create_directories(configHome());
    }

    std::filesystem::path folder() const { return temporary_.path(); }
    std::filesystem::path applications() const { return folder() / "data" / "applications"; }
    std::filesystem::path configHome() const { return folder() / "config"; }

    void add(const std::string& id, const std::string& body)
    {
        Platform::writeFileAtomically(applications() / id, "[Desktop Entry]\nType=Application\n" + body);
    }

    // Builds mimeinfo.cache, which GIO and xdg-mime read to find the handlers of a type.
    void index() const
    {
        // The cache describes the entries present at this moment, so index() has to follow the
        // last add().
        const ProcessRun update = runProgram({ "update-desktop-database", applications().string() });
        ASSERT_EQ(update.status, 0) << update.error;
    }

    TestSupport::Environment environment() const
    {
        // Nothing in this class creates data-home or config-dirs. They are named all the same, so
        // that lookups do not fall back to the user's or the system's own folders.
        return {
            { "XDG_DATA_DIRS", (folder() / "data").string() },
            { "XDG_DATA_HOME", (folder() / "data-home").string() },
            { "XDG_CONFIG_HOME", configHome().string() },
            { "XDG_CONFIG_DIRS", (folder() / "config-dirs").string() },
            // Desktop-specific lookups would leave these folders.
            { "XDG_CURRENT_DESKTOP", "" },
            { "DESKTOP_SESSION", "" },
        };
    }

    ProcessRun zeph(std::vector<std::string> words, TestSupport::Environment extra = {}) const
    {
        words.insert(words.begin(), ZEPH_PROGRAM);
        TestSupport::Environment environment = this->environment();
        // The extras go last: the refused change below passes XDG_CONFIG_HOME a second time and
        // counts on the later value winning.
        environment.insert(environment.end(), extra.begin(), extra.end());
        return runProgram(words, {}, environment);
    }

    std::string queryDefault(const std::string& scheme) const
    {
        return runProgram({ "xdg-mime", "query", "default", "x-scheme-handler/" + scheme }, {}, environment())
            .output;
    }

private:
    TestSupport::TemporaryFolder temporary_ { "zeph-browsers" };
};

// A whole line with its newline, so it can follow a body whose last line is complete.
constexpr const char* bothSchemes = "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n";

} // namespace

TEST(ZephBrowserDefault, ListsSetsAndTogglesThroughMimeappsList)
{
    DesktopEntries entries;
    // Of the entries below just alpha and beta may be listed: agent is not displayed, gone is
    // hidden, and plain handles http but not https.
    entries.add("alpha.desktop", "Name=Alpha\nExec=true %u\n" + std::string(bothSchemes));
    entries.add("beta.desktop", "Name=beta\nName[de]=Beta DE\nExec=true %u\n" + std::string(bothSchemes));
    entries.add("agent.desktop", "Name=Agent\nNoDisplay=true\nExec=true %u\n" + std::string(bothSchemes));
    entries.add("gone.desktop", "Name=Gone\nHidden=true\nExec=true %u\n" + std::string(bothSchemes));
    entries.add("plain.desktop", "Name=Plain\nExec=true %u\nMimeType=x-scheme-handler/http;\n");
    // Associated with both schemes by the user, but declaring neither.
    entries.add("viewer.desktop", "Name=Viewer\nExec=true %u\nMimeType=text/plain;\n");
    Platform::writeFileAtomically(entries.configHome() / "mimeapps.list",
        "[Added "
        "Associations]\nx-scheme-handler/http=viewer.desktop;\nx-scheme-handler/https=viewer.desktop;\n");
    entries.index();

    const ProcessRun list = entries.zeph({ "browser-default", "list" });
    ASSERT_EQ(list.status, 0) << list.error;
    // Parsing turns an escaped slash back into a plain one, so the escaping has to be looked for
    // in the raw text.
    EXPECT_NE(list.output.find(R"("path" : "\/)"), std::string::npos);
    const std::string data = entries.applications().string() + "/";
    EXPECT_EQ(nlohmann::json::parse(list.output),
        nlohmann::json::parse(R"([{"name": "Alpha", "bundleID": "alpha.desktop", "path": ")" + data
            + R"(alpha.desktop"}, {"name": "beta", "bundleID": "beta.desktop", "path": ")" + data
            + R"(beta.desktop"}])"));

    const ProcessRun set = entries.zeph({ "browser-default", "set", "--bundle", "beta.desktop" });
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.output, "Set default browser to: beta (beta.desktop)\n");
    // Both schemes are asked for, because one set command has to change the two together.
    EXPECT_EQ(entries.queryDefault("http"), "beta.desktop\n");
    EXPECT_EQ(entries.queryDefault("https"), "beta.desktop\n");
    EXPECT_EQ(entries.zeph({ "browser-default", "current" }).output,
        "{\n  \"http\" : \"beta.desktop\",\n  \"https\" : \"beta.desktop\"\n}\n");

    const std::vector<std::string> toggle
        = { "browser-default", "toggle", "--a", "beta.desktop", "--b", "alpha.desktop" };
    // The default is beta, which is --a, so the first toggle goes to --b, alpha. The second finds
    // alpha and goes back to beta.
    EXPECT_EQ(entries.zeph(toggle).output, "{\"bundleID\":\"alpha.desktop\",\"name\":\"Alpha\"}\n");
    EXPECT_EQ(entries.queryDefault("https"), "alpha.desktop\n");
    EXPECT_EQ(entries.zeph(toggle).output, "{\"bundleID\":\"beta.desktop\",\"name\":\"beta\"}\n");
    EXPECT_EQ(entries.queryDefault("http"), "beta.desktop\n");

    // The user's added association makes viewer a handler of both schemes, yet it is no candidate.
    // The toggle ends with status 3 and the default stays beta.
    const ProcessRun notCandidate
        = entries.zeph({ "browser-default", "toggle", "--a", "viewer.desktop", "--b", "beta.desktop" });
    EXPECT_EQ(notCandidate.status, 3);
    EXPECT_EQ(notCandidate.error, "Bundle not found in candidates: viewer.desktop\n");
    EXPECT_EQ(entries.queryDefault("https"), "beta.desktop\n");

    // A configuration folder that cannot be created refuses the change.
    const std::string blocked = (entries.folder() / "data" / "applications" / "alpha.desktop").string();
    // The path names alpha.desktop, a regular file, so no folder can be made there. Index 1 is
    // beta, the second entry of the list checked above, which is why the message names it.
    const ProcessRun refused
        = entries.zeph({ "browser-default", "set", "1" }, { { "XDG_CONFIG_HOME", blocked } });
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.error, "Failed to set default browser to beta.desktop\n");
}

TEST(ZephBrowserDefault, NoBrowserInstalled)
{
    DesktopEntries entries;
    // Indexing an empty folder has to succeed too, so that the answers below come from an empty
    // cache and not from a missing one.
    entries.index();
    const ProcessRun list = entries.zeph({ "browser-default", "list" });
    // Without browsers list fails with status 2 but still explains itself on standard output,
    // while current prints null for both schemes.
    EXPECT_EQ(list.status, 2);
    EXPECT_EQ(list.output, "No likely browsers found for http/https.\n");
    EXPECT_EQ(entries.zeph({ "browser-default", "current" }).output,
        "{\n  \"http\" : null,\n  \"https\" : null\n}\n");
}

TEST(ZephBrowserTab, ActivatesAMatchingWindowOrOpensTheUrlWithTheDesktopEntry)
{
    const TestSupport::PrivateDesktop desktop({ { "MAIN", 0, 0, 1280, 800 } });
    if (!desktop.available())
        GTEST_SKIP() << "no private desktop (Xvfb, openbox or xrandr missing)";
    DesktopEntries entries;
    // The fake browser writes its arguments, one a line, once it has been started.
    const std::filesystem::path launched = entries.folder() / "launched";
    const std::filesystem::path program = entries.folder() / "fake-browser";
    // The arguments go to a .part file that is renamed when complete, so the wait below cannot see
    // a half-written one. With one argument a line, a URL split at its space would show up as two
    // lines.
    Platform::writeFileAtomically(program,
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + launched.string() + ".part'\nmv '" + launched.string()
            + ".part' '" + launched.string() + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    entries.add("org.example.FakeBrowser.desktop",
        "Name=Fake Browser\nExec=" + program.string() + " %u\nStartupWMClass=FakeBrowser\n" + bothSchemes);
    entries.index();

    // The window class equals the entry's StartupWMClass, the link between this window and the
    // application called Fake Browser.
    const TestSupport::TestWindow tab(desktop.displayName(), "FakeBrowser", 40, 40, 500, 300);
    // The title is set after the window exists, and the assertion makes sure it is in place before
    // zeph searches the titles.
    ASSERT_EQ(runProgram({ "xdotool", "set_window", "--name", "Inbox (2) - Fakemail - Fake Browser",
                             std::to_string(tab.id()) },
                  {}, { { "DISPLAY", desktop.displayName() } })
                  .status,
        0);
    // This window opens second and takes the focus. The check of the active window below confirms
    // it, since otherwise the switch to the tab could not be told from no change.
    const TestSupport::TestWindow other(desktop.displayName(), "Other", 600, 40, 500, 300);
    Platform::X11WindowSystem windows(desktop.displayName());
    ASSERT_EQ(windows.activeWindow(), other.id());
    const TestSupport::Environment onDesktop = { { "DISPLAY", desktop.displayName() } };

    // The alternatives are separated by two bars. Drafts is not in the title, but inbox matches
    // "Inbox (2)", so case does not count.
    const ProcessRun switched = entries.zeph(
        { "browser-tab", "Fake Browser", "mail.example", "Drafts||inbox", "https://mail.example/" },
        onDesktop);
    EXPECT_EQ(switched.status, 0) << switched.error;
    EXPECT_EQ(windows.activeWindow(), tab.id());

    // No title matches (the trailing empty alternative matches nothing): the URL opens, unchanged
    // by any shell.
    const std::string url = "https://cal.example/?q=\"a b\"&x=$(id);`id`";
    // The quotes, the space, the ampersand, the dollar form and the backticks would each be
    // changed or acted on if the URL passed through a shell unquoted.
    const ProcessRun opened
        = entries.zeph({ "-d", "browser-tab", "Fake Browser", "mail.example", "Calendar||", url }, onDesktop);
    EXPECT_EQ(opened.status, 0);
    EXPECT_TRUE(
        opened.error.starts_with("DEBUG: AppleScript to execute:\ntell application \"Fake Browser\"\n"));
    // The browser may still be starting when zeph has ended, so its mark is awaited for up to 100
    // times 50 ms, about five seconds.
    for (int wait = 0; wait < 100 && !std::filesystem::exists(launched); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(std::filesystem::exists(launched));
    // The script's printf adds the final newline; the rest has to be the URL, character for
    // character.
    EXPECT_EQ(Platform::readFileText(launched), url + "\n");

    // No desktop entry has this name, so the command fails with status 5 and opens nothing by
    // another route.
    const ProcessRun unknown
        = entries.zeph({ "browser-tab", "Nobrowser", "a", "b", "https://a.example/" }, onDesktop);
    EXPECT_EQ(unknown.status, 5);
    EXPECT_EQ(unknown.error, "AppleScript error: no application is installed as \"Nobrowser\"\n");
}
