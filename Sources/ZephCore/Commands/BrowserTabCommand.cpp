/*
 * Turns a browser name, two patterns and a URL into an AppleScript that switches to a matching tab
 * or opens the URL, then hands it to a ScriptRunner. The browser name picks a family, and the
 * family picks both the template and the wording of the tab test. The texts are escaped before
 * they are filled into the template. The same request also travels unescaped, as plain fields
 * beside the script text, so a runner can act on it without interpreting AppleScript. Bad
 * arguments and script errors leave as exceptions, after a message has gone to standard error.
 */
#include "ZephCore/Commands/BrowserTabCommand.h"

#include "Platform/Unicode.h"
#include "ZephCore/Commands/HelperError.h"
#include "ZephCore/Environment/CommandExit.h"

#include <initializer_list>

namespace ZephCore {

namespace {

// Printed for missing arguments and for a blank browser name. It carries its own line end.
constexpr std::string_view usageLine
    = "Usage: zeph browser-tab <browser> <urlPattern> <titlePattern> <url>\n";

// Indentation is four spaces a level; lines that look empty inside a block hold spaces.
constexpr std::string_view chromiumTemplate = R"script(tell application "%BROWSER%"
    activate
    set found to false
    
    repeat with w in windows
        set i to 0
        repeat with t in tabs of w
            set i to i + 1
            if %CONDITION% then
                set active tab index of w to i
                set index of w to 1
                set found to true
                exit repeat
            end if
        end repeat
        if found then exit repeat
    end repeat
    
    if not found then
        if (count of windows) is 0 then
            make new window
        end if
        tell window 1
            set newTab to make new tab with properties {URL:"%TARGET_URL%"}
            set active tab index to (count of tabs)
        end tell
    end if
end tell)script";

// Selects a tab by reference where the Chromium script needs its index, so there is no counter.
// The loop variable must stay t, because condition() writes its tests against that name.
constexpr std::string_view safariTemplate = R"script(tell application "%BROWSER%"
    activate
    set found to false
    
    repeat with w in windows
        repeat with t in tabs of w
            if %CONDITION% then
                set current tab of w to t
                set index of w to 1
                set found to true
                exit repeat
            end if
        end repeat
        if found then exit repeat
    end repeat
    
    if not found then
        if (count of windows) is 0 then
            make new document
        end if
        tell window 1
            set newTab to make new tab with properties {URL:"%TARGET_URL%"}
            set current tab to newTab
        end tell
    end if
end tell)script";

// Works on the user interface through System Events: it clicks the tab's button, or types the URL
// into the address field. The inner try blocks let a window without a tab group in its toolbar
// fall through to the second place to look, and let one unreadable window be passed over without
// ending the search. The loop variable must stay b to fit condition().
constexpr std::string_view firefoxTemplate = R"script(tell application "%BROWSER%"
    activate
end tell

tell application "System Events"
    tell process "Firefox"
        set frontmost to true
        delay 0.1
        set found to false
        try
            repeat with w in windows
                try
                    set tabButtons to {}
                    try
                        set tabButtons to buttons of tab group 1 of toolbar 1 of w
                    end try
                    if (count of tabButtons) is 0 then
                        try
                            set tabButtons to buttons of tab group 1 of w
                        end try
                    end if
                    if (count of tabButtons) is not 0 then
                        repeat with b in tabButtons
                            if %CONDITION% then
                                click b
                                set found to true
                                exit repeat
                            end if
                        end repeat
                    end if
                end try
                if found then exit repeat
            end repeat
        end try
        
        if not found then
            keystroke "l" using command down
            delay 0.05
            keystroke "%TARGET_URL%"
            key code 36
        end if
    end tell
end tell)script";

// Both members borrow their text. The values built in browserTabScript are temporaries that last
// until the end of the whole call to filled, which has copied them into its result by then.
struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// Replaces placeholders in one pass, so a value that happens to contain a placeholder's
// name stays as it is.
std::string filled(std::string_view templateText, std::initializer_list<Placeholder> placeholders)
{
    std::string out;
    out.reserve(templateText.size());
    std::size_t index = 0;
    // With %BROWSER% set to Safari, the text "%BROWSER%" adds six characters to the output and
    // moves the index by nine. The index counts template characters, not output characters.
    while (index < templateText.size()) {
        const Placeholder* found = nullptr;
        if (templateText[index] == '%') {
            for (const Placeholder& placeholder : placeholders) {
                if (templateText.substr(index).starts_with(placeholder.name)) {
                    found = &placeholder;
                    break;
                }
            }
        }
        if (found) {
            out += found->value;
            index += found->name.size();
        } else {
            // A percent sign that starts none of the placeholders is copied like any other
            // character.
            out += templateText[index];
            ++index;
        }
    }
    return out;
}

