/*
 * Checks how alias tables are read from TOML text and how the tables of several config files merge
 * into one map. The first test is a table of texts and expected pairs. The second writes real
 * files under a temporary home, points KORVID_CONFIG at one of them and compares the merged
 * result. Its expected order of strength is the file in the root folder, then the one in the
 * home's .korvid folder, then the one the variable names. Keys set in only one file survive the
 * merge.
 */
#include "KorvidKit/Taxonomy/KorvidConfig.h"

#include "../Indexing/TestFileManager.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace KorvidKit;

TEST(KorvidConfig, ParseTomlReadsTheAliasTableOnly)
{
    using Map = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        std::string text;
        Map expected;
    };
    // Maps are compared whole, so a row also fails when an extra pair slips through. In the row of
    // empty values, a lone quote counts as empty just like a pair of them, and lines without a key
    // or an equals sign are skipped without an error.
    const Case cases[] = {
        { "empty table", "[aliases]\n", {} },
        { "no header", "wk = Work\n", {} },
        { "quotes", "[aliases]\nwk = \"Work / Projects\"\nhome = 'Personal / Home'\nbare = Work / Projects\n",
            { { "bare", "Work / Projects" }, { "home", "Personal / Home" }, { "wk", "Work / Projects" } } },
        { "quoted key keeps its quotes", "[aliases]\n\"k\" = v\n", { { "\"k\"", "v" } } },
        { "empty values", "[aliases]\na = \"\"\nb = \"\nc =\n= d\nnoequals\n", {} },
        { "first equals splits", "[aliases]\na = b = c\n", { { "a", "b = c" } } },
        { "hash after a value stays", "[aliases]\na = b # note\n# a = z\n", { { "a", "b # note" } } },
        { "two tables, later wins", "[aliases]\na = 1\n[other]\nb = 2\n[ALIASES]\na = 3\nc = 4\n",
            { { "a", "3" }, { "c", "4" } } },
        { "headers that do not count", "[ aliases ]\na = 1\n[aliases] # x\nb = 2\n[[aliases]]\nc = 3\n", {} },
        { "every line break",
            "[aliases]\r\na = 1\rb = 2\vc = 3\fd = 4\xC2\x85"
            "e = 5\xE2\x80\xA8"
            "f = 6\xE2\x80\xA9g = 7",
            { { "a", "1" }, { "b", "2" }, { "c", "3" }, { "d", "4" }, { "e", "5" }, { "f", "6" },
                { "g", "7" } } },
        { "blanks and tabs trimmed", "  [aliases]  \n\t wk\t=\t Work \t\n", { { "wk", "Work" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KorvidConfig::parseTOML(c.text), c.expected);
    }
}

TEST(KorvidConfig, LaterFilesWinAndUnreadableOnesCountAsEmpty)
{
    const TestSupport::TemporaryFolder home("korvid-config");
    const TestFileManager files(home.path(), home.path());
    const auto write = [](const std::filesystem::path& path, std::string_view text) {
        Platform::LocalFileManager().writeAtomically(
            path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    };
    write(home.path() / "env.toml", "[aliases]\nshared = env\nenv = only-env\n");
    write(home.path() / ".korvid" / "korvid.toml", "[aliases]\nshared = home\nhome = only-home\n");
    write(home.path() / "root" / "korvid.toml", "[aliases]\nshared = root\n");
    // The byte 0xFF cannot occur in UTF-8, so this file exists but does not hold valid text.
    write(home.path() / "bad.toml", "[aliases]\nbad = \xFF\n");
    {
        // The blank before the name and the line break after it must not keep env.toml from being
        // found.
        const ScopedEnvironment config("KORVID_CONFIG", " env.toml\n");
        EXPECT_EQ(KorvidConfig::resolveAliases(home.path() / "root", files).aliases,
            (std::map<std::string, std::string> {
                { "env", "only-env" }, { "home", "only-home" }, { "shared", "root" } }));
        // Without a root folder its korvid.toml drops out, and shared falls back to the home file,
        // not to env.toml.
        EXPECT_EQ(KorvidConfig::resolveAliases(std::nullopt, files).aliases.at("shared"), "home");
    }
    // No value here yields a table, so the result must be that of the home file alone, with
    // nothing thrown.
    for (const char* value : { "~", "bad.toml", "missing.toml", "  " }) {
        SCOPED_TRACE(value);
        const ScopedEnvironment config("KORVID_CONFIG", value);
        EXPECT_EQ(KorvidConfig::resolveAliases(std::nullopt, files).aliases,
            (std::map<std::string, std::string> { { "home", "only-home" }, { "shared", "home" } }));
    }
    // The path given is a folder, and the answer is still a default config.
    EXPECT_EQ(KorvidConfig::load(home.path(), files), KorvidConfig {});
}
