/*
 * Lists, shows, sets and swaps the desktop's default browser for http and https links.
 * handleBrowserDefault picks the form from the first argument and hands it the rest. Set and
 * toggle accept only a browser that browserCandidates returns: it joins the applications of both
 * schemes, filters them, and sorts them by where their desktop entry lives and then by name. The
 * index that set takes is a position in that order, the one list prints. A form that fails writes
 * its message first and then throws CommandExit with the status.
 */
#include "ZephCore/Commands/BrowserDefaultCommand.h"

#include "Platform/Collator.h"
#include "Platform/JsonWriter.h"
#include "ZephCore/Commands/DecimalInteger.h"
#include "ZephCore/Environment/CommandExit.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

namespace ZephCore {

namespace {

constexpr std::string_view usageLine = "Usage: zeph browser-default <list|current|set|toggle>\n";
constexpr std::string_view noBrowsers = "No likely browsers found for http/https.\n";

// A lower score is a better place; scores are only compared with each other.
struct PathRule {
    enum class Match { prefix, contains } match;
    std::string_view text;
    int score;
};

// Where desktop entries live, in order of preference; the first rule that matches wins.
constexpr PathRule pathRules[] = {
    { PathRule::Match::prefix, "/usr/share/applications/", 0 },
    { PathRule::Match::prefix, "/usr/local/share/applications/", 1 },
    { PathRule::Match::contains, "/flatpak/exports/", 2 },
    { PathRule::Match::contains, "/snapd/desktop/", 2 },
    { PathRule::Match::prefix, "/home/", 3 },
    { PathRule::Match::prefix, "/root/", 3 },
    { PathRule::Match::prefix, "/media/", 4 },
    { PathRule::Match::prefix, "/run/media/", 4 },
    { PathRule::Match::prefix, "/mnt/", 4 },
};
// Higher than the score of every rule, so an entry in an unlisted place such as /opt/ loses to a
// listed one.
constexpr int otherPathScore = 5;

// Folds only A to Z, so the locale plays no part. Texts of different lengths are unequal, as
// std::equal is given both ends.
bool equalsIgnoringAsciiCase(std::string_view lhs, std::string_view rhs)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(
        lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), [&](char a, char b) { return lower(a) == lower(b); });
}

BrowserCandidate candidate(const Platform::DesktopApplication& application)
{
    return { appDisplayName(application), application.id, application.path, application.uri };
}

// The argument right after the first one equal to the flag.
std::optional<std::string> valueAfter(std::string_view flag, const std::vector<std::string>& arguments)
{
    const auto found = std::find(arguments.begin(), arguments.end(), flag);
    if (found == arguments.end() || std::next(found) == arguments.end())
        return std::nullopt;
    return *std::next(found);
}

// Callers dereference the optional they have just tested, which is valid only because this never
// returns. Statuses in this command: 1 for wrong arguments, 2 for no candidates, 3 for an ID that
// is not a candidate, 4 when the default could not be set.
[[noreturn]] void fail(const CommandEnvironment& environment, const std::string& message, int status)
{
    environment.writeError(message + "\n");
    throw CommandExit(status);
}

// The form's JSON and a line feed; nothing when the writer cannot produce it.
void printJson(const CommandEnvironment& environment, const nlohmann::json& value, bool pretty)
{
    std::string text;
    try {
        text = Platform::JsonWriter::write(value, { .pretty = pretty });
    } catch (const Platform::JsonWriteError&) {
        return;
    }
    environment.writeOutput(text + "\n");
}

void listBrowsers(const CommandEnvironment& environment, const Platform::DesktopApplications& applications)
{
    const std::vector<BrowserCandidate> candidates = browserCandidates(applications);
    // No candidates gives a plain sentence on the standard output instead of an empty array, so a
    // script should test for status 2 before it parses. Set sends the same sentence to the error
    // output.
    if (candidates.empty()) {
        environment.writeOutput(noBrowsers);
        throw CommandExit(2);
    }
    nlohmann::json list = nlohmann::json::array();
    for (const BrowserCandidate& browser : candidates)
        list.push_back(
            { { "name", browser.name }, { "bundleID", browser.bundleID }, { "path", browser.path } });
    printJson(environment, list, true);
}

void showCurrent(const CommandEnvironment& environment, const Platform::DesktopApplications& applications)
{
    // A scheme without a default is printed as null, so both keys are present in the object.
    const DefaultBundleIDs current = currentDefaultBundleIDs(applications);
    const auto orNull
        = [](const std::optional<std::string>& id) { return id ? nlohmann::json(*id) : nullptr; };
    printJson(environment, { { "http", orNull(current.http) }, { "https", orNull(current.https) } }, true);
}

