/*
 * Runs whole command lines through a CommandHarness and compares the exit status, the output
 * stream and the error stream with what is expected. The CLI tests replace a handler where they
 * need to see its arguments or make it throw, and otherwise run the command that is in place. The
 * clipboard tests set the harness's clipboard before a run and look at it or at the streams
 * afterwards. Each table row builds a harness of its own, so neither streams nor clipboard carry
 * over from one row to the next.
 */
#include "ZephCore/Commands/ZephCLI.h"

#include "CommandHarness.h"
#include "Platform/FileSystem.h"
#include "ZephCore/Commands/HelperError.h"
#include "ZephCore/Environment/CommandExit.h"

#include <gtest/gtest.h>

using namespace ZephCore;

namespace {

// The folder comes from the ZEPH_CORE_TEST_DATA macro, which has to be defined when this file is
// compiled.
std::string dataFile(const char* name)
{
    return Platform::readFileText(std::filesystem::path(ZEPH_CORE_TEST_DATA) / name);
}

const std::string versionLines
    = "zeph v0.1.1.216 (built 2026-06-12)\nCopyright © 2026 Dunmere. All rights reserved.\n";

// Records what the keys handler received, as its real form will.
struct RecordingHandlers {
    // Stays empty when the handler throws, because the check for missing arguments comes before
    // the assignment.
    std::vector<std::string> keysArguments;
    bool debugSeen = false;

    // The handler captures this object by its address, so the recorder must still exist whenever
    // the harness runs the command.
    void install(CommandHarness& harness)
    {
        harness.replace(
            "keys", [this](const std::vector<std::string>& arguments, CommandEnvironment& environment) {
                if (arguments.empty())
                    throw HelperError::insufficientArguments();
                keysArguments = arguments;
                debugSeen = environment.zephDebugEnabled;
            });
    }
};

} // namespace

TEST(ZephCLI, DispatchesWordsToStatusesAndStreams)
{
    const std::string usage = dataFile("usage.txt");
    const std::string keyNames = dataFile("key-names.txt");
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string output;
        std::string error;
    };
    // Words that name no command print the usage text on the error stream with status 1, while
    // asking for help prints it, with the key names after it, on the output stream with status 0.
    // "Keys" lands in the first group because command words are matched with their case. A debug
    // flag is gone before arguments are counted, so "keys -d" fails just as "keys" does.
    const Case cases[] = {
        { {}, 1, "", usage },
        { { "--debug" }, 1, "", usage },
        { { "-d", "--debug" }, 1, "", usage },
        { { "Keys" }, 1, "", usage },
        { { "frobnicate", "x" }, 1, "", usage },
        { { "keys" }, 4, "", "Error: insufficientArguments\n" },
        { { "keys", "-d" }, 4, "", "Error: insufficientArguments\n" },
        { { "move-app" }, 1, "", "Usage: zeph move-app <left|right|up|down>\n" },
        { { "move-app", "--debug" }, 1, "", "Usage: zeph move-app <left|right|up|down>\n" },
        { { "version" }, 0, versionLines, "" },
        { { "--version" }, 0, versionLines, "" },
        { { "-v", "extra" }, 0, versionLines, "" },
        { { "help" }, 0, "", usage + keyNames },
        { { "--help" }, 0, "", usage + keyNames },
        { { "-h" }, 0, "", usage + keyNames },
        // With no desktop at all, no window can be read.
        { { "healthcheck" }, 1, "cannotReadPosition\n", "" },
        { { "browser-tab", "a", "b", "c" }, 4, "",
            "Usage: zeph browser-tab <browser> <urlPattern> <titlePattern> <url>\nError: "
            "insufficientArguments\n" },
        { { "browser-default" }, 1, "", "Usage: zeph browser-default <list|current|set|toggle>\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        CommandHarness harness;
        RecordingHandlers recording;
        recording.install(harness);
        EXPECT_EQ(harness.run(c.words), c.status);
        EXPECT_EQ(harness.output.str(), c.output);
        EXPECT_EQ(harness.error.str(), c.error);
    }
}

TEST(ZephCLI, DebugFlagIsRemovedWhereverItStands)
{
    CommandHarness harness;
    RecordingHandlers recording;
    recording.install(harness);
    // Three of the words after the program name are debug flags and go, even the one before the
    // command. "-D" stays as an argument, since the flag is matched with its case.
    EXPECT_EQ(harness.run({ "-d", "keys", "--debug", "a{enter}", "-d", "-D" }), 0);
    EXPECT_EQ(recording.keysArguments, (std::vector<std::string> { "a{enter}", "-D" }));
    EXPECT_TRUE(recording.debugSeen);

    // A second harness keeps the debug setting of the run above out of this one.
    CommandHarness plain;
    RecordingHandlers quiet;
    quiet.install(plain);
    EXPECT_EQ(plain.run({ "keys", "x" }), 0);
    EXPECT_FALSE(quiet.debugSeen);
}

