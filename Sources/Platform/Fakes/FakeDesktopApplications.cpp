/*
 * Answers lookups from plain containers and records launches and changes of defaults. install()
 * feeds both the installed list and the handlers by scheme, but sets no default;
 * setDefaultForScheme() does that, and the default lookup then joins the stored ID with the
 * installed list.
 */
#include "Platform/Fakes/FakeDesktopApplications.h"

#include <algorithm>

namespace Platform {

std::vector<DesktopApplication> FakeDesktopApplications::applicationsForScheme(std::string_view scheme) const
{
    const auto found = handlers.find(scheme);
    return found == handlers.end() ? std::vector<DesktopApplication>() : found->second;
}

std::optional<DesktopApplication> FakeDesktopApplications::defaultApplicationForScheme(
    std::string_view scheme) const
{
    const auto found = defaults.find(scheme);
    if (found == defaults.end())
        return std::nullopt;
    // With "http" mapped to "a.desktop", the full entry is returned if that ID is installed;
    // otherwise an entry with only its ID filled in.
    if (auto known = application(found->second))
        return known;
    DesktopApplication unknown;
    unknown.id = found->second;
    return unknown;
}

std::optional<DesktopApplication> FakeDesktopApplications::defaultApplicationForType(
    std::string_view contentType) const
{
    // Schemes and content types share the one map, so "text/html" is simply another key beside
    // "http".
    return defaultApplicationForScheme(contentType);
}

std::string FakeDesktopApplications::contentTypeForFileName(std::string_view fileName) const
{
    return fileName.ends_with(".html") ? "text/html" : "application/octet-stream";
}

std::optional<DesktopApplication> FakeDesktopApplications::application(std::string_view id) const
{
    const auto found = std::find_if(installed.begin(), installed.end(),
        [&](const DesktopApplication& application) { return application.id == id; });
    if (found == installed.end())
        return std::nullopt;
    return *found;
}

std::vector<DesktopApplication> FakeDesktopApplications::allApplications() const
{
    return installed;
}

bool FakeDesktopApplications::setDefaultForScheme(std::string_view scheme, std::string_view id)
{
    // Recorded before the refusal is checked, so a refused change is listed too.
    defaultChanges.emplace_back(scheme, id);
    if (refusedSchemes.contains(scheme))
        return false;
    defaults.insert_or_assign(std::string(scheme), std::string(id));
    return true;
}

void FakeDesktopApplications::launch(std::string_view id, const std::vector<std::string>& uris)
{
    std::vector<std::string> launch { std::string(id) };
    launch.insert(launch.end(), uris.begin(), uris.end());
    // Recorded before the throw, so a failed launch still shows up in `launches`.
    launches.push_back(std::move(launch));
    if (launchFailure)
        throw LaunchError(*launchFailure);
}

void FakeDesktopApplications::install(DesktopApplication application, const std::vector<std::string>& schemes)
{
    // Each scheme gets its own copy; the original is moved only after the loop has finished with
    // it.
    for (const std::string& scheme : schemes)
        handlers[scheme].push_back(application);
    installed.push_back(std::move(application));
}

} // namespace Platform