void setBrowser(const std::vector<std::string>& arguments, const CommandEnvironment& environment,
    Platform::DesktopApplications& applications)
{
    const std::vector<BrowserCandidate> candidates = browserCandidates(applications);
    if (candidates.empty()) {
        environment.writeError(noBrowsers);
        throw CommandExit(2);
    }
    std::optional<BrowserCandidate> chosen;
    // A lone --bundle without an ID goes on to the index branch below.
    if (arguments.size() >= 2 && arguments[0] == "--bundle") {
        chosen = findBrowserByBundle(candidates, arguments[1]);
        if (!chosen)
            fail(environment, "Bundle not found in candidates: " + arguments[1], 3);
    } else {
        const std::optional<std::int64_t> index
            = arguments.empty() ? std::nullopt : decimalInteger(arguments.front());
        // With three candidates, 0 to 2 are accepted and 3 ends with the usage text and status 1.
        if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= candidates.size())
            fail(environment, "Usage: zeph browser-default set <index> OR set --bundle <bundleID>", 1);
        chosen = candidates[static_cast<std::size_t>(*index)];
    }
    if (!setDefaultBrowser(chosen->bundleID, applications))
        fail(environment, "Failed to set default browser to " + chosen->bundleID, 4);
    environment.writeOutput("Set default browser to: " + chosen->name + " (" + chosen->bundleID + ")\n");
}

void toggleBrowser(const std::vector<std::string>& arguments, const CommandEnvironment& environment,
    Platform::DesktopApplications& applications)
{
    const std::optional<std::string> a = valueAfter("--a", arguments);
    const std::optional<std::string> b = valueAfter("--b", arguments);
    if (!a || !b)
        fail(environment, "Usage: zeph browser-default toggle --a <bundleID> --b <bundleID>", 1);
    const DefaultBundleIDs defaults = currentDefaultBundleIDs(applications);
    // When the schemes have different defaults, https decides; http counts only if https has none.
    const std::optional<std::string>& current = defaults.https ? defaults.https : defaults.http;
    // A current default that is neither of the two, or none at all, leads to the first. With --a x
    // and --b y, a current x gives y, while y, z or no default gives x.
    const std::string& target = current == *a ? *b : *a;
    // Only a browser among the candidates may become the default, as with set.
    if (!findBrowserByBundle(browserCandidates(applications), target))
        fail(environment, "Bundle not found in candidates: " + target, 3);
    if (!setDefaultBrowser(target, applications))
        fail(environment, "Failed to toggle to " + target, 4);
    // The candidates are read afresh after the change. If the target is no longer among them,
    // nothing is printed and the command still succeeds.
    if (const auto browser = findBrowserByBundle(browserCandidates(applications), target))
        printJson(environment, { { "bundleID", browser->bundleID }, { "name", browser->name } }, false);
}

} // namespace

int preferredPathScore(std::string_view path)
{
    // The order of the rules matters:
    // /home/u/.local/share/flatpak/exports/share/applications/x.desktop matches both the flatpak
    // rule and the /home/ rule, and scores 2, not 3, because the flatpak rule comes first.
    for (const PathRule& rule : pathRules) {
        const bool matches = rule.match == PathRule::Match::prefix
            ? path.starts_with(rule.text)
            : path.find(rule.text) != std::string_view::npos;
        if (matches)
            return rule.score;
    }
    return otherPathScore;
}

std::string appDisplayName(const Platform::DesktopApplication& application)
{
    if (application.name)
        return *application.name;
    // Only the last extension is dropped: /usr/share/applications/org.example.desktop gives
    // org.example.
    return std::filesystem::path(application.path).stem().string();
}

// An ID the lookup does not find counts as not agent-like. browserCandidates drops it all the
// same, since declaresURLSchemeHandler is false for it under both schemes.
bool isAgentLikeApp(std::string_view bundleID, const Platform::DesktopApplications& applications)
{
    const std::optional<Platform::DesktopApplication> application = applications.application(bundleID);
    return application && (application->noDisplay || application->hidden);
}

bool declaresURLSchemeHandler(
    std::string_view bundleID, std::string_view scheme, const Platform::DesktopApplications& applications)
{
    const std::optional<Platform::DesktopApplication> application = applications.application(bundleID);
    if (!application)
        return false;
    const std::string type = "x-scheme-handler/" + std::string(scheme);
    return std::any_of(application->mimeTypes.begin(), application->mimeTypes.end(),
        [&](const std::string& listed) { return equalsIgnoringAsciiCase(listed, type); });
}

