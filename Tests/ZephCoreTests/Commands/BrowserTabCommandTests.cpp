/*
 * Checks browser-tab from its text helpers up to whole command lines. The helpers run directly on
 * tables of cases, and the generated scripts are compared with golden files. The command tests go
 * through browserTab, which puts a handler bound to a RecordingRunner into the harness's command
 * table, so scripts are recorded and no browser is driven. The runner belongs to the test while
 * the harness lives for one call, so a single runner can gather the scripts of several command
 * lines.
 */
#include "ZephCore/Commands/BrowserTabCommand.h"

#include "CommandHarness.h"
#include "Platform/FileSystem.h"

#include <gtest/gtest.h>

using namespace ZephCore;

namespace {

class RecordingRunner final : public ScriptRunner {
public:
    void run(const BrowserScript& script) override
    {
        // Stored before the throw below, so a test can still see the script of a run that fails.
        scripts.push_back(script);
        if (failure)
            throw ScriptError(*failure);
    }

    std::vector<BrowserScript> scripts;
    // While this holds a text, run ends in a ScriptError with that text; empty means success.
    std::optional<std::string> failure;
};

struct TabRun {
    int status;
    std::string output;
    std::string error;
};

TabRun browserTab(RecordingRunner& runner, std::vector<std::string> words)
{
    CommandHarness harness;
    // Must come before run, which hands over the table as it then stands. replace does nothing for
    // a word it cannot find, so a misspelt word here would leave zeph's own handler in place.
    // Capturing the runner by reference is enough because the handler is used only within this
    // call.
    harness.replace(
        "browser-tab", [&](const std::vector<std::string>& arguments, CommandEnvironment& environment) {
            handleBrowserTab(arguments, environment, runner);
        });
    // The harness puts "zeph" in front of this, so { "Safari", "a" } is run as zeph browser-tab
    // Safari a.
    words.insert(words.begin(), "browser-tab");
    const int status = harness.run(std::move(words));
    return { status, harness.output.str(), harness.error.str() };
}

constexpr std::string_view usageLine
    = "Usage: zeph browser-tab <browser> <urlPattern> <titlePattern> <url>\n";

} // namespace

TEST(BrowserTabCommand, FamilyComesFromTheLowercasedUntrimmedName)
{
    // The families do not match alike: "Safari Technology Preview" falls through to chromium, so
    // beginning with Safari is not enough, while "Firewall" counts as firefox without containing
    // the whole word. A leading space defeats both, and unknown names end up as chromium.
    const std::pair<std::string, BrowserFamily> cases[] = {
        { "Safari", BrowserFamily::safari },
        { "SAFARI", BrowserFamily::safari },
        { "Orion", BrowserFamily::safari },
        { "Orion RC", BrowserFamily::safari },
        { "Safari Technology Preview", BrowserFamily::chromium },
        { " Safari", BrowserFamily::chromium },
        { "Firefox Developer Edition", BrowserFamily::firefox },
        { "FIREFOX", BrowserFamily::firefox },
        { "Firewall", BrowserFamily::firefox },
        { " Firefox", BrowserFamily::chromium },
        { "Google Chrome", BrowserFamily::chromium },
        { "Arc", BrowserFamily::chromium },
    };
    for (const auto& [name, family] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(browserFamily(name), family);
    }
}

TEST(BrowserTabCommand, TitlePatternSplitsAtEveryDoubleBar)
{
    // Splitting takes the leftmost pair of bars: "a|||b" gives "a" and keeps the third bar in
    // "|b". Empty pieces are kept, so even an empty pattern yields one alternative and not an
    // empty list.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        { "Inbox", { "Inbox" } },
        { "", { "" } },
        { "Inbox||Mail", { "Inbox", "Mail" } },
        { "Inbox||", { "Inbox", "" } },
        { "||", { "", "" } },
        { "a|||b", { "a", "|b" } },
        { "a|b", { "a|b" } },
    };
    for (const auto& [pattern, alternatives] : cases) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(titleAlternatives(pattern), alternatives);
    }
}

TEST(BrowserTabCommand, EscapesBackslashesAndQuotes)
{
    // Each backslash is doubled and each quote gains one backslash, so the two characters \"
    // become the four characters \\\".
    EXPECT_EQ(escapedForScript(R"(say "hi" \ \")"), R"(say \"hi\" \\ \\\")");
    EXPECT_EQ(escapedForScript("plain ünïcode 'quoted'"), "plain ünïcode 'quoted'");
}

