/*
 * Checks how a format spec is chosen, either by testing the input's leading or trailing bytes or
 * by a name or path given by the user. Short JSON texts are decoded into a candidate list, which
 * detect tries in order and resolve searches by name. Single signature tests are checked first on
 * their own, because detect builds on them.
 */
#include "KorvidKit/SpecLoader.h"

#include "KorvidKit/ParseError.h"
#include "Platform/FileSystem.h"
#include "SpecTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace KorvidKit;
using namespace KorvidKit::Testing;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// detect and envelope are inserted as raw JSON, so callers pass an object, a list or "null", not
// plain text.
std::string specText(std::string_view format, std::string_view detect, std::string_view envelope = "null")
{
    return R"({ "format": ")" + std::string(format) + R"(", "detect": )" + std::string(detect)
        + R"(, "envelope": )" + std::string(envelope) + R"(, "root": {}, "segments": {} })";
}

// Small stand-ins for the built-in specs, in their trial order.
std::vector<SpecLoader::LoadedSpec> candidates()
{
    // "ts" and "ts2" share a signature, so only their order decides between them.
    const std::string texts[] = {
        specText("id3v2", R"({ "at": 0, "equals": "ID3" })"),
        specText("nodetect", "null"),
        specText("mp4", R"({ "at": 4, "equals": "ftyp" })"),
        "{ not json",
        specText("scte35", R"({ "at": 0, "equals": "0xFC" })", R"([ { "type": "base64" } ])"),
        specText("ts", R"({ "at": 0, "equals": "0x47" })"),
        specText("ts2", R"({ "at": 0, "equals": "0x47" })"),
    };
    // The views borrow from texts, which is destroyed on return, so the loaded specs must hold
    // their own copies.
    const std::vector<std::string_view> views(std::begin(texts), std::end(texts));
    return SpecLoader::decodeAll(views);
}

} // namespace

