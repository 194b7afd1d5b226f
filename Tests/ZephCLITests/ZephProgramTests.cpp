/*
 * Checks the zeph program from the outside: exit statuses, which stream a message goes to, where
 * settings are stored and how the clipboard behaves. Each run is a new process, so whatever one
 * run leaves for the next has to pass through a file or the X clipboard. Output is compared byte
 * for byte, often with a stream that cannot be written to. Clipboard tests are skipped without an
 * X display.
 */
#include "DisplayKeepAlive.h"
#include "Platform/FileSystem.h"
#include "ProcessRun.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using TestSupport::ProcessRun;
using TestSupport::runProgram;

namespace {

ProcessRun zeph(std::vector<std::string> words, std::string_view input = {},
    const TestSupport::Environment& environment = {})
{
    words.insert(words.begin(), ZEPH_PROGRAM);
    return runProgram(words, input, environment);
}

// Carriage returns, a line separator (U+2028) and a no-break space are characters that text
// handling tends to normalise. The literal is split because d and e are hex digits and would
// otherwise be read as part of the escape before them.
const char* const awkwardText = "a\r\nb\rc\xE2\x80\xA8"
                                "d\xC2\xA0"
                                "e";

} // namespace

TEST(ZephProgram, StatusesAndStreamsOfTheProgram)
{
    // Asking for the version together with --debug must not add any debug text to standard error.
    const ProcessRun version = zeph({ "--debug", "-v" });
    EXPECT_EQ(version.status, 0);
    // The version and build text is spelled out here, so it has to change together with the
    // program's.
    EXPECT_EQ(version.output,
        "zeph v0.1.1.216 (built 2026-06-12)\nCopyright © 2026 Dunmere. All rights reserved.\n");
    EXPECT_EQ(version.error, "");

    const ProcessRun bare = zeph({});
    // Without a command the help text counts as an error: it goes to standard error, with status
    // 1.
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.output, "");
    EXPECT_EQ(bare.error.rfind("zeph v0.1.1.216 (built 2026-06-12)\n\nCommands:\n", 0), 0u);

    const ProcessRun moveApp = zeph({ "move-app" });
    EXPECT_EQ(moveApp.status, 1);
    EXPECT_EQ(moveApp.error, "Usage: zeph move-app <left|right|up|down>\n");
}

TEST(ZephProgram, OutputThatCannotBeWrittenFailsTheCommand)
{
    // The private folders keep the user's own settings and default browser out of the commands
    // that read them.
    const TestSupport::TemporaryFolder temporary;
    const TestSupport::Environment environment = { { "XDG_DATA_HOME", temporary.path().string() },
        { "XDG_CONFIG_HOME", temporary.path().string() } };
    struct Case {
        std::vector<std::string> words;
        TestSupport::BrokenOutput output;
        std::string reason;
    };
    // The cases cover plain text, settings and JSON output. Writing to a closed pipe raises
    // SIGPIPE, which ends a process by default, so zeph has to survive the signal to report
    // "Broken pipe" with status 1.
    const Case cases[] = {
        { { "version" }, TestSupport::BrokenOutput::fullDevice, "No space left on device" },
        { { "settings" }, TestSupport::BrokenOutput::fullDevice, "No space left on device" },
        { { "browser-default", "current" }, TestSupport::BrokenOutput::fullDevice,
            "No space left on device" },
        { { "-v" }, TestSupport::BrokenOutput::closedPipe, "Broken pipe" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.words;
        arguments.insert(arguments.begin(), ZEPH_PROGRAM);
        SCOPED_TRACE(arguments.back());
        const ProcessRun run = TestSupport::runProgramWithBrokenOutput(arguments, c.output, environment);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error, "Error: cannot write to standard output: " + c.reason + "\n");
    }
    // A command that prints nothing has nothing to lose.
    EXPECT_EQ(TestSupport::runProgramWithBrokenOutput(
                  { ZEPH_PROGRAM, "help" }, TestSupport::BrokenOutput::fullDevice)
                  .status,
        0);
}