// Keeps one application per ID, the one with the lowest path score. The comparison is strict, so
// on a tie the one that came first stays.
std::map<std::string, Platform::DesktopApplication> bestByBundle(
    const std::vector<Platform::DesktopApplication>& from)
{
    std::map<std::string, Platform::DesktopApplication> best;
    for (const Platform::DesktopApplication& application : from) {
        if (application.id.empty())
            continue;
        // try_emplace leaves an entry already in the map untouched, so kept refers to the earlier
        // application whenever inserted is false.
        const auto [kept, inserted] = best.try_emplace(application.id, application);
        if (!inserted && preferredPathScore(application.path) < preferredPathScore(kept->second.path))
            kept->second = application;
    }
    return best;
}

std::vector<BrowserCandidate> browserCandidates(const Platform::DesktopApplications& applications)
{
    const auto http = bestByBundle(applications.applicationsForScheme("http"));
    const auto https = bestByBundle(applications.applicationsForScheme("https"));
    std::vector<BrowserCandidate> candidates;
    // The map is walked in ID order, and an ID missing from the https side is dropped.
    for (const auto& [id, httpLocation] : http) {
        const auto httpsLocation = https.find(id);
        if (httpsLocation == https.end())
            continue;
        if (id.starts_with("com.parallels.winapp.") || isAgentLikeApp(id, applications))
            continue;
        // One declared scheme is enough here, as the ID has already turned up in the lookups for
        // both.
        if (!declaresURLSchemeHandler(id, "http", applications)
            && !declaresURLSchemeHandler(id, "https", applications))
            continue;
        // The lookups may have kept different entries for one ID. The https entry is taken only
        // when its place is strictly better.
        const bool httpsPreferred
            = preferredPathScore(httpsLocation->second.path) < preferredPathScore(httpLocation.path);
        candidates.push_back(candidate(httpsPreferred ? httpsLocation->second : httpLocation));
    }
    const Platform::Collator collator;
    // Candidates with the same score and equal names stay in ID order, because the sort is stable
    // and they were added in that order. This keeps the indexes for set steady between runs while
    // the installed applications stay the same.
    std::stable_sort(
        candidates.begin(), candidates.end(), [&](const BrowserCandidate& lhs, const BrowserCandidate& rhs) {
            const int lhsScore = preferredPathScore(lhs.path);
            const int rhsScore = preferredPathScore(rhs.path);
            if (lhsScore != rhsScore)
                return lhsScore < rhsScore;
            return collator.compare(lhs.name, rhs.name) < 0;
        });
    return candidates;
}

// A default application with an empty ID is reported as no default for that scheme.
DefaultBundleIDs currentDefaultBundleIDs(const Platform::DesktopApplications& applications)
{
    const auto idOf = [&](std::string_view scheme) -> std::optional<std::string> {
        const auto application = applications.defaultApplicationForScheme(scheme);
        if (!application || application->id.empty())
            return std::nullopt;
        return application->id;
    };
    return { idOf("http"), idOf("https") };
}

// A scheme that already has this browser is not written again and counts as done. False does not
// mean that nothing changed: one scheme may have been set while the other failed.
bool setDefaultBrowser(std::string_view bundleID, Platform::DesktopApplications& applications)
{
    const DefaultBundleIDs current = currentDefaultBundleIDs(applications);
    const bool httpDone = current.http == bundleID || applications.setDefaultForScheme("http", bundleID);
    if (current.https == bundleID)
        return httpDone;
    // Try https even when http failed, so as much as possible is set.
    const bool httpsDone = applications.setDefaultForScheme("https", bundleID);
    return httpDone && httpsDone;
}

// The ID must match exactly, including case. IDs from browserCandidates are unique, so the score
// matters only for a list with repeats, where the earliest of the best placed wins.
std::optional<BrowserCandidate> findBrowserByBundle(
    const std::vector<BrowserCandidate>& candidates, std::string_view bundleID)
{
    std::optional<BrowserCandidate> best;
    for (const BrowserCandidate& browser : candidates) {
        if (browser.bundleID == bundleID
            && (!best || preferredPathScore(browser.path) < preferredPathScore(best->path)))
            best = browser;
    }
    return best;
}

void handleBrowserDefault(const std::vector<std::string>& arguments, const CommandEnvironment& environment,
    Platform::DesktopApplications& applications)
{
    if (arguments.empty()) {
        environment.writeError(usageLine);
        throw CommandExit(1);
    }
    const std::string& form = arguments.front();
    // The form's own name is left out, so the first element setBrowser sees is the word after set.
    // List and current ignore any further arguments.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (form == "list")
        listBrowsers(environment, applications);
    else if (form == "current")
        showCurrent(environment, applications);
    else if (form == "set")
        setBrowser(rest, environment, applications);
    else if (form == "toggle")
        toggleBrowser(rest, environment, applications);
    else {
        environment.writeError("Unknown browser-default subcommand: " + form + "\n" + std::string(usageLine));
        throw CommandExit(1);
    }
}

} // namespace ZephCore
