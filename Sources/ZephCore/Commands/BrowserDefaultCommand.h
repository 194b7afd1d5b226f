#pragma once

#include "Platform/DesktopApplications.h"
#include "ZephCore/Environment/CommandEnvironment.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// An application that can act as the web browser. Its bundle identifier is the desktop file ID.
struct BrowserCandidate {
    std::string name;
    std::string bundleID;
    std::string path; // the desktop entry's file
    std::string url; // the same location as a file URI

    bool operator==(const BrowserCandidate&) const = default;
};

// The desktop's defaults for the two link schemes; absent when none is known.
struct DefaultBundleIDs {
    std::optional<std::string> http;
    std::optional<std::string> https;

    bool operator==(const DefaultBundleIDs&) const = default;
};

// Lower is preferred: system packages, then local installs, sandboxed exports, home folders,
// removable media, anything else.
int preferredPathScore(std::string_view path);
// The entry's Name, else its file name without the extension.
std::string appDisplayName(const Platform::DesktopApplication& application);
// An entry hidden from menus (NoDisplay) or deleted (Hidden) is a background helper, not a browser.
bool isAgentLikeApp(std::string_view bundleID, const Platform::DesktopApplications& applications);
// The entry lists x-scheme-handler/<scheme> in its MimeType, the scheme compared ignoring case.
bool declaresURLSchemeHandler(
    std::string_view bundleID, std::string_view scheme, const Platform::DesktopApplications& applications);

// One location per ID: the first seen, unless a later one has a strictly lower path score.
std::map<std::string, Platform::DesktopApplication> bestByBundle(
    const std::vector<Platform::DesktopApplication>& from);
// The applications that handle both http and https links, sorted by path score, then name.
std::vector<BrowserCandidate> browserCandidates(const Platform::DesktopApplications& applications);
DefaultBundleIDs currentDefaultBundleIDs(const Platform::DesktopApplications& applications);
// Makes the application the default for http and https, leaving a scheme alone that already
// opens with it. True when both schemes end up set.
bool setDefaultBrowser(std::string_view bundleID, Platform::DesktopApplications& applications);
// Exact, case-sensitive ID match; among several, the lowest path score, then list order.
std::optional<BrowserCandidate> findBrowserByBundle(
    const std::vector<BrowserCandidate>& candidates, std::string_view bundleID);

// `zeph browser-default <list|current|set|toggle>`.
void handleBrowserDefault(const std::vector<std::string>& arguments, const CommandEnvironment& environment,
    Platform::DesktopApplications& applications);

} // namespace ZephCore
