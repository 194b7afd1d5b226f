/*
 * Runs browser scripts against fake windows and desktop entries, and checks whether each ends in
 * an activated window, a launch or a ScriptError. The scripts come from browserTabScript, so its
 * rules for families and title alternatives take part in the results. The choice of a desktop
 * entry by browser name is also tested alone, on a plain list. Requests and launches pile up in
 * the fakes, so each case builds its own Desktop.
 */
#include "ZephCore/Commands/DesktopScriptRunner.h"

#include "Platform/Fakes/FakeDesktopApplications.h"
#include "Platform/Fakes/FakeWindowSystem.h"
#include "ZephCore/Commands/BrowserTabCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace ZephCore;
using Platform::DesktopApplication;
using Platform::FakeWindowSystem;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

DesktopApplication browserEntry(
    std::string id, std::string name, std::string wmClass = {}, std::string executable = {})
{
    DesktopApplication application;
    application.id = std::move(id);
    application.name = std::move(name);
    application.startupWMClass = std::move(wmClass);
    application.executable = std::move(executable);
    return application;
}

// Fakemail's browser has two windows, newest last; another application's window is titled alike.
struct Desktop {
    Desktop()
    {
        // The class "fakebrowser" is what ties windows 1 and 3 to this entry; the Editor window
        // has another class and is never activated, although its title contains "inbox".
        applications.install(browserEntry("org.example.Fake.desktop", "Fake Browser", "fakebrowser"));
        windows.add(1, "fakebrowser", {}).info.title = "Inbox (3) - Fakemail - Fake Browser";
        windows.add(2, "Editor", {}).info.title = "inbox.txt - Editor";
        windows.add(3, "fakebrowser", {}).info.title = "Quarterly Report - Docs - Fake Browser";
        // With the Editor active, neither browser window is preferred for being active, and the
        // newest one leads.
        windows.active = 2;
    }

    // The windows it activated and what it launched.
    std::pair<std::vector<Platform::WindowId>, std::vector<std::vector<std::string>>> run(
        std::string_view browser, std::string_view urlPattern, std::string_view titlePattern,
        std::string_view url = "https://mail.example/")
    {
        DesktopScriptRunner runner(windows, applications);
        runner.run(browserTabScript(browser, urlPattern, titlePattern, url));
        std::vector<Platform::WindowId> activated;
        for (const FakeWindowSystem::Request& request : windows.requests)
            activated.push_back(request.id);
        return { activated, applications.launches };
    }

    FakeWindowSystem windows;
    Platform::FakeDesktopApplications applications;
};

using Launches = std::vector<std::vector<std::string>>;
using Activations = std::vector<Platform::WindowId>;

} // namespace

TEST(DesktopScriptRunner, BrowserNamesFindTheirDesktopEntry)
{
    const std::vector<DesktopApplication> installed = {
        browserEntry("firefox-esr.desktop", "Firefox ESR", "", "firefox-esr"),
        browserEntry("google-chrome.desktop", "Google Chrome", "Google-chrome", "google-chrome-stable"),
        browserEntry("chrome-tool.desktop", "Chrome"),
        browserEntry("org.gnome.Epiphany.desktop", "Web", "epiphany"),
    };
    // "Chrome" picks the entry with exactly that name, although Google Chrome stands earlier in
    // the list. "Epiphany" is found although the entry's name is "Web". A leading whole word is
    // enough, so "Firefox" finds Firefox ESR, but the partial word "Fire" finds nothing.
    const std::pair<std::string, std::string> cases[] = {
        { "google-chrome.desktop", "google-chrome.desktop" },
        { "google-chrome", "google-chrome.desktop" },
        { "GOOGLE CHROME", "google-chrome.desktop" },
        { "Chrome", "chrome-tool.desktop" },
        { "google-chrome-stable", "google-chrome.desktop" },
        { "Epiphany", "org.gnome.Epiphany.desktop" },
        { "Firefox", "firefox-esr.desktop" },
        { "Fire", "" },
        { "Safari", "" },
    };
    for (const auto& [browser, id] : cases) {
        SCOPED_TRACE(browser);
        const auto found = browserApplication(browser, installed);
        // An absent entry is compared as an empty id, which is how the table writes "not found".
        EXPECT_EQ(found ? found->id : "", id);
    }
}

