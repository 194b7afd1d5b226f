/*
 * Carries out a browser-tab request through the window system and the installed applications,
 * working from the request's fields rather than its script text. The browser name is first
 * resolved to a desktop entry, which widens the set of window class names to look for. The first
 * matching window is activated and ends the run. If there is none, the entry is launched with the
 * target URL. Window and launch errors are rethrown as ScriptError, the type the browser-tab
 * command catches.
 */
#include "ZephCore/Commands/DesktopScriptRunner.h"

#include "Platform/DesktopError.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace ZephCore {

namespace {

bool equalsIgnoringCase(std::string_view lhs, std::string_view rhs)
{
    return Platform::lowercased(lhs) == Platform::lowercased(rhs);
}

// The names a browser's windows may carry in WM_CLASS.
std::vector<std::string> windowClassNames(
    std::string_view browser, const std::optional<Platform::DesktopApplication>& application)
{
    // The typed name counts even without a desktop entry. With an entry, its WM class, program, ID
    // without the last extension and display name are added: "org.example.Web.desktop" contributes
    // "org.example.web". Empty names are left out, since they would equal the empty class of a
    // window that sets none.
    std::vector<std::string> names { Platform::lowercased(browser) };
    if (application) {
        for (const std::string& name : { application->startupWMClass, application->executable,
                 std::filesystem::path(application->id).stem().string(),
                 application->name.value_or(std::string()) }) {
            if (!name.empty())
                names.push_back(Platform::lowercased(name));
        }
    }
    return names;
}

// Expects the class names already lowercased, as windowClassNames returns them. Either half of the
// window's class may match, but only as a whole name.
bool belongsToBrowser(const Platform::WindowInfo& window, const std::vector<std::string>& classNames)
{
    const std::string instanceName = Platform::lowercased(window.instanceName);
    const std::string className = Platform::lowercased(window.className);
    return std::any_of(classNames.begin(), classNames.end(),
        [&](const std::string& name) { return name == instanceName || name == className; });
}

bool matches(const Platform::WindowInfo& window, const BrowserScript& script)
{
    // An unset pattern does not count as empty, so a Firefox request goes on to the title test.
    if (script.urlPattern && script.urlPattern->empty())
        return true;
    const std::string title = Platform::lowercased(window.title);
    return std::any_of(script.titleAlternatives.begin(), script.titleAlternatives.end(),
        [&](const std::string& alternative) {
            return !alternative.empty() && title.find(Platform::lowercased(alternative)) != std::string::npos;
        });
}

// The browser's windows, the active one first, then the newest first.
std::vector<Platform::WindowInfo> browserWindows(
    const Platform::WindowSystem& windowSystem, const std::vector<std::string>& classNames)
{
    std::vector<Platform::WindowInfo> windows = windowSystem.windows();
    std::erase_if(
        windows, [&](const Platform::WindowInfo& window) { return !belongsToBrowser(window, classNames); });
    std::reverse(windows.begin(), windows.end());
    std::optional<Platform::WindowId> active;
    try {
        active = windowSystem.activeWindow();
    } catch (const Platform::DesktopError&) {
        // A window manager that does not say which window is active leaves the order as it is.
    }
    // The partition must be stable to keep the reversed order among the rest. Windows listed as 1,
    // 2, 3 with 2 active become 3, 2, 1 and then 2, 3, 1. With no active window known, nothing
    // moves.
    std::stable_partition(windows.begin(), windows.end(),
        [&](const Platform::WindowInfo& window) { return active && window.id == *active; });
    return windows;
}

} // namespace

DesktopScriptRunner::DesktopScriptRunner(
    Platform::WindowSystem& windowSystem, Platform::DesktopApplications& applications)
    : windowSystem_(windowSystem)
    , applications_(applications)
{
}

void DesktopScriptRunner::run(const BrowserScript& script)
{
    // May be empty without ending the run: a window found by the typed name alone can still be
    // activated.
    const std::optional<Platform::DesktopApplication> application
        = browserApplication(script.browser, applications_.allApplications());
    try {
        for (const Platform::WindowInfo& window :
            browserWindows(windowSystem_, windowClassNames(script.browser, application))) {
            if (matches(window, script)) {
                windowSystem_.activate(window.id);
                return;
            }
        }
    } catch (const Platform::DesktopError& error) {
        throw ScriptError(error.what());
    }
    // Checked only after the window search, because an entry is needed just for launching.
    if (!application)
        throw ScriptError("no application is installed as \"" + script.browser + "\"");
    // Started without a shell, but a leading dash would still read as one of the browser's options.
    if (script.targetUrl.starts_with("-"))
        throw ScriptError("the URL \"" + script.targetUrl + "\" begins with \"-\"");
    try {
        applications_.launch(application->id, { script.targetUrl });
    } catch (const Platform::LaunchError& error) {
        throw ScriptError(error.what());
    }
}

std::optional<Platform::DesktopApplication> browserApplication(
    std::string_view browser, const std::vector<Platform::DesktopApplication>& applications)
{
    using Application = Platform::DesktopApplication;
    const std::string lowercaseBrowser = Platform::lowercased(browser);
    // Ordered from the most to the least specific. The lambdas refer to the locals of this call,
    // so they must not be kept beyond it.
    const std::function<bool(const Application&)> tiers[] = {
        [&](const Application& application) {
            return application.id == browser || application.id == std::string(browser) + ".desktop";
        },
        [&](const Application& application) {
            return application.name && equalsIgnoringCase(*application.name, browser);
        },
        [&](const Application& application) {
            return equalsIgnoringCase(application.startupWMClass, browser)
                || equalsIgnoringCase(application.executable, browser);
        },
        [&](const Application& application) {
            // The added space demands a whole word: "Fire" does not find "Firefox ESR".
            return application.name
                && Platform::lowercased(*application.name).starts_with(lowercaseBrowser + " ");
        },
    };
    // The whole list is searched for one tier before the next is tried, so an ID match at the end
    // of the list beats a display name match at its start. Within a tier, list order decides.
    for (const auto& tier : tiers) {
        const auto found = std::find_if(applications.begin(), applications.end(), tier);
        if (found != applications.end())
            return *found;
    }
    return std::nullopt;
}

} // namespace ZephCore
