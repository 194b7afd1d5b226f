/*
 * Checks the browser-default command inside the test process, against a fake registry of desktop
 * applications. The first tests take the building blocks one by one: the score of an install path,
 * the choice between entries with the same id, and the filtering and ordering of candidates. The
 * later ones run whole commands through a harness and compare status, output and error. The fake
 * keeps its defaults and a log of attempted changes between runs, so a test can check what one
 * command leaves for the next.
 */
#include "ZephCore/Commands/BrowserDefaultCommand.h"

#include "CommandHarness.h"
#include "Platform/Fakes/FakeDesktopApplications.h"

#include <gtest/gtest.h>

using namespace ZephCore;
using Platform::DesktopApplication;

namespace {

// Builds an entry whose path, uri and id agree. By default it declares both web schemes, so a test
// spells out the types only when they matter.
DesktopApplication entry(std::string id, std::string directory, std::optional<std::string> name,
    std::vector<std::string> mimeTypes = { "x-scheme-handler/http", "x-scheme-handler/https" })
{
    DesktopApplication application;
    // The path and uri are built while id still has its text; after the move below it could no
    // longer be relied on.
    application.path = directory + "/" + id;
    application.uri = "file://" + application.path;
    application.id = std::move(id);
    application.name = std::move(name);
    application.mimeTypes = std::move(mimeTypes);
    return application;
}

const std::vector<std::string> bothSchemes = { "http", "https" };

struct Outcome {
    int status = 0;
    std::string output;
    std::string error;
};

// Each call gets a new harness and so empty streams, but the applications belong to the caller and
// are passed by reference. Defaults set by one call are therefore seen by the next, which the
// toggle test depends on.
Outcome browserDefault(Platform::FakeDesktopApplications& applications, std::vector<std::string> arguments)
{
    CommandHarness harness;
    harness.environment.applications = &applications;
    arguments.insert(arguments.begin(), "browser-default");
    const int status = harness.run(std::move(arguments));
    return { status, harness.output.str(), harness.error.str() };
}

// Two browsers in the system folder and one in a home folder.
Platform::FakeDesktopApplications twoBrowsers()
{
    // Installed out of order on purpose. As candidates they become arc 0, Brave 1 and Chromium 2:
    // the system folder comes before the home folder, and within a folder names are ordered
    // without regard to case. Tests that use an index count on these numbers.
    Platform::FakeDesktopApplications applications;
    applications.install(entry("brave.desktop", "/usr/share/applications", "Brave"), bothSchemes);
    applications.install(entry("arc.desktop", "/usr/share/applications", "arc"), bothSchemes);
    applications.install(
        entry("chromium.desktop", "/home/ann/.local/share/applications", "Chromium"), bothSchemes);
    return applications;
}

} // namespace

TEST(BrowserDefaultCommand, PathScoresFollowInstallLocations)
{
    // Lower is better. A Flatpak export in a home folder scores 2 like the system-wide one, not 3
    // like other home entries. The folder name has to match as a whole, so applicationsx falls
    // through to 5, as does an empty path.
    const std::pair<std::string, int> cases[] = {
        { "/usr/share/applications/firefox.desktop", 0 },
        { "/usr/local/share/applications/firefox.desktop", 1 },
        { "/var/lib/flatpak/exports/share/applications/org.mozilla.firefox.desktop", 2 },
        { "/home/ann/.local/share/flatpak/exports/share/applications/org.mozilla.firefox.desktop", 2 },
        { "/var/lib/snapd/desktop/applications/firefox_firefox.desktop", 2 },
        { "/home/ann/.local/share/applications/firefox.desktop", 3 },
        { "/root/.local/share/applications/firefox.desktop", 3 },
        { "/media/ann/stick/firefox.desktop", 4 },
        { "/mnt/apps/firefox.desktop", 4 },
        { "/opt/firefox/firefox.desktop", 5 },
        { "/usr/share/applicationsx/firefox.desktop", 5 },
        { "", 5 },
    };
    for (const auto& [path, score] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(preferredPathScore(path), score);
    }
}

TEST(BrowserDefaultCommand, BestLocationPerIdPrefersTheLowerScoreThenTheFirstSeen)
{
    const DesktopApplication home = entry("a.desktop", "/home/ann/.local/share/applications", "A");
    const DesktopApplication system = entry("a.desktop", "/usr/share/applications", "A");
    const DesktopApplication other = entry("a.desktop", "/opt/a", "A");
    const DesktopApplication otherToo = entry("a.desktop", "/srv/a", "A");
    // The system entry scores 0 and the home entry 3, so it wins in either order.
    EXPECT_EQ(bestByBundle({ home, system }).at("a.desktop"), system);
    EXPECT_EQ(bestByBundle({ system, home }).at("a.desktop"), system);
    // Both paths score 5, so the tie goes to the one listed first.
    EXPECT_EQ(bestByBundle({ other, otherToo }).at("a.desktop"), other);
    // An entry without an id is dropped, as nothing could select it later.
    EXPECT_TRUE(bestByBundle({ entry("", "/usr/share/applications", "none") }).empty());
}

