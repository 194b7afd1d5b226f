/*
 * Feeds small JSON texts to the Tessaline config reader and checks what it keeps, drops and
 * reports. The decoding tests call decodeTessalineConfig directly, while the override test mostly
 * writes a text to a temporary file and goes through checkZephOverride, which reads, decodes,
 * picks a rule by direction and then applies the app's own settings. Traces are compared as exact
 * text, so a reworded or reordered debug line fails even when the result is right.
 */
#include "ZephCore/WindowSnapping/TessalineConfig.h"

#include "Platform/FileSystem.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>

using namespace ZephCore;

namespace {

// The frame is an origin pair and a size pair, so this decodes to 10, 20, 300, 400. It has no
// screenSpecific key, and its users rely on the default of true.
const std::string location = R"({"frame":[[10,20],[300,400]],"screenIndex":1})";

struct Outcome {
    std::optional<TessalineOverride> result;
    std::string trace;
};

// Runs one lookup against a real file. The first trace line names the temporary path, so it is
// checked here and cut off, and callers compare the rest with fixed text.
Outcome check(const std::string& fileText, std::string_view direction, std::optional<std::string> bundleID)
{
    const TestSupport::TemporaryFolder folder("zeph-tessaline");
    const std::filesystem::path file = folder.path() / "tessaline-config.json";
    Platform::writeFileAtomically(file, fileText);
    std::ostringstream trace;
    // Braced initialisers run from left to right, so the trace is read after the lookup has filled
    // it. Swapping the two members would capture an empty string.
    Outcome outcome { checkZephOverride(direction, bundleID, file, trace), trace.str() };
    const std::string prefix = "DEBUG: Looking for Tessaline config at: " + file.string() + "\n";
    EXPECT_EQ(outcome.trace.substr(0, prefix.size()), prefix);
    outcome.trace.erase(0, prefix.size());
    return outcome;
}

} // namespace

TEST(TessalineConfig, MalformedPartsAreDroppedWithoutFailingTheFile)
{
    const TessalineRule rule { "r1", "right", std::nullopt };
    const TessalineSavedLocation saved { { 10, 20, 300, 400 }, 1, true };
    struct Case {
        std::string json;
        TessalineConfig expected;
    };
    // An empty optional does not equal a config, so the cases that expect {} still prove that the
    // file decoded. In the last case the frame has one pair instead of two, which fails the
    // location, then app b, and leaves appConfigs empty. A screenIndex of 1.0 reads as 1.
    const Case cases[] = {
        { R"({"globalRules":[{"id":"r1","overrideZeph":"right"}],"appConfigs":[{"bundleID":"b","savedLocations":[)"
                + location + R"(],"displayName":[1]}]})",
            { { rule }, { { "b", { saved }, {} } } } },
        // One rule without an id empties the rule list only.
        { R"({"globalRules":[{"id":"r1","overrideZeph":"right"},{"overrideZeph":"left"}],)"
          R"("appConfigs":[{"bundleID":"b","savedLocations":[]}]})",
            { {}, { { "b", {}, {} } } } },
        // An app config without saved locations empties the app list only.
        { R"({"globalRules":[{"id":"r1","overrideZeph":"right"}],"appConfigs":[{"bundleID":"b"}]})",
            { { rule }, {} } },
        // A wrongly typed direction or filter object is taken as absent.
        { R"({"globalRules":[{"id":"r1","overrideZeph":7,"stateFilters":{"fullWidthOnPrimary":"no"}}]})",
            { { { "r1", std::nullopt, std::nullopt } }, {} } },
        { R"({"globalRules":[{"id":"r1","stateFilters":{"fullWidthOnPrimary":false,"alignLeftOnSecondary":null}}]})",
            { { { "r1", std::nullopt, TessalineStateFilters { .fullWidthOnPrimary = false } } }, {} } },
        { R"({"globalRules":{"id":"r1"},"appConfigs":7})", {} },
        // A saved location reads as screen-specific unless it says otherwise; a bad frame fails it.
        { R"({"appConfigs":[{"bundleID":"b","savedLocations":[{"frame":[[1,2],[3,4]],"screenIndex":0,)"
          R"("screenSpecific":false},{"frame":[[5,6],[7,8]],"screenIndex":1.0,"screenSpecific":"x"}]}]})",
            { {}, { { "b", { { { 1, 2, 3, 4 }, 0, false }, { { 5, 6, 7, 8 }, 1, true } }, {} } } } },
        { R"({"appConfigs":[{"bundleID":"b","savedLocations":[{"frame":[[1,2]],"screenIndex":0}]}]})", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(decodeTessalineConfig(c.json), c.expected);
    }
    // The root must be a JSON object: an array or a string is refused just like an empty or
    // cut-off text.
    for (const char* json : { "", "[]", "{", "\"text\"" }) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(decodeTessalineConfig(json));
    }
}

