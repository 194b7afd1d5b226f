/*
 * Runs key strings through KeysExecutor, either directly on parsed actions or through the whole
 * keys command, and checks keys, waits, clipboard and error lines. The executor carries a text
 * buffer from one action to the next: {grab} fills it from the clipboard, insert, trim and
 * transforms edit it, {put} writes it back and {paste} types it. A failure in a single action is
 * reported and the run goes on, while a bad string or missing trust ends the command with a status
 * of its own. Keyboard, clock and clipboard are fakes, so waits are read from a list.
 */
#include "ZephCore/Keys/KeysExecutor.h"

#include "KeysHarness.h"
#include "ZephCore/Keys/KeysParser.h"
#include "ZephCore/TransformEngine/TransformRegistry.h"

#include <gtest/gtest.h>

using namespace ZephCore;
using namespace std::chrono_literals;

TEST(KeysExecutor, EachKeyIsHeldThenFollowedByAWait)
{
    KeysHarness harness;
    // 90 is the key code of {f20}, which makes that one key of the string untypable.
    harness.keyboard.untypable = { 90 };
    KeysExecutor(harness.environment)
        .executeKeysActions(parseKeysString("Hi{f20}{pause 7}{cmd+alt+c}{pause -5}"));
    // The command modifier of {cmd+alt+c} is pressed as Control.
    EXPECT_EQ(harness.typed(), "4+shift 34 8+ctrl+alt");
    // The key the layout cannot type is skipped with no wait; a negative pause waits nothing.
    EXPECT_EQ(harness.clock.sleeps,
        (std::vector<std::chrono::microseconds> { 1ms, 10ms, 1ms, 10ms, 7ms, 1ms, 10ms, 0ms }));
    EXPECT_EQ(harness.error.str(), "");
}