TEST(BrowserDefaultCommand, CandidatesAreVisibleBrowsersOfBothSchemesInOrder)
{
    // Each entry added below tests one rule on top of the three known browsers; the expected list
    // shows which of them pass.
    Platform::FakeDesktopApplications applications = twoBrowsers();
    // Handling one scheme is not enough, so this entry is left out.
    applications.install(entry("httponly.desktop", "/usr/share/applications", "Http Only"), { "http" });
    // Registered as a handler of both schemes, yet its own types name neither, so it is left out.
    applications.install(
        entry("declaresnone.desktop", "/usr/share/applications", "Declares None", { "text/html" }),
        bothSchemes);
    // This one stays: a single declared scheme is enough when it is registered for both, and the
    // case of the type does not matter.
    applications.install(
        entry("upper.desktop", "/usr/share/applications", "Upper", { "X-Scheme-Handler/HTTPS" }),
        bothSchemes);
    DesktopApplication agent = entry("agent.desktop", "/usr/share/applications", "Agent");
    agent.noDisplay = true;
    applications.install(agent, bothSchemes);
    DesktopApplication deleted = entry("deleted.desktop", "/usr/share/applications", "Deleted");
    deleted.hidden = true;
    applications.install(deleted, bothSchemes);
    // It differs from a listed browser only in its id and name, so its flags, types and folder
    // cannot be what excludes it.
    applications.install(
        entry("com.parallels.winapp.edge.desktop", "/usr/share/applications", "Edge"), bothSchemes);
    // An entry without a name is shown by its id without the .desktop ending, here "unnamed".
    applications.install(
        entry("unnamed.desktop", "/usr/local/share/applications", std::nullopt), bothSchemes);
    // The same browser listed again from a home folder, ahead of its system entry.
    applications.handlers["https"].insert(applications.handlers["https"].begin(),
        entry("brave.desktop", "/home/ann/.local/share/applications", "Brave"));

    std::vector<std::string> listed;
    for (const BrowserCandidate& candidate : browserCandidates(applications))
        listed.push_back(candidate.name + " " + candidate.path);
    // The path score comes first and the name second. Upper (0) stands before unnamed (1),
    // although by name alone it would follow, and Chromium (3) comes last. Brave appears once,
    // with the system path, although its home entry was seen first for https.
    EXPECT_EQ(listed,
        (std::vector<std::string> {
            "arc /usr/share/applications/arc.desktop",
            "Brave /usr/share/applications/brave.desktop",
            "Upper /usr/share/applications/upper.desktop",
            "unnamed /usr/local/share/applications/unnamed.desktop",
            "Chromium /home/ann/.local/share/applications/chromium.desktop",
        }));
}

TEST(BrowserDefaultCommand, ListAndCurrentPrintJson)
{
    Platform::FakeDesktopApplications applications;
    applications.install(entry("fjörd.desktop", "/usr/share/applications", "Fjörd"), bothSchemes);
    const Outcome list = browserDefault(applications, { "list" });
    EXPECT_EQ(list.status, 0);
    // Keys come in alphabetical order, slashes are escaped, and letters outside ASCII are written
    // as they are.
    EXPECT_EQ(list.output,
        "[\n  {\n    \"bundleID\" : \"fjörd.desktop\",\n    \"name\" : \"Fjörd\",\n"
        "    \"path\" : \"\\/usr\\/share\\/applications\\/fjörd.desktop\"\n  }\n]\n");

    // Setting just one scheme shows that each is looked up on its own and that a missing default
    // prints as null.
    applications.defaults["https"] = "fjörd.desktop";
    const Outcome current = browserDefault(applications, { "current" });
    EXPECT_EQ(current.status, 0);
    EXPECT_EQ(current.output, "{\n  \"http\" : null,\n  \"https\" : \"fjörd.desktop\"\n}\n");
}

TEST(BrowserDefaultCommand, SetByIndexOrIdSetsBothSchemes)
{
    Platform::FakeDesktopApplications applications = twoBrowsers();
    EXPECT_EQ(
        browserDefault(applications, { "set", "0" }).output, "Set default browser to: arc (arc.desktop)\n");
    EXPECT_EQ(browserDefault(applications, { "set", "--bundle", "chromium.desktop" }).output,
        "Set default browser to: Chromium (chromium.desktop)\n");
    // The log shows http changed before https for both ways of naming a browser.
    EXPECT_EQ(applications.defaultChanges,
        (std::vector<std::pair<std::string, std::string>> { { "http", "arc.desktop" },
            { "https", "arc.desktop" }, { "http", "chromium.desktop" }, { "https", "chromium.desktop" } }));

    // Already the default for both: nothing to change.
    applications.defaultChanges.clear();
    // The index may carry a plus sign. Index 2 is Chromium, which the command before made the
    // default, so no change is even attempted.
    EXPECT_EQ(browserDefault(applications, { "set", "+2" }).status, 0);
    EXPECT_TRUE(applications.defaultChanges.empty());

    // A refused scheme fails the whole, but the other one is still tried.
    applications.refusedSchemes = { "http" };
    // The fake logs an attempt even when it refuses it, which is how the later https attempt can
    // be seen here.
    const Outcome refused = browserDefault(applications, { "set", "1" });
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.error, "Failed to set default browser to brave.desktop\n");
    EXPECT_EQ(applications.defaultChanges,
        (std::vector<std::pair<std::string, std::string>> {
            { "http", "brave.desktop" }, { "https", "brave.desktop" } }));
}

