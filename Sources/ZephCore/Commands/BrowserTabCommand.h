#pragma once

#include "ZephCore/Commands/ScriptRunner.h"
#include "ZephCore/Environment/CommandEnvironment.h"

#include <string>
#include <string_view>
#include <vector>

namespace ZephCore {

// Which script template drives a browser.
enum class BrowserFamily { chromium, safari, firefox };

// Chosen from the name lowercased, untrimmed: safari, orion and orion rc are Safari, names
// beginning with "fire" are Firefox, every other name is Chromium.
BrowserFamily browserFamily(std::string_view browser);

// The pattern split at every "||", empty pieces kept.
std::vector<std::string> titleAlternatives(std::string_view titlePattern);

// Backslashes and double quotes escaped, so the text stays inside a script string literal.
std::string escapedForScript(std::string_view text);

// The family's script with every text escaped into it, and the request it stands for.
BrowserScript browserTabScript(std::string_view browser, std::string_view urlPattern,
    std::string_view titlePattern, std::string_view targetUrl);

// Prints the script under --debug and runs it; a script error ends the command with status 5.
void switchOrOpenBrowserTab(std::string_view browser, std::string_view urlPattern,
    std::string_view titlePattern, std::string_view targetUrl, const CommandEnvironment& environment,
    ScriptRunner& runner);

// `zeph browser-tab <browser> <urlPattern> <titlePattern> <url>`. Throws HelperError when an
// argument is missing.
void handleBrowserTab(
    const std::vector<std::string>& arguments, const CommandEnvironment& environment, ScriptRunner& runner);

} // namespace ZephCore