TEST(ZephCLI, MoveAppPassesOnlyTheDirection)
{
    CommandHarness harness;
    // The error text shows "sideways" but not "ignored", so the second word never reached the
    // move. The DEBUG line is printed although no debug flag was given.
    EXPECT_EQ(harness.run({ "move-app", "sideways", "ignored" }), 1);
    EXPECT_EQ(harness.error.str(),
        "DEBUG: handleMoveApp called with direction: sideways, fromUserRule: false\nInvalid direction: "
        "sideways\n");
}

TEST(ZephCLI, HandlerExitsAndFailuresBecomeStatuses)
{
    CommandHarness harness;
    // The handler gets only the words after the command: "further" and "words" make 2, hence
    // status 5. If the command word were passed along, the size would be 3 and the status 0.
    harness.replace("healthcheck", [](const std::vector<std::string>& arguments, CommandEnvironment&) {
        throw CommandExit(arguments.size() == 2 ? 5 : 0);
    });
    EXPECT_EQ(harness.run({ "healthcheck", "further", "words" }), 5);

    // An exception that is none of the program's own types still ends as status 1, with its
    // message after "Error: ".
    harness.replace("move-mouse", [](const std::vector<std::string>&, CommandEnvironment&) {
        throw std::runtime_error("cannot open X display :9");
    });
    EXPECT_EQ(harness.run({ "move-mouse" }), 1);
    EXPECT_EQ(harness.error.str(), "Error: cannot open X display :9\n");
}

TEST(ClipboardCommands, PasteWritesTheTextExactly)
{
    struct Case {
        std::optional<std::string> contents;
        std::string output;
    };
    // The text goes out byte for byte with no line end added. The last row mixes CR LF, a lone CR,
    // the line separator U+2028 and the no-break space U+00A0, which a newline or whitespace
    // conversion would alter.
    const Case cases[] = {
        { std::nullopt, "" },
        { "", "" },
        { "a\nb", "a\nb" },
        { "cr\r\nlone\rsep\xE2\x80\xA8nbsp\xC2\xA0", "cr\r\nlone\rsep\xE2\x80\xA8nbsp\xC2\xA0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        CommandHarness harness;
        harness.clipboard.contents = c.contents;
        EXPECT_EQ(harness.run({ "paste", "ignored" }), 0);
        EXPECT_EQ(harness.output.str(), c.output);
        EXPECT_EQ(harness.error.str(), "");
    }
}

TEST(ClipboardCommands, CopySetsValidTextAndOtherwiseClears)
{
    struct Case {
        std::string input;
        std::optional<std::string> contents;
    };
    // A nullopt here means that the clipboard was cleared. The byte 0xFF cannot occur in UTF-8, so
    // "ok\xFF" is dropped as a whole instead of being cut to "ok", and the status is still 0.
    const Case cases[] = {
        { "a\nb", "a\nb" },
        { "cr\r\nlone\rsep\xE2\x80\xA8nbsp\xC2\xA0", "cr\r\nlone\rsep\xE2\x80\xA8nbsp\xC2\xA0" },
        { "", std::nullopt }, { "ok\xFF", std::nullopt },
        { "\xED\xA0\x80", std::nullopt }, // an encoded surrogate is not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CommandHarness harness;
        // Without a text already there, a copy that did nothing would pass the rows that expect a
        // cleared clipboard.
        harness.clipboard.contents = "earlier";
        EXPECT_EQ(harness.run({ "copy" }, c.input), 0);
        EXPECT_EQ(harness.clipboard.contents, c.contents);
        // A single change per copy means that nobody can see a cleared clipboard between the old
        // text and the new.
        EXPECT_EQ(harness.clipboard.changes.size(), 1u);
        EXPECT_EQ(harness.output.str() + harness.error.str(), "");
    }
}

TEST(ClipboardCommands, UnreachableClipboardIsReported)
{
    // Reading and writing fail alike: the clipboard's own message becomes the error line and the
    // status is 1.
    for (const char* command : { "paste", "copy" }) {
        SCOPED_TRACE(command);
        CommandHarness harness;
        harness.clipboard.failure = "cannot reach the clipboard: no X display (DISPLAY is not set)";
        EXPECT_EQ(harness.run({ command }, "text"), 1);
        EXPECT_EQ(
            harness.error.str(), "Error: cannot reach the clipboard: no X display (DISPLAY is not set)\n");
    }
}