TEST(BrowserDefaultCommand, ToggleAlternatesByTheHttpsDefault)
{
    Platform::FakeDesktopApplications applications = twoBrowsers();
    // With no default yet the first toggle picks --a. The second finds arc and picks --b, and the
    // third finds brave and returns to --a.
    const std::vector<std::string> toggle = { "toggle", "--a", "arc.desktop", "--b", "brave.desktop" };
    EXPECT_EQ(
        browserDefault(applications, toggle).output, "{\"bundleID\":\"arc.desktop\",\"name\":\"arc\"}\n");
    EXPECT_EQ(
        browserDefault(applications, toggle).output, "{\"bundleID\":\"brave.desktop\",\"name\":\"Brave\"}\n");
    EXPECT_EQ(
        browserDefault(applications, toggle).output, "{\"bundleID\":\"arc.desktop\",\"name\":\"arc\"}\n");

    // The https default alone decides.
    applications.defaults = { { "http", "arc.desktop" }, { "https", "chromium.desktop" } };
    // The https default, chromium, is neither of the two, so the choice falls to --a. Had http
    // decided, its arc would have led to brave.
    EXPECT_EQ(
        browserDefault(applications, toggle).output, "{\"bundleID\":\"arc.desktop\",\"name\":\"arc\"}\n");
    EXPECT_EQ(applications.defaults.at("https"), "arc.desktop");
}

TEST(BrowserDefaultCommand, ReportsItsErrorsWithTheirStatuses)
{
    // One command line with the state it runs in: browsers chooses between the three known ones
    // and none at all.
    struct Case {
        std::vector<std::string> arguments;
        bool browsers;
        int status;
        std::string output;
        std::string error;
    };
    const std::string usage = "Usage: zeph browser-default <list|current|set|toggle>\n";
    const std::string setUsage = "Usage: zeph browser-default set <index> OR set --bundle <bundleID>\n";
    const std::string toggleUsage = "Usage: zeph browser-default toggle --a <bundleID> --b <bundleID>\n";
    const std::string none = "No likely browsers found for http/https.\n";
    // Status 1 is wrong usage, 2 no browsers and 3 an id that is not a candidate. "set x" without
    // browsers gives 2, so the empty list is noticed before the bad index. Index 3 is one past the
    // last, and the long number fits no 64-bit integer. Subcommands and ids are matched with their
    // case, so List and Arc.desktop fail. With no browsers, list reports on standard output but
    // set on standard error.
    const Case cases[] = {
        { {}, true, 1, "", usage },
        { { "List" }, true, 1, "", "Unknown browser-default subcommand: List\n" + usage },
        { { "list" }, false, 2, none, "" },
        { { "set", "x" }, false, 2, "", none },
        { { "set" }, true, 1, "", setUsage },
        { { "set", "-1" }, true, 1, "", setUsage },
        { { "set", "3" }, true, 1, "", setUsage },
        { { "set", "1.0" }, true, 1, "", setUsage },
        { { "set", "99999999999999999999" }, true, 1, "", setUsage },
        { { "set", "--bundle" }, true, 1, "", setUsage },
        { { "set", "--bundle", "Arc.desktop" }, true, 3, "",
            "Bundle not found in candidates: Arc.desktop\n" },
        { { "toggle", "--a", "arc.desktop" }, true, 1, "", toggleUsage },
        { { "toggle", "--b", "arc.desktop", "--a" }, true, 1, "", toggleUsage },
        // A target that is not a candidate is refused rather than made the default.
        { { "toggle", "--a", "gone.desktop", "--b", "arc.desktop" }, true, 3, "",
            "Bundle not found in candidates: gone.desktop\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // A new set for each case, so that a change made by one could not hide in or disturb the
        // next.
        Platform::FakeDesktopApplications applications
            = c.browsers ? twoBrowsers() : Platform::FakeDesktopApplications();
        const Outcome outcome = browserDefault(applications, c.arguments);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.output, c.output);
        EXPECT_EQ(outcome.error, c.error);
        // Wrong input has to be refused before the first change is attempted, not just reported
        // afterwards.
        EXPECT_TRUE(applications.defaultChanges.empty());
    }

    Platform::FakeDesktopApplications refusing = twoBrowsers();
    // Here https is refused, where the set test refused http, so a failure of either scheme is
    // shown to fail a command. Toggle uses the same status 4 as set but words the message its own
    // way.
    refusing.refusedSchemes = { "https" };
    const Outcome refused
        = browserDefault(refusing, { "toggle", "--a", "arc.desktop", "--b", "brave.desktop" });
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.error, "Failed to toggle to arc.desktop\n");
}