TEST(DesktopScriptRunner, ActivatesTheFirstBrowserWindowWhoseTitleMatches)
{
    struct Case {
        std::string browser, urlPattern, titlePattern;
        Activations activated;
        Launches launched;
    };
    // In the first row both browser windows match, 3 by "quarterly" and 1 by "Inbox" in any letter
    // case, and the newer one wins whatever the order of the alternatives. With no match, the URL
    // is launched with the entry that was found.
    const Case cases[] = {
        { "Fake Browser", "docs.example", "quarterly||Inbox", { 3 }, {} },
        { "Fake Browser", "mail.example", "INBOX", { 1 }, {} },
        { "fakebrowser", "mail.example", "Inbox", { 1 }, {} },
        // Every address contains the empty pattern; the newest window comes first.
        { "Fake Browser", "", "Calendar", { 3 }, {} },
        { "Fake Browser", "mail.example", "Calendar", {},
            { { "org.example.Fake.desktop", "https://mail.example/" } } },
        // An empty alternative matches nothing.
        { "Fake Browser", "mail.example", "Calendar||", {},
            { { "org.example.Fake.desktop", "https://mail.example/" } } },
        // Addresses play no part in the Firefox family.
        { "Firefox", "", "Calendar", {}, { { "firefox.desktop", "https://mail.example/" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.browser + " " + c.titlePattern);
        Desktop desktop;
        desktop.applications.install(browserEntry("firefox.desktop", "Firefox", "firefox"));
        // Added last, so it is newer than the other windows. The Fake Browser rows must still pass
        // over it, and the Firefox row must launch because "Calendar" is not in its title.
        desktop.windows.add(4, "firefox", {}).info.title = "Mail - Mozilla Firefox";
        EXPECT_EQ(
            desktop.run(c.browser, c.urlPattern, c.titlePattern), std::make_pair(c.activated, c.launched));
    }

    Desktop activeFirst;
    // The empty URL pattern fits both browser windows, so only their order decides. Window 1 is
    // older than 3 but comes first because it is active.
    activeFirst.windows.active = 1;
    EXPECT_EQ(activeFirst.run("Fake Browser", "", "").first, Activations { 1 });
}

TEST(DesktopScriptRunner, FailuresBecomeScriptErrors)
{
    Desktop unknown;
    EXPECT_THAT([&] { unknown.run("Nobrowser", "a", "b"); },
        ThrowsMessage<ScriptError>(StrEq("no application is installed as \"Nobrowser\"")));

    Desktop dashed;
    // "Calendar" matches no window, so the run gets as far as launching. A URL that begins with a
    // dash could be taken for an option by the browser, so it is refused, and the empty launch
    // list below shows that nothing was started.
    EXPECT_THAT([&] { dashed.run("Fake Browser", "a", "Calendar", "--new-instance"); },
        ThrowsMessage<ScriptError>(StrEq("the URL \"--new-instance\" begins with \"-\"")));
    EXPECT_TRUE(dashed.applications.launches.empty());

    Desktop failing;
    failing.applications.launchFailure = "Failed to execute child process “fake” (No such file or directory)";
    // The text of the launch failure is passed on unchanged, curly quotes included.
    EXPECT_THAT([&] { failing.run("Fake Browser", "a", "Calendar"); },
        ThrowsMessage<ScriptError>(StrEq(*failing.applications.launchFailure)));

    Desktop noDisplay;
    noDisplay.windows.failure = "cannot open X display :99";
    // "Inbox" would match window 1 if the windows could be read, so the error comes from the
    // window system and not from a missing match.
    EXPECT_THAT([&] { noDisplay.run("Fake Browser", "a", "Inbox"); },
        ThrowsMessage<ScriptError>(StrEq("cannot open X display :99")));
}
