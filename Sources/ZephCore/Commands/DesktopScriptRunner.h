#pragma once

#include "Platform/DesktopApplications.h"
#include "Platform/WindowSystem.h"
#include "ZephCore/Commands/ScriptRunner.h"

#include <optional>
#include <string_view>
#include <vector>

namespace ZephCore {

// Does what a browser-tab script asks with the desktop's windows and applications: it finds the
// browser's windows by WM_CLASS or its desktop entry, activates the first whose title contains a
// title alternative (ignoring case), and otherwise starts the browser's desktop entry with the
// target URL. Window titles show only the current tab, and addresses cannot be seen at all, so
// only an empty URL pattern (which every address contains) matches by address.
class DesktopScriptRunner final : public ScriptRunner {
public:
    DesktopScriptRunner(Platform::WindowSystem& windowSystem, Platform::DesktopApplications& applications);

    void run(const BrowserScript& script) override;

private:
    Platform::WindowSystem& windowSystem_;
    Platform::DesktopApplications& applications_;
};

// The desktop entry a browser name stands for: by desktop file ID, by Name, by WM class or
// program name, then by a Name that starts with the browser name and a space ("Firefox" finds
// "Firefox ESR"). Names compare ignoring case.
std::optional<Platform::DesktopApplication> browserApplication(
    std::string_view browser, const std::vector<Platform::DesktopApplication>& applications);

} // namespace ZephCore