// ruleOverrides is a flat array in which ids and objects alternate. A bad pair is skipped as a
// pair, which keeps the later ones aligned, so r4 is still read after three drops. The closing
// "odd" has no partner and is ignored.
TEST(TessalineConfig, RuleOverridesAreReadPairByPair)
{
    const std::string json
        = R"({"appConfigs":[{"bundleID":"b","savedLocations":[],"ruleOverrides":[)"
          R"("r1",{"enabled":false},)" // taken
          R"("r2",{"enabled":1},)" // enabled is not a boolean
          R"(3,{"enabled":true},)" // the id is not a string
          R"("r3",{},)" // an empty object
          R"("r4",{"enabled":true,"stateFilters":{"fullWidthOnPrimary":"no","alignLeftOnPrimary":false}},)"
          R"("r1",{"enabled":true},)" // replaces the first r1
          R"("odd"]}]})";
    const std::optional<TessalineConfig> config = decodeTessalineConfig(json);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->appConfigs.size(), 1u);
    const std::map<std::string, TessalineRuleOverride> expected = {
        { "r1", { true, std::nullopt } },
        { "r4", { true, TessalineStateFilters { .alignLeftOnPrimary = false } } },
    };
    EXPECT_EQ(config->appConfigs[0].ruleOverrides, expected);

    // The same data written as an object yields no overrides, but the app config around it stays.
    const std::optional<TessalineConfig> asObject = decodeTessalineConfig(
        R"({"appConfigs":[{"bundleID":"b","savedLocations":[],"ruleOverrides":{"r1":{"enabled":false}}}]})");
    ASSERT_TRUE(asObject);
    EXPECT_TRUE(asObject->appConfigs[0].ruleOverrides.empty());
}

TEST(TessalineConfig, OverrideTracesEachDecision)
{
    // Directions match by exact case, so "Right" does not answer to "right". Both snap and later
    // do, and the first in file order wins.
    const std::string rules
        = R"({"globalRules":[{"id":"side","overrideZeph":"Right"},)"
          R"({"id":"snap","overrideZeph":"right","stateFilters":{"fullWidthOnPrimary":false}},)"
          R"({"id":"later","overrideZeph":"right"}],"appConfigs":[)";
    const std::string app = R"({"bundleID":"Editor","savedLocations":[)" + location + "," + location + ","
        + location + "," + location
        + R"(],"ruleOverrides":["snap",{"enabled":true,"stateFilters":{"alignLeftOnPrimary":false}}]})";
    const std::string off
        = R"({"bundleID":"Mail","savedLocations":[],"ruleOverrides":["snap",{"enabled":false}]})";
    const std::string file = rules + app + "," + off + "]}";
    const std::string header = "DEBUG: Loaded " + std::to_string(file.size())
        + " bytes from config file\nDEBUG: Successfully decoded config with 3 rules\n";
    const std::string found = "DEBUG: Found override rule 'snap' for direction 'right'\n";

    const Outcome forEditor = check(file, "right", "Editor");
    ASSERT_TRUE(forEditor.result);
    EXPECT_EQ(forEditor.result->savedLocations.size(), 4u);
    EXPECT_EQ(forEditor.result->savedLocations[0],
        (TessalineOverride::SavedLocation { { 10, 20, 300, 400 }, true }));
    // The filters are merged: fullWidthOnPrimary comes from the rule, alignLeftOnPrimary from the
    // app's override.
    EXPECT_EQ(forEditor.result->stateFilters,
        (StateFilters { .fullWidthOnPrimary = false, .alignLeftOnPrimary = false }));
    EXPECT_EQ(
        forEditor.trace, header + found + "DEBUG: Using override for app Editor with 4 saved locations\n");

    // A disabled override ends the lookup for this app. It does not move on to the rule named
    // later, although that matches too.
    const Outcome forMail = check(file, "right", "Mail");
    EXPECT_FALSE(forMail.result);
    EXPECT_EQ(forMail.trace, header + found + "DEBUG: Override rule is disabled for app Mail\n");

    // Without a bundle ID no app config applies, so the rule stands with its own filter and no
    // saved locations.
    const Outcome forNobody = check(file, "right", std::nullopt);
    ASSERT_TRUE(forNobody.result);
    EXPECT_EQ(*forNobody.result, (TessalineOverride { {}, StateFilters { .fullWidthOnPrimary = false } }));
    EXPECT_EQ(forNobody.trace, header + found + "DEBUG: Using override with no app-specific customization\n");

    const Outcome left = check(file, "left", "Editor");
    EXPECT_FALSE(left.result);
    EXPECT_EQ(left.trace, header + "DEBUG: No override rule found for direction 'left'\n");

    const Outcome broken = check("[1]", "right", "Editor");
    EXPECT_FALSE(broken.result);
    EXPECT_EQ(broken.trace,
        "DEBUG: Loaded 3 bytes from config file\nDEBUG: Could not decode Tessaline config JSON\n");

    // check() writes its file before looking, so the cases with an unreadable file call
    // checkZephOverride themselves.
    std::ostringstream trace;
    EXPECT_FALSE(checkZephOverride("right", "Editor", "/nonexistent/tessaline-config.json", trace));
    EXPECT_EQ(trace.str(),
        "DEBUG: Looking for Tessaline config at: /nonexistent/tessaline-config.json\n"
        "DEBUG: Could not load Tessaline config file (file not found or unreadable)\n");

    // A FIFO or a device under the name is unreadable too, at once.
    const TestSupport::TemporaryFolder folder("zeph-tessaline");
    // A blocking open of a FIFO without a writer waits for one, and /dev/zero has no end to read
    // to. A reader that treated them as ordinary files would hang this test instead of failing it.
    const std::filesystem::path fifo = folder.path() / "fifo.json";
    const std::filesystem::path zero = folder.path() / "zero.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::filesystem::path& odd : { fifo, zero }) {
        std::ostringstream oddTrace;
        EXPECT_FALSE(checkZephOverride("right", "Editor", odd, oddTrace));
        EXPECT_EQ(oddTrace.str(),
            "DEBUG: Looking for Tessaline config at: " + odd.string()
                + "\nDEBUG: Could not load Tessaline config file (file not found or unreadable)\n");
    }
}
