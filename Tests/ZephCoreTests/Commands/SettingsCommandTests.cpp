/*
 * Covers the settings command: how typed text becomes a value of some kind, how values are
 * printed, and what each form leaves in config.json. The fixture points XDG_DATA_HOME at a
 * temporary folder, so the commands read and write there. Every call of settings builds a new
 * harness, so a value gets from one command to the next only through the file, and the tests see
 * what was really stored.
 */
#include "ZephCore/Commands/SettingsCommand.h"

#include "CommandHarness.h"
#include "Platform/FileSystem.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

using namespace ZephCore;

namespace {

class SettingsCommandTest : public testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_DATA_HOME", dataHome_.c_str(), 1); }
    // The variable belongs to the whole process. It is removed here, before temporary_ is
    // destroyed, so that later tests are not pointed at this folder.
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    std::filesystem::path configFile() const { return dataHome_ / "Zeph" / "config.json"; }

    struct Outcome {
        int status;
        std::string output;
        std::string error;
    };

    Outcome settings(std::vector<std::string> arguments)
    {
        CommandHarness harness;
        arguments.insert(arguments.begin(), "settings");
        const int status = harness.run(std::move(arguments));
        return { status, harness.output.str(), harness.error.str() };
    }

    const TestSupport::TemporaryFolder temporary_ { "zeph-settings" };
    // Refers into temporary_, so it must stay declared after it: members are initialized in order
    // of declaration.
    const std::filesystem::path& dataHome_ = temporary_.path();
};

} // namespace

TEST(SettingsCommand, InfersKindsFromTheTypedText)
{
    struct Case {
        std::string text;
        Store::Value value;
    };
    // The whole text must be a number, so a space at either end or a decimal comma makes it a
    // string. Leading zeros do not mean octal: "042" is 42. An integer beyond 64 bits becomes a
    // double, the hexadecimal "0x1p3" is 1 times 2 to the power 3, or 8.0, and "1e-400" is too
    // small for a double and becomes 0.
    const Case cases[] = {
        { "true", true },
        { "TRUE", true },
        { "False", false },
        { "42", std::int64_t { 42 } },
        { "042", std::int64_t { 42 } },
        { "+7", std::int64_t { 7 } },
        { "-0", std::int64_t { 0 } },
        { "-9223372036854775808", INT64_MIN },
        { "99999999999999999999", 99999999999999999999.0 },
        { "1.5", 1.5 },
        { "2.0", 2.0 },
        { ".5", 0.5 },
        { "-1e3", -1000.0 },
        { "0x1p3", 8.0 },
        { "1e-400", 0.0 },
        { "", std::string() },
        { "abc", std::string("abc") },
        { " 5", std::string(" 5") },
        { "5 ", std::string("5 ") },
        { "1,5", std::string("1,5") },
        { "truely", std::string("truely") },
        // No JSON number holds these, so they stay as typed.
        { "1e400", std::string("1e400") },
        { "inf", std::string("inf") },
        { "-Infinity", std::string("-Infinity") },
        { "nan", std::string("nan") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inferredValue(c.text), c.value);
    }
}

TEST(SettingsCommand, ValueTextsOfEachKind)
{
    using namespace std::chrono;
    struct Case {
        Store::Value value;
        std::string text;
    };
    // A whole double keeps ".0", so 3.0 does not look like the integer 3, but the exponent form
    // "1e+20" gets none. Times are printed in UTC with a final Z.
    const Case cases[] = {
        { true, "true" },
        { std::int64_t { -12 }, "-12" },
        { 3.0, "3.0" },
        { 1.5, "1.5" },
        { 0.1, "0.1" },
        { 1e20, "1e+20" },
        { 1e-7, "1e-07" },
        { std::string("as typed "), "as typed " },
        { sys_days(year { 1999 } / 12 / 31) + 23h + 59min + 58s, "1999-12-31T23:59:58Z" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(valueText(c.value), c.text);
    }
}

TEST_F(SettingsCommandTest, ListOnAFreshMachineCreatesTheFolder)
{
    const Outcome outcome = settings({});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "No settings configured.\n");
    // Listing alone creates the folder, but the file is left until there is something to write.
    EXPECT_TRUE(std::filesystem::is_directory(dataHome_ / "Zeph"));
    EXPECT_FALSE(std::filesystem::exists(configFile()));
}