// An anyOf list replaces equals altogether, so an empty list matches nothing even where equals
// would. Offsets at the limits of int64 must be refused without overflowing.
TEST(SpecLoader, SignatureTestsMatchAsSpecified)
{
    struct Case {
        const char* name;
        Detect test;
        Bytes input;
        bool expected;
    };
    // The mask is applied to the input only: 0x8A with mask 0xF0 gives 0x80, which equals an
    // expected 0x80 but never 0x8A. Counting from the end, 4 in five bytes starts at index 1, and
    // 6 lies outside. Odd hex "0xABC" reads as AB 0C. An empty token matches at any offset up to
    // the input's length, so 1 works for one byte and 2 does not.
    const Case cases[] = {
        { "at 0", { .at = 0, .equals = "ID3" }, bytesOf("ID3\x04"), true },
        { "no equals", { .at = 0 }, bytesOf("ID3"), false },
        { "too short after at", { .at = 2, .equals = "abc" }, bytesOf("xxab"), false },
        { "negative at", { .at = -1, .equals = "a" }, bytesOf("a"), false },
        { "huge at", { .at = INT64_MAX, .equals = "a" }, bytesOf("a"), false },
        { "from end", { .fromEnd = 4, .equals = "0x00000000" }, { 0x01, 0x00, 0x00, 0x00, 0x00 }, true },
        { "from end too far", { .fromEnd = 6, .equals = "0x01" }, { 0x01, 0x00, 0x00, 0x00, 0x00 }, false },
        { "most negative from end", { .fromEnd = INT64_MIN, .equals = "0x" }, { 0x01 }, false },
        { "at wins over fromEnd", { .at = 0, .fromEnd = 1, .equals = "0x01" }, { 0x01, 0x02 }, true },
        { "mask", { .at = 0, .equals = "0x80", .mask = "0xF0" }, { 0x8A }, true },
        { "masked expected never matches", { .at = 0, .equals = "0x8A", .mask = "0xF0" }, { 0x8A }, false },
        { "mask of another length is ignored", { .at = 0, .equals = "0x80", .mask = "0xF0F0" }, { 0x8A },
            false },
        { "odd hex", { .equals = "0xABC" }, { 0xAB, 0x0C, 0xFF }, true },
        { "empty token", { .at = 1, .equals = "0x" }, { 0x00 }, true },
        { "empty token beyond the input", { .at = 2, .equals = "0x" }, { 0x00 }, false },
        { "empty input", { .equals = "ID3" }, {}, false },
        { "any of",
            { .equals = "ID3",
                .anyOf = std::vector<Detect> { { .equals = "x" }, { .at = 1, .equals = "y" } } },
            bytesOf("zy"), true },
        { "any of ignores equals", { .equals = "z", .anyOf = std::vector<Detect> { { .equals = "x" } } },
            bytesOf("z"), false },
        { "empty any of", { .equals = "z", .anyOf = std::vector<Detect> {} }, bytesOf("z"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpecLoader::matches(c.test, c.input), c.expected);
    }
}

TEST(SpecLoader, DetectTriesCandidatesInOrderAfterTheirEnvelopes)
{
    const std::vector<SpecLoader::LoadedSpec> specs = candidates();
    ASSERT_EQ(specs.size(), 6u); // the text that is not JSON is left out
    struct Case {
        const char* name;
        Bytes input;
        std::optional<std::string> expected;
    };
    // "/DAR" is base64 for FC 30 11, so the signature 0xFC fits only after decoding. The single
    // raw byte 0xFC is not base64 and is tested as it stands.
    const Case cases[] = {
        { "id3", bytesOf("ID3anything"), "id3v2" },
        { "mp4", { 0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p' }, "mp4" },
        { "base64 scte35", bytesOf("/DAR\n"), "scte35" },
        { "first of two", { 0x47 }, "ts" },
        { "undecodable envelope keeps the input", { 0xFC }, "scte35" },
        { "nothing matches", { 0x46 }, std::nullopt },
        { "empty", {}, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<FormatSpec> found = SpecLoader::detect(c.input, specs);
        // Only the format name is compared, with no match kept as nullopt.
        EXPECT_EQ(found ? std::optional(found->format) : std::nullopt, c.expected);
    }
    EXPECT_EQ(SpecLoader::detect(bytesOf("ID3"), std::span<const SpecLoader::LoadedSpec> {}), std::nullopt);
}

TEST(SpecLoader, ResolveLoadsFilesBeforeBuiltinNames)
{
    const std::vector<SpecLoader::LoadedSpec> builtins = candidates();
    EXPECT_EQ(SpecLoader::resolve("mp4", builtins).format, "mp4");
    EXPECT_THAT([&] { SpecLoader::resolve("MP4", builtins); },
        ThrowsMessage<ParseError>(
            StrEq("parse error at byte 0: no bundled spec named 'MP4' and no such file")));
    // A path that does not exist gives a file error, not the unknown-name error above.
    EXPECT_THROW(SpecLoader::resolve("/nonexistent/mp4.json", builtins), Platform::FileError);

    const std::filesystem::path folder = freshFolder();
    Platform::writeFileAtomically(folder / "mine", specText("mine", "null"));
    // The format inside differs from the file name, so the result shows whether the file or the
    // built-in spec was loaded.
    Platform::writeFileAtomically(folder / "mp4", specText("not-the-builtin", "null"));
    Platform::writeFileAtomically(folder / "broken.json", std::string_view(R"({ "format": "x" })"));
    std::filesystem::create_directory(folder / "dir");

    EXPECT_EQ(SpecLoader::resolve((folder / "mine").string(), builtins).format, "mine");
    EXPECT_EQ(SpecLoader::resolve((folder / "mp4").string(), builtins).format, "not-the-builtin");
    EXPECT_THROW(SpecLoader::resolve((folder / "dir").string(), builtins), Platform::FileError);
    // A file named directly reports what is wrong with it, whereas decodeAll quietly leaves out a
    // text it cannot decode.
    EXPECT_THAT([&] { SpecLoader::resolve((folder / "broken.json").string(), builtins); },
        ThrowsMessage<ParseError>(StrEq("parse error at byte 0: invalid format spec: missing key 'root'")));
    std::filesystem::remove_all(folder);
}