// Builds the test that replaces %CONDITION%. For Chromium, the URL pattern "example.com" and the
// alternatives "Inbox" and "Mail" give (URL of t contains "example.com") or (title of t contains
// "Inbox") or (title of t contains "Mail"). Firefox with the same input gives (name of b contains
// "Inbox") or (name of b contains "Mail").
std::string condition(
    BrowserFamily family, std::string_view urlPattern, const std::vector<std::string>& alternatives)
{
    const std::string escapedUrlPattern = escapedForScript(urlPattern);
    std::string text;
    // Needs at least one alternative, since the Firefox case reads the first without a check.
    // titleAlternatives guarantees that.
    auto alternative = alternatives.begin();
    switch (family) {
    case BrowserFamily::chromium:
    case BrowserFamily::safari:
        text = "(URL of t contains \"" + escapedUrlPattern + "\")";
        break;
    case BrowserFamily::firefox:
        // The first alternative takes the first line; addresses are not looked at.
        text = "(name of b contains \"" + escapedForScript(*alternative) + "\")";
        // Without this step the loop below would write the first alternative a second time.
        ++alternative;
        break;
    }
    // Each piece opens with " or ", so the switch must already have produced a first term.
    const std::string_view titleLine = family == BrowserFamily::chromium ? " or (title of t contains \""
        : family == BrowserFamily::safari                                ? " or (name of t contains \""
                                                                         : " or (name of b contains \"";
    for (; alternative != alternatives.end(); ++alternative)
        text += std::string(titleLine) + escapedForScript(*alternative) + "\")";
    return text;
}

} // namespace

// The Safari names must match in full, while Firefox needs just the prefix: "Orion RC" becomes
// safari and "Firefox Nightly" becomes firefox.
BrowserFamily browserFamily(std::string_view browser)
{
    const std::string name = Platform::lowercased(browser);
    if (name == "safari" || name == "orion" || name == "orion rc")
        return BrowserFamily::safari;
    if (name.starts_with("fire"))
        return BrowserFamily::firefox;
    return BrowserFamily::chromium;
}

std::vector<std::string> titleAlternatives(std::string_view titlePattern)
{
    std::vector<std::string> alternatives;
    std::size_t start = 0;
    // For "a||b||" the bars are found at 1 and 4, which yields "a" and "b", and the tail after the
    // last bar is empty. In "|||" the first two characters are the separator and the third stays
    // as the text "|".
    for (std::size_t bar = titlePattern.find("||"); bar != std::string_view::npos;
         bar = titlePattern.find("||", start)) {
        alternatives.emplace_back(titlePattern.substr(start, bar - start));
        start = bar + 2;
    }
    // The tail is added even when it is empty, so the result has at least one element; condition()
    // depends on this.
    alternatives.emplace_back(titlePattern.substr(start));
    return alternatives;
}

std::string escapedForScript(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The text a"b\c becomes a\"b\\c. One pass over the input keeps the added backslashes from
    // being escaped again. Going byte by byte is fine for UTF-8, where neither character occurs
    // inside a longer sequence.
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

BrowserScript browserTabScript(std::string_view browser, std::string_view urlPattern,
    std::string_view titlePattern, std::string_view targetUrl)
{
    const BrowserFamily family = browserFamily(browser);
    const std::vector<std::string> alternatives = titleAlternatives(titlePattern);
    const std::string_view templateText = family == BrowserFamily::chromium ? chromiumTemplate
        : family == BrowserFamily::safari                                   ? safariTemplate
                                                                            : firefoxTemplate;
    BrowserScript script;
    // The condition goes in as it is: its patterns are already escaped, and its own quotes must
    // stay quotes.
    script.text = filled(templateText,
        { { "%BROWSER%", escapedForScript(browser) },
            { "%CONDITION%", condition(family, urlPattern, alternatives) },
            { "%TARGET_URL%", escapedForScript(targetUrl) } });
    script.browser = browser;
    // The Firefox script does not test addresses, so the pattern stays unset there. That differs
    // from an empty pattern, which DesktopScriptRunner takes as matching any window of the
    // browser.
    if (family != BrowserFamily::firefox)
        script.urlPattern = urlPattern;
    for (const std::string& alternative : alternatives) {
        // Every title contains the empty text, so an empty alternative would match any tab.
        if (!alternative.empty())
            script.titleAlternatives.push_back(alternative);
    }
    script.targetUrl = targetUrl;
    return script;
}

void switchOrOpenBrowserTab(std::string_view browser, std::string_view urlPattern,
    std::string_view titlePattern, std::string_view targetUrl, const CommandEnvironment& environment,
    ScriptRunner& runner)
{
    const BrowserScript script = browserTabScript(browser, urlPattern, titlePattern, targetUrl);
    // Printed before the run, so the script can be read even when running it fails.
    if (environment.zephDebugEnabled)
        environment.writeError("DEBUG: AppleScript to execute:\n" + script.text + "\n");
    try {
        runner.run(script);
    } catch (const ScriptError& error) {
        // Also when the script could not run at all: that is a failure, not a success.
        environment.writeError("AppleScript error: " + std::string(error.what()) + "\n");
        throw CommandExit(5);
    }
}

void handleBrowserTab(
    const std::vector<std::string>& arguments, const CommandEnvironment& environment, ScriptRunner& runner)
{
    if (arguments.size() < 4) {
        environment.writeError(usageLine);
        throw HelperError::insufficientArguments();
    }
    // The trimmed copy serves this test alone; the name is passed on with its spaces. The patterns
    // and the URL may be empty, and arguments after the fourth are ignored.
    if (Platform::trimmedWhitespaceAndNewlines(arguments[0]).empty()) {
        environment.writeError("Error: browser name cannot be empty\n" + std::string(usageLine));
        throw CommandExit(2);
    }
    switchOrOpenBrowserTab(arguments[0], arguments[1], arguments[2], arguments[3], environment, runner);
}

} // namespace ZephCore
