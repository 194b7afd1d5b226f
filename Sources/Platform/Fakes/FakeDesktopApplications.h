#pragma once

#include "Platform/DesktopApplications.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Platform {

// A registry of applications in memory that records what it was asked to change.
class FakeDesktopApplications final : public DesktopApplications {
public:
    std::vector<DesktopApplication> applicationsForScheme(std::string_view scheme) const override;
    std::optional<DesktopApplication> defaultApplicationForScheme(std::string_view scheme) const override;
    std::optional<DesktopApplication> application(std::string_view id) const override;
    std::vector<DesktopApplication> allApplications() const override;
    // Answered from `defaults`, keyed by the content type.
    std::optional<DesktopApplication> defaultApplicationForType(std::string_view contentType) const override;
    // "text/html" for names ending in ".html", else "application/octet-stream".
    std::string contentTypeForFileName(std::string_view fileName) const override;
    bool setDefaultForScheme(std::string_view scheme, std::string_view id) override;
    void launch(std::string_view id, const std::vector<std::string>& uris) override;

    // Adds an application and lists it as a handler of each scheme given.
    void install(DesktopApplication application, const std::vector<std::string>& schemes = {});

    // What application() and allApplications() find, in order.
    std::vector<DesktopApplication> installed;
    // What applicationsForScheme() answers, by scheme.
    std::map<std::string, std::vector<DesktopApplication>, std::less<>> handlers;
    // The default's ID by scheme; one that is not installed is answered with its ID alone.
    std::map<std::string, std::string, std::less<>> defaults;
    // Schemes whose default cannot be changed.
    std::set<std::string, std::less<>> refusedSchemes;
    // Each setDefaultForScheme call as (scheme, ID), refused ones included.
    std::vector<std::pair<std::string, std::string>> defaultChanges;
    // Each launch as the ID followed by its URIs.
    std::vector<std::vector<std::string>> launches;
    // When set, launch() throws LaunchError with this message.
    std::optional<std::string> launchFailure;
};

} // namespace Platform