TEST(ZephProgram, SettingsLiveUnderXdgDataHome)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path& dataHome = temporary.path();
    const TestSupport::Environment environment = { { "XDG_DATA_HOME", dataHome.string() } };

    EXPECT_EQ(zeph({ "settings", "browser", "Google Chrome" }, {}, environment).output,
        "Set browser = Google Chrome\n");
    // The stored layout is fixed to the byte: a space before each colon, two-space indents and no
    // newline at the end.
    EXPECT_EQ(Platform::readFileText(dataHome / "Zeph" / "config.json"),
        "{\n  \"values\" : {\n    \"browser\" : \"Google Chrome\"\n  }\n}");
    // The same data home is used again, so the settings do exist and just this name is absent from
    // them.
    const ProcessRun missing = zeph({ "settings", "nothing" }, {}, environment);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.error, "Setting 'nothing' not found\n");
}

TEST(ZephProgram, ClipboardWithoutADisplayIsReported)
{
    // The message names the display that was tried, and the status is 1 here, unlike the 5 of the
    // keys command.
    const ProcessRun paste = zeph({ "paste" }, {}, { { "DISPLAY", ":4711" } });
    EXPECT_EQ(paste.status, 1);
    EXPECT_EQ(paste.error, "Error: cannot reach the clipboard: cannot open X display :4711\n");
}

TEST(ZephClipboard, CopiedTextOutlivesZephAndPastesExactly)
{
    const TestSupport::DisplayKeepAlive display;
    if (!display.available())
        GTEST_SKIP() << "needs an X display";
    for (const std::string text : { "a\nb", awkwardText }) {
        SCOPED_TRACE(text);
        // The run only ends when zeph has exited and released its standard streams.
        const ProcessRun copy = zeph({ "copy" }, text);
        // A helper that kept the streams open to serve the clipboard would make this run time out.
        ASSERT_FALSE(copy.timedOut);
        EXPECT_EQ(copy.status, 0);
        EXPECT_EQ(copy.output + copy.error, "");

        const ProcessRun paste = zeph({ "paste" });
        EXPECT_EQ(paste.status, 0);
        EXPECT_EQ(paste.output, text);
        // A paste whose output is lost has to fail. The xclip read after it shows that the
        // clipboard still holds the text.
        const ProcessRun lost = TestSupport::runProgramWithBrokenOutput(
            { ZEPH_PROGRAM, "paste" }, TestSupport::BrokenOutput::fullDevice);
        EXPECT_EQ(lost.status, 1);
        EXPECT_EQ(lost.error, "Error: cannot write to standard output: No space left on device\n");
        // An unrelated client has to get the same bytes, so zeph's two commands cannot merely
        // agree with each other on a changed form.
        const ProcessRun xclip = runProgram({ "xclip", "-o", "-selection", "clipboard" });
        EXPECT_EQ(xclip.status, 0);
        EXPECT_EQ(xclip.output, text);
    }
}

TEST(ZephClipboard, EmptyOrInvalidInputLeavesTheClipboardEmpty)
{
    const TestSupport::DisplayKeepAlive display;
    if (!display.available())
        GTEST_SKIP() << "needs an X display";
    // The second input is not valid UTF-8: C3 starts a two-byte character, but 28 cannot continue
    // one.
    for (const std::string input : { "", "\xC3\x28" }) {
        SCOPED_TRACE(input);
        // The clipboard is filled first, so an empty paste proves that the copy cleared it and not
        // that it was empty before.
        ASSERT_EQ(zeph({ "copy" }, "earlier").status, 0);
        EXPECT_EQ(zeph({ "copy" }, input).status, 0);
        const ProcessRun paste = zeph({ "paste" });
        EXPECT_EQ(paste.status, 0);
        EXPECT_EQ(paste.output, "");
    }
}
