#include "ZephCore/Environment/Store.h"

#include "Platform/FileSystem.h"
#include "Platform/JsonWriter.h"
#include "TemporaryFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace ZephCore;
using namespace std::chrono_literals;

TEST(Store, DecodesKindsInOrder)
{
    const std::optional<Store> store = decodeStore(
        R"({"other": [1], "values": {"t": true, "one": 1, "half": 1.5, "s": "x", "date": "2026-06-12T08:30:00Z",
            "whole": 3.0, "exp": 3e2, "neg": -0.0, "huge": 12345678901234567890, "min": -9223372036854775808}})");
    ASSERT_TRUE(store);
    const std::map<std::string, Store::Value> expected = {
        {"t", true},
        {"one", std::int64_t{1}},
        {"half", 1.5},
        {"s", std::string("x")},
        {"date", std::string("2026-06-12T08:30:00Z")},
        {"whole", std::int64_t{3}},
        {"exp", std::int64_t{300}},
        {"neg", std::int64_t{0}},
        {"huge", 12345678901234567890.0},
        {"min", INT64_MIN},
    };
    EXPECT_EQ(store->values, expected);
}

TEST(Store, UndecodableTextsGiveNothing)
{
    const char* texts[] = {
        "",
        "not json",
        "[]",
        R"({"value": {}})",
        R"({"values": []})",
        R"({"values": {"a": 1, "b": null}})",
        R"({"values": {"a": [1]}})",
        R"({"values": {"a": {"b": 1}}})",
        R"({"values": {"a": 1e400}})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeStore(text), std::nullopt);
    }
    EXPECT_EQ(decodeStore(R"({"values": {}})"), Store{});
}

TEST(Store, EncodesSortedPrettyJsonWithWholeDoublesAsIntegers)
{
    Store store;
    store.values["b"] = 2.0;
    store.values["B"] = 1.25;
    store.values["a"] = std::int64_t{-7};
    store.values[""] = std::string("https://x/\"y\"");
    store.values["flag"] = false;
    store.values["when"] = std::chrono::sys_days(std::chrono::year{2026} / 6 / 12) + 8h + 30min + 5s;
    store.values["\xC3\xA9"] = std::string("\xE2\x80\xA8");
    const std::string text = encodeStore(store);
    EXPECT_EQ(text, "{\n"
                    "  \"values\" : {\n"
                    "    \"\" : \"https:\\/\\/x\\/\\\"y\\\"\",\n"
                    "    \"B\" : 1.25,\n"
                    "    \"a\" : -7,\n"
                    "    \"b\" : 2,\n"
                    "    \"flag\" : false,\n"
                    "    \"when\" : \"2026-06-12T08:30:05Z\",\n"
                    "    \"\xC3\xA9\" : \"\xE2\x80\xA8\"\n"
                    "  }\n"
                    "}");

    // Read back, the whole double is an int and the date is its text.
    const std::optional<Store> back = decodeStore(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values.at("b"), Store::Value(std::int64_t{2}));
    EXPECT_EQ(back->values.at("when"), Store::Value(std::string("2026-06-12T08:30:05Z")));
    EXPECT_EQ(back->values.at(""), store.values.at(""));

    EXPECT_EQ(encodeStore({}), "{\n  \"values\" : {}\n}");
}

TEST(Store, NonFiniteDoubleIsRefused)
{
    Store store;
    store.values["x"] = std::nan("");
    EXPECT_THROW(encodeStore(store), Platform::JsonWriteError);
}

TEST(Store, ReadingIsTolerantAndSavingKeepsAnUndecodableFile)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path& folder = temporary.path();
    const std::filesystem::path file = folder / "config.json";
    const std::filesystem::path backup = folder / "config.json.bak";
    EXPECT_EQ(readStore(file), Store{});

    Store store;
    store.values["a"] = std::int64_t{1};
    saveJSON(store, file);
    EXPECT_EQ(readStore(file), store);
    saveJSON(store, file);
    EXPECT_FALSE(std::filesystem::exists(backup)) << "a readable store needs no copy";

    const std::string damaged = R"({"values": {"kept": 1, "broken": null}})";
    Platform::writeFileAtomically(file, std::string_view(damaged));
    EXPECT_EQ(readStore(file), Store{});
    saveJSON(store, file);
    EXPECT_EQ(Platform::readFileText(backup), damaged);
    EXPECT_EQ(readStore(file), store);
}

TEST(Store, AppSupportDirIsCreatedUnderXdgDataHome)
{
    const TestSupport::TemporaryFolder temporary;
    const std::filesystem::path& folder = temporary.path();
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    EXPECT_EQ(getAppSupportDir("Zeph"), folder / "Zeph");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Zeph"));
    ::unsetenv("XDG_DATA_HOME");
}