TEST(BrowserTabCommand, ScriptsMatchTheTemplateOfEachFamily)
{
    struct Case {
        std::string golden;
        std::string browser, urlPattern, titlePattern, targetUrl;
    };
    const Case cases[] = {
        { "browser-tab-chromium.txt", R"(Google "Canary")", R"(mail.example.com/u\0)", R"(Inbox||Re: "Hi"||)",
            R"(https://mail.example.com/?q="a\b")" },
        { "browser-tab-safari.txt", "Orion RC", "news", "Front Page", "https://news.example/" },
        { "browser-tab-firefox.txt", "Firefox Developer Edition", "ignored", "Docs||Sheets",
            R"(https://docs.example/"x")" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // The whole text is compared, so a change of spacing or of the final newline in a template
        // needs the same change in its golden file.
        const std::string expected
            = Platform::readFileText(std::filesystem::path(ZEPH_CORE_TEST_DATA) / c.golden);
        EXPECT_EQ(browserTabScript(c.browser, c.urlPattern, c.titlePattern, c.targetUrl).text, expected);
    }
}

TEST(BrowserTabCommand, PlaceholderNamesInsideTextsStayLiteral)
{
    // Every argument is spelled like a placeholder. Filling placeholders one after another over
    // the whole text could replace a value already inserted, for instance turning the browser name
    // into the URL.
    const std::string text = browserTabScript("%TARGET_URL%", "%TITLE%", "%CONDITION%", "%BROWSER%").text;
    EXPECT_EQ(text.substr(0, text.find('\n')), R"(tell application "%TARGET_URL%")");
    EXPECT_NE(text.find(R"((URL of t contains "%TITLE%") or (title of t contains "%CONDITION%"))"),
        std::string::npos);
    EXPECT_NE(text.find(R"({URL:"%BROWSER%"})"), std::string::npos);
}

TEST(BrowserTabCommand, RunnerGetsWhatTheScriptAsksFor)
{
    RecordingRunner runner;
    // The fifth word, "extra", is ignored and does not make the command fail.
    EXPECT_EQ(browserTab(runner, { "Chromium", "", "Inbox||", "https://a.example/", "extra" }).status, 0);
    EXPECT_EQ(browserTab(runner, { "Firefox", "docs", "||Docs", "https://b.example/" }).status, 0);
    // An assertion that stops the test, since the indexing below would run past the end of a
    // shorter vector.
    ASSERT_EQ(runner.scripts.size(), 2u);

    const BrowserScript& chromium = runner.scripts[0];
    EXPECT_EQ(chromium.text, browserTabScript("Chromium", "", "Inbox||", "https://a.example/").text);
    EXPECT_EQ(chromium.browser, "Chromium");
    EXPECT_EQ(chromium.urlPattern, "");
    // An empty alternative would match every title, so it is left out.
    EXPECT_EQ(chromium.titleAlternatives, std::vector<std::string> { "Inbox" });
    EXPECT_EQ(chromium.targetUrl, "https://a.example/");

    const BrowserScript& firefox = runner.scripts[1];
    // "docs" was typed, yet no pattern is passed on for Firefox. That differs from Chromium's
    // empty pattern above, which is present and empty.
    EXPECT_EQ(firefox.urlPattern, std::nullopt);
    EXPECT_EQ(firefox.titleAlternatives, std::vector<std::string> { "Docs" });
}

TEST(BrowserTabCommand, ReportsItsErrorsWithTheirStatuses)
{
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> failure;
        int status;
        std::string error;
    };
    // Too few words print the usage before the error and give 4; a blank browser name prints them
    // the other way round and gives 2. The line separator U+2028 counts as blank too. A
    // ScriptError gives 5 and no usage.
    const Case cases[] = {
        { {}, {}, 4, std::string(usageLine) + "Error: insufficientArguments\n" },
        { { "Safari", "a", "b" }, {}, 4, std::string(usageLine) + "Error: insufficientArguments\n" },
        { { " \t\n\u2028", "a", "b", "c" }, {}, 2,
            "Error: browser name cannot be empty\n" + std::string(usageLine) },
        { { "", "a", "b", "c" }, {}, 2, "Error: browser name cannot be empty\n" + std::string(usageLine) },
        { { "Nowhere", "a", "b", "c" }, "no application is installed as \"Nowhere\"", 5,
            "AppleScript error: no application is installed as \"Nowhere\"\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        RecordingRunner runner;
        runner.failure = c.failure;
        const TabRun run = browserTab(runner, c.words);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.error, c.error);
        EXPECT_EQ(run.output, "");
    }
}

TEST(BrowserTabCommand, DebugPrintsTheScriptBeforeItRuns)
{
    RecordingRunner runner;
    const TabRun quiet = browserTab(runner, { "Safari", "a", "b", "c" });
    EXPECT_EQ(quiet.error, "");
    // "-d" stands before the browser name and is not counted as an argument, so Safari is still
    // the browser.
    const TabRun debug = browserTab(runner, { "-d", "Safari", "a", "b", "c" });
    EXPECT_EQ(debug.status, 0);
    EXPECT_EQ(debug.error, "DEBUG: AppleScript to execute:\n" + runner.scripts.back().text + "\n");
}
