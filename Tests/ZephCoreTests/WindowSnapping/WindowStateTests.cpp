/*
 * Checks how a window's state becomes JSON text, is read back and is kept in the store. Saving
 * puts the encoded text under a key built from the app name; loading uses the same key and yields
 * nothing when the entry is absent, has the wrong type or sits in a broken store file. The
 * decoding tests work mainly from one good record that they extend or spoil.
 */
#include "ZephCore/WindowSnapping/WindowState.h"

#include "DesktopHarness.h"
#include "Platform/FileSystem.h"
#include "ZephCore/Environment/Store.h"

#include <gtest/gtest.h>

using namespace ZephCore;

namespace {

using Frame = WindowState::WindowFrame;

const std::string frameJson = R"({"x":1,"y":2,"width":300,"height":200,"screenIndex":0})";

// Changes the first match only. If from does not occur, find gives npos and replace throws
// std::out_of_range, so a stale pattern cannot pass unnoticed.
std::string replaced(std::string text, std::string_view from, std::string_view to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// extra lands just before the closing brace, so it must be empty or begin with a comma.
std::string record(const std::string& extra)
{
    return R"({"appName":"Mail","initialFrame":)" + frameJson + R"(,"currentFrame":)" + frameJson
        + R"(,"horizontalState":2,"verticalState":1)" + extra + "}";
}

} // namespace

TEST(WindowState, KeyReplacesOnlySpaces)
{
    EXPECT_EQ(windowStateKey("Image Tool Pro"), "window_Image_Tool_Pro");
    // Keys are not unique: names that differ only in space against underscore share one entry.
    EXPECT_EQ(windowStateKey("My Mail App"), windowStateKey("My_Mail_App"));
    EXPECT_EQ(windowStateKey("a\tb/c"), "window_a\tb/c");
    EXPECT_EQ(windowStateKey(""), "window_");
}

TEST(WindowState, EncodesSixKeysInOrderAndReadsThemBack)
{
    WindowState state;
    state.appName = "Sketch/Pad";
    state.initialFrame = { 420, 262.5, 600, 400, 0 };
    state.currentFrame = { -1400, 30, 1066.6666666666667, 646.8571428571429, 1 };
    state.horizontalState = 5;
    state.verticalState = -1;
    state.savedLocations = { { { 10, 20, 30, 40, 1 }, false } };
    // Steps are not stored, so the expected text has no key for them and the decoded list is
    // empty.
    state.steps = { { WindowState::WindowStep::StepType::original, std::nullopt, 0, 1, true } };

    const std::string json = encodeWindowState(state);
    EXPECT_EQ(json,
        R"({"appName":"Sketch\/Pad","initialFrame":{"x":420,"y":262.5,"width":600,"height":400,)"
        R"("screenIndex":0},"currentFrame":{"x":-1400,"y":30,"width":1066.6666666666667,)"
        R"("height":646.8571428571429,"screenIndex":1},"horizontalState":5,"verticalState":-1,)"
        R"("savedLocations":[{"frame":{"x":10,"y":20,"width":30,"height":40,"screenIndex":1},)"
        R"("screenSpecific":false}]})");
    WindowState expected = state;
    expected.steps.clear();
    EXPECT_EQ(decodeWindowState(json), expected);
}

TEST(WindowState, DecodingFallsBackToTheLegacyHomeFrame)
{
    const std::string home = R"(,"homeFrame":{"x":5,"y":6,"width":7,"height":8,"screenIndex":1})";
    struct Case {
        std::string json;
        std::vector<WindowState::SavedLocation> saved;
    };
    // A valid savedLocations list wins even when it is empty. In the second case the entry lacks
    // screenSpecific, which spoils the list, so homeFrame takes over as a single screen-specific
    // location. With neither usable the record still decodes, without saved locations.
    const Case cases[] = {
        { record(home), { { { 5, 6, 7, 8, 1 }, true } } },
        { record(home + R"(,"savedLocations":[{"frame":)" + frameJson + "}]"),
            { { { 5, 6, 7, 8, 1 }, true } } },
        { record(home + R"(,"savedLocations":[])"), {} },
        { record(R"(,"savedLocations":"none")"), {} },
        { record(R"(,"homeFrame":{"x":5})"), {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const std::optional<WindowState> state = decodeWindowState(c.json);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->savedLocations, c.saved);
        EXPECT_EQ(state->initialFrame, (Frame { 1, 2, 300, 200, 0 }));
        EXPECT_EQ(state->horizontalState, 2);
    }
}

TEST(WindowState, RecordsWithAMissingOrMistypedKeyDoNotDecode)
{
    // The screenIndex pattern occurs in both frames and only the first is changed, so one bad
    // frame is enough to refuse the record.
    const std::string cases[] = {
        replaced(record(""), R"(,"verticalState":1)", ""),
        replaced(record(""), R"("verticalState":1)", R"("verticalState":1.5)"),
        replaced(record(""), R"("Mail")", "7"),
        replaced(record(""), R"("screenIndex":0)", R"("screenIndex":true)"),
        "[]",
        "{",
    };
    for (const std::string& json : cases) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(decodeWindowState(json));
    }
    // A whole number written with a fraction is still an integer.
    EXPECT_EQ(decodeWindowState(replaced(record(""), R"("verticalState":1)", R"("verticalState":1.0)"))
                  ->verticalState,
        1);
}

TEST(WindowState, StoreKeepsOtherEntriesAndRefusesWrongEntries)
{
    const DesktopHarness harness;
    const std::filesystem::path file = harness.zephFolder() / "state.json";
    EXPECT_FALSE(loadWindowState("Image Tool Pro"));

    // window_Number holds a number where loading needs text, and browser has to outlive the save
    // below.
    Platform::writeFileAtomically(file, std::string(R"({"values":{"browser":"Safari","window_Number":7}})"));
    WindowState state;
    state.appName = "Image Tool Pro";
    state.initialFrame = { 1, 2, 3, 4, 0 };
    saveWindowState(state);
    // Both spellings give window_Image_Tool_Pro, so a state saved under one is found under the
    // other.
    EXPECT_EQ(loadWindowState("Image_Tool_Pro"), state);
    EXPECT_FALSE(loadWindowState("Number"));

    const Store store = readStore(file);
    EXPECT_EQ(store.values.size(), 3u);
    EXPECT_EQ(store.values.at("browser"), Store::Value(std::string("Safari")));
    EXPECT_EQ(store.values.at("window_Image_Tool_Pro"), Store::Value(encodeWindowState(state)));

    // A store that does not parse reads as having no state, and nothing is thrown at the caller.
    Platform::writeFileAtomically(file, std::string("{not json"));
    EXPECT_FALSE(loadWindowState("Image Tool Pro"));
}