TEST_F(SettingsCommandTest, SetThenGetShowsTheStoredKind)
{
    struct Case {
        std::string typed;
        std::string shown;
    };
    // The shown text has been through the file. "2.0" comes back as "2", while valueText of the
    // double 2.0 would keep the ".0", so a whole double is read back as an integer. 1e+20 is
    // beyond the 64-bit integers and stays a double. "--remove" is an ordinary value here, since
    // it selects the removing form only as the first word.
    const Case cases[] = {
        { "42", "42" },
        { "042", "42" },
        { "+7", "7" },
        { "-0", "0" },
        { "1.5", "1.5" },
        { "2.0", "2" },
        { "TRUE", "true" },
        { "", "" },
        { "abc", "abc" },
        { "--remove", "--remove" },
        { "99999999999999999999", "1e+20" },
        { "1e400", "1e400" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const Outcome set = settings({ "x", c.typed, "ignored" });
        EXPECT_EQ(set.status, 0);
        // Setting echoes the text as typed, so "042" is confirmed as 042 and only the later read
        // shows 42.
        EXPECT_EQ(set.output, "Set x = " + c.typed + "\n");
        const Outcome get = settings({ "x" });
        EXPECT_EQ(get.status, 0);
        EXPECT_EQ(get.output, c.shown + "\n");
    }
}

TEST_F(SettingsCommandTest, ListSortsByCodePointAndFileIsExact)
{
    // Written out of order on purpose of the sort check. The bytes C3 A9 are the UTF-8 form of
    // U+00E9, which sorts after every ASCII letter.
    for (const char* name : { "b", "\xC3\xA9t\xC3\xA9", "a", "B", "url" })
        settings({ name, std::string(name) == "url" ? "https://example.org/a" : "1" });
    // The second write turns the string into an integer: the kind follows the latest text and is
    // not fixed by the first.
    settings({ "a", "abc" });
    settings({ "a", "5" });

    const Outcome list = settings({});
    EXPECT_EQ(list.status, 0);
    // Capitals come first because B is 0x42 and a is 0x61; a sort by language rules would mix
    // them.
    EXPECT_EQ(list.output,
        "Current settings:\n"
        "  B: 1\n"
        "  a: 5\n"
        "  b: 1\n"
        "  url: https://example.org/a\n"
        "  \xC3\xA9t\xC3\xA9: 1\n");
    // The format is compared exactly: two-space indentation, a space on both sides of each colon,
    // slashes written as \/, and no newline at the end.
    EXPECT_EQ(Platform::readFileText(configFile()),
        "{\n"
        "  \"values\" : {\n"
        "    \"B\" : 1,\n"
        "    \"a\" : 5,\n"
        "    \"b\" : 1,\n"
        "    \"url\" : \"https:\\/\\/example.org\\/a\",\n"
        "    \"\xC3\xA9t\xC3\xA9\" : 1\n"
        "  }\n"
        "}");
}

TEST_F(SettingsCommandTest, RemoveAndItsErrors)
{
    settings({ "keep", "1" });
    settings({ "gone", "2" });
    const std::string before = Platform::readFileText(configFile());

    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Names are matched by exact letter case, so "Keep" does not find "keep".
    const Case failures[] = {
        { { "--remove" }, "Usage: zeph settings --remove <name>\n" },
        { { "--remove", "missing" }, "Setting 'missing' not found\n" },
        { { "missing" }, "Setting 'missing' not found\n" },
        { { "Keep" }, "Setting 'Keep' not found\n" },
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const Outcome outcome = settings(c.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.error, c.error);
        // A form that fails must leave every byte of the file as it was.
        EXPECT_EQ(Platform::readFileText(configFile()), before);
    }

    EXPECT_EQ(settings({ "--remove", "gone", "further" }).output, "Removed setting: gone\n");
    EXPECT_EQ(settings({ "--remove", "keep" }).output, "Removed setting: keep\n");
    // Removing the last setting keeps the file, with an empty object on one line.
    EXPECT_EQ(Platform::readFileText(configFile()), "{\n  \"values\" : {}\n}");
    EXPECT_EQ(settings({}).output, "No settings configured.\n");
}

TEST_F(SettingsCommandTest, DebugWordsNeverReachTheCommand)
{
    settings({ "x", "1" });
    // If "-d" got through, these two words would be the setting form and print "Set x = -d"; the
    // output 1 shows that the value was read instead.
    const Outcome outcome = settings({ "x", "-d" });
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "1\n");
}

TEST_F(SettingsCommandTest, DamagedFileReadsEmptyAndIsKeptOnWrite)
{
    // The null cannot be read as a setting, and one such entry spoils the whole file, so even the
    // sound "browser" entry is not found.
    const std::string damaged = R"({"values": {"browser": "Firefox", "broken": null}})";
    Platform::writeFileAtomically(configFile(), std::string_view(damaged));
    EXPECT_EQ(settings({}).output, "No settings configured.\n");
    EXPECT_EQ(settings({ "browser" }).error, "Setting 'browser' not found\n");

    EXPECT_EQ(settings({ "x", "1" }).status, 0);
    // The old content is kept byte for byte beside the new file, which starts again from empty and
    // holds only x.
    EXPECT_EQ(Platform::readFileText(dataHome_ / "Zeph" / "config.json.bak"), damaged);
    EXPECT_EQ(settings({}).output, "Current settings:\n  x: 1\n");
}

// A FIFO under the name neither blocks a form nor gets replaced: every form says why and stops.
TEST_F(SettingsCommandTest, ConfigThatIsNotARegularFileIsReportedAndLeftAlone)
{
    std::filesystem::create_directories(configFile().parent_path());
    // Opening a FIFO for reading normally waits for a writer, so the kind of file has to be found
    // out without such an open.
    ASSERT_EQ(::mkfifo(configFile().c_str(), 0600), 0);
    const std::string expected
        = "Error: could not read " + configFile().string() + ": it is a named pipe, not a regular file\n";
    // The four forms in turn: list, get, set and remove. The first element spells out its type
    // because the bare braces after it give the compiler nothing to deduce one from.
    for (const std::vector<std::string>& arguments :
        { std::vector<std::string> {}, { "x" }, { "x", "1" }, { "--remove", "x" } }) {
        const Outcome outcome = settings(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "");
        EXPECT_EQ(outcome.error, expected);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(configFile()));
    // No backup appears either, so this is not handled like a damaged file, which the setting form
    // would copy aside and replace.
    EXPECT_FALSE(std::filesystem::exists(dataHome_ / "Zeph" / "config.json.bak"));
}