TEST(KeysExecutor, BufferCommandsAndTransformsEditTheClipboardText)
{
    struct Case {
        std::optional<std::string> clipboard;
        std::string keys;
        std::optional<std::string> result;
        std::string error = "";
    };
    // An e followed by the combining accent U+0301, which is equal to the single character U+00E9
    // in the trim text. When trimming before a plain e, the accented one is passed over and the
    // cut falls after the later e, leaving "1".
    const std::string decomposedCafe = "cafe\xCC\x81";
    // Trim cuts at the first match and removes the match too: "axbxc" becomes "bxc" with trim
    // before x and "a" with trim after x. A text that is not found leaves the buffer alone. The
    // last row goes from "x=1?y" to "=1?y", then "X=1?y", then "X=1".
    const Case cases[] = {
        { "axbxc", "{grab}{trim before x}{put}", "bxc" },
        { "axbxc", "{grab}{trim after x}{put}", "a" },
        { "axbxc", "{grab}{trim after y}{trim before }{put}", "axbxc" },
        // The text of trim and insert keeps its case.
        { "say Foo or foo", "{grab}{trim before Foo}{put}", " or foo" },
        { "x", "{insert before X}{insert after {slash}y}{put}", "X/y" },
        // A first put empties the clipboard: the buffer of a new run is empty.
        { "x", "{put}", "" },
        // A clipboard without text grabs as the empty text.
        { std::nullopt, "{insert after old}{grab}{put}", "" },
        // Canonically equal spellings match, but never half a character.
        { decomposedCafe + " ok", "{grab}{trim before caf\xC3\xA9}{put}", " ok" },
        { decomposedCafe + "xe1", "{grab}{trim before e}{put}", "1" },
        { "{\n  \"a\" : [1, 2]\n}", "{grab}{json minify}{put}", "{\"a\":[1,2]}" },
        { "Hello", "{grab}{rot13}{put}", "Uryyb" },
        { "aGVsbG8=", "{grab}{Base64 Decode}{put}", "hello" },
        // A failing transform leaves the buffer as it was.
        { "not base64!", "{grab}{base64 decode}{put}", "not base64!",
            "Error applying {base64 decode} to buffer: Invalid Base64 input.\n" },
        { "x=1?y", "{grab}{trim before x}{insert before X}{remove query}{put}", "X=1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        KeysHarness harness;
        harness.clipboard.contents = c.clipboard;
        // The status is 0 even where a transform fails, because the error is only reported and
        // {put} still runs.
        EXPECT_EQ(harness.run({ "keys", c.keys }), 0);
        EXPECT_EQ(harness.clipboard.contents, c.result);
        EXPECT_EQ(harness.error.str(), c.error);
    }
}

TEST(KeysExecutor, GrabWaitsForTheCopyAndSurvivesAFailingClipboard)
{
    KeysHarness harness;
    harness.clipboard.contents = "copied";
    KeysExecutor executor(harness.environment);
    executor.executeKeysActions(parseKeysString("{grab}"));
    EXPECT_EQ(executor.clipboardBuffer(), "copied");
    // One {grab} costs one wait of 100ms, which gives a copy keystroke sent just before it time to
    // reach the clipboard.
    EXPECT_EQ(harness.clock.sleeps, (std::vector<std::chrono::microseconds> { 100ms }));

    harness.clipboard.failure = "the clipboard's owner did not answer";
    // The same executor still holds "copied" from the first call. The failed {grab} does not clear
    // it and the failed {put} does not stop the run, so the insert gives "copied!".
    executor.executeKeysActions(parseKeysString("{grab}{put}{insert after !}"));
    EXPECT_EQ(executor.clipboardBuffer(), "copied!");
    EXPECT_EQ(harness.error.str(),
        "Error reading the clipboard for {grab}: the clipboard's owner did not answer\n"
        "Error setting the clipboard for {put}: the clipboard's owner did not answer\n");
}

TEST(KeysExecutor, PasteTypesTheBufferAsAKeyString)
{
    struct Case {
        std::string clipboard;
        std::string keys;
        std::string typed;
        std::string error;
    };
    // Keys 0, 36 and 11 are a, Return and b. The buffer is parsed like a typed string, so
    // "{cmd+q}" in the clipboard presses the shortcut. If it does not parse, none of it is typed,
    // but the actions after {paste} still run, as the c (8) shows.
    const Case cases[] = {
        { "a\nb", "{grab}{paste}", "0 36 11", "" },
        // The carriage return has no key: one Return per line.
        { "a\r\nb\r\n", "{grab}{paste}", "0 36 11 36", "" },
        { "{cmd+q}", "{grab}{paste}", "12+ctrl", "" },
        { "{", "{grab}{paste}c", "8", "Error parsing buffer for paste: unclosedBrace\n" },
        { "{bogus}", "{grab}{paste}", "", "Error parsing buffer for paste: unknownKeyName(\"bogus\")\n" },
        // A buffer that pastes itself runs once.
        { "x{paste}", "{grab}{paste}y", "7 16", "Error: {paste} inside a pasted buffer is skipped\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        KeysHarness harness;
        harness.clipboard.contents = c.clipboard;
        EXPECT_EQ(harness.run({ "keys", c.keys }), 0);
        EXPECT_EQ(harness.typed(), c.typed);
        EXPECT_EQ(harness.error.str(), c.error);
    }
}

TEST(KeysExecutor, TransformMissingFromTheRegistryIsReported)
{
    const TransformRegistry empty;
    KeysHarness harness;
    KeysExecutor executor(harness.environment, empty);
    // The parser accepts rot13 without asking this registry, so the lookup fails only when the
    // executor gets to the action. The text inserted before it stays in the buffer.
    executor.executeKeysActions(parseKeysString("{insert after abc}{rot13}"));
    EXPECT_EQ(executor.clipboardBuffer(), "abc");
    EXPECT_EQ(harness.error.str(), "Error: unknown transform 'rot13' (id rot13)\n");
}

TEST(KeysCommand, StatusesAndErrorLines)
{
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string error;
        std::string typed;
    };
    const std::string unknownKey
        = "Error: Unknown key name: bogus\nRun 'zeph help' to see available key names\n";
    // An unclosed brace gives status 2, an unknown key 3, and a missing argument or bad pause 4.
    // The string is parsed to its end before a key is pressed, so "x{Bogus}y" does not even type
    // the x.
    const Case cases[] = {
        { { "keys" }, 4, "Error: insufficientArguments\n", "" },
        { { "keys", "x{Bogus}y" }, 3, unknownKey, "" },
        { { "keys", "a{pause X}" }, 4, "Error: Invalid pause value: x\n", "" },
        { { "keys", "{pause 9999999999}" }, 4, "Error: Invalid pause value: 9999999999\n", "" },
        { { "keys", "ab{abc" }, 2, "Error: Unclosed brace in keys string\n", "" },
        { { "keys", "" }, 0, "", "" },
        // A shell that split the string: only the first word is typed.
        { { "keys", "ab", "cd" }, 0, "", "0 11" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        KeysHarness harness;
        EXPECT_EQ(harness.run(c.words), c.status);
        EXPECT_EQ(harness.error.str(), c.error);
        EXPECT_EQ(harness.typed(), c.typed);
    }
}

TEST(KeysCommand, UntrustedRunStopsBeforeLookingAtTheString)
{
    KeysHarness harness;
    harness.trust.refusal = "The X display :9 cannot be opened.";
    // The string would fail with status 3 if it were parsed, so status 5 shows that trust is asked
    // first.
    EXPECT_EQ(harness.run({ "keys", "a{bogus}" }), 5);
    const std::string error = harness.error.str();
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(error.rfind("\n\xE2\x9A\xA0\xEF\xB8\x8F  Accessibility permission required!\n\n"
                          "The X display :9 cannot be opened.\n",
                  0),
        0u);
    EXPECT_TRUE(error.ends_with("\n\nERROR: Accessibility permission required to send keystrokes\n"));
    EXPECT_EQ(harness.typed(), "");
}
