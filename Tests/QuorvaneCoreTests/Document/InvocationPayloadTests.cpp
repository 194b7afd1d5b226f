/*
 * Pins down the JSON form of a payload in both directions, and the test for whether a payload
 * brings a document with it. Decoding goes through one helper that hands raw bytes to the decoder,
 * so malformed text and bad UTF-8 reach it unchanged. Accepted input is compared with payloads
 * built field by field, and rejected input by its whole error message. Encoding is compared as
 * exact text, then decoded again to show what survives the round trip.
 */
#include "Quorvane/Core/Document/InvocationPayload.h"

#include "QtPrinting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string_view>

using namespace Quorvane;
using namespace Qt::StringLiterals;
using testing::StrEq;
using testing::ThrowsMessage;

namespace {

// Views the bytes of `json` without copying them, and takes the length from the view, so no
// terminator is needed. Exceptions from the decoder pass straight through, which the rejection
// cases rely on.
InvocationPayload decoded(std::string_view json)
{
    return InvocationPayload::decodeJSON(
        std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

} // namespace

TEST(InvocationPayload, DecodesTheRequiredKeysAlone)
{
    const InvocationPayload payload
        = decoded(R"({"sourceText":"a\u00e9","mode":"Markdown","outputBehavior":"pasteBack"})");
    InvocationPayload expected;
    expected.sourceText = u"a\u00E9"_s;
    expected.mode = u"Markdown"_s;
    expected.outputBehavior = OutputBehavior::pasteBack;
    EXPECT_EQ(payload, expected);
    // The JSON names no source, so this is the value a decoded payload starts with.
    EXPECT_EQ(payload.invocationSource, InvocationSource::defaultLaunch);
}

TEST(InvocationPayload, DecodesOptionalKeysNullsAndUnknownKeys)
{
    // A null optional key reads as absent, and an unknown key is passed over whatever its value.
    // Numbers may be negative, fractional or in exponent form: `1e2` arrives as 100.
    const InvocationPayload payload = decoded(R"({
        "sourceText": "", "mode": "json", "outputBehavior": "viewOnly",
        "preferredTransform": "json.beautify", "originatingAppBundleId": "com.example.App",
        "originatingWindowTitle": null, "originFrame": {"x": -10, "y": 20.5, "width": 800, "height": 1e2},
        "initialFragment": "page-16", "futureKey": [1, 2]
    })");
    EXPECT_EQ(payload.outputBehavior, OutputBehavior::viewOnly);
    EXPECT_EQ(payload.preferredTransform, u"json.beautify"_s);
    EXPECT_EQ(payload.originatingAppBundleId, u"com.example.App"_s);
    EXPECT_EQ(payload.originatingWindowTitle, std::nullopt);
    EXPECT_EQ(payload.originFrame, (OriginFrame { -10, 20.5, 800, 100 }));
    EXPECT_EQ(payload.initialFragment, u"page-16"_s);

    const InvocationPayload noFrame
        = decoded(R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly","originFrame":null})");
    EXPECT_EQ(noFrame.originFrame, std::nullopt);
}

TEST(InvocationPayload, RejectsInvalidPayloads)
{
    struct Case {
        std::string_view json;
        const char* message;
    };
    // Null is refused for a required key, though an optional one accepts it. Errors inside the
    // frame name the dotted path, as in `originFrame.height`. Columns count from 1: the stray `x`
    // after the closing brace is the 61st character, and the `\xff` byte the 16th.
    const Case cases[] = {
        { R"({"sourceText":"","outputBehavior":"copyOnly"})", "missing key \"mode\"" },
        { R"({"mode":"auto","outputBehavior":"copyOnly"})", "missing key \"sourceText\"" },
        { R"({"sourceText":"","mode":"auto"})", "missing key \"outputBehavior\"" },
        { R"({"sourceText":"","mode":"auto","outputBehavior":"CopyOnly"})",
            "\"outputBehavior\" must be \"copyOnly\", \"pasteBack\" or \"viewOnly\", not \"CopyOnly\"" },
        { R"({"sourceText":"","mode":null,"outputBehavior":"copyOnly"})", "\"mode\" must be a string" },
        { R"({"sourceText":42,"mode":"auto","outputBehavior":"copyOnly"})",
            "\"sourceText\" must be a string" },
        { R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly","preferredTransform":1})",
            "\"preferredTransform\" must be a string" },
        { R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly","originFrame":{"x":1,"y":2,"width":3}})",
            "missing key \"originFrame.height\"" },
        { R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly","originFrame":{"x":"1","y":2,"width":3,"height":4}})",
            "\"originFrame.x\" must be a number" },
        { R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly","originFrame":{"x":1e999,"y":2,"width":3,"height":4}})",
            "number overflow parsing '1e999'" },
        { R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly","originFrame":[1,2,3,4]})",
            "\"originFrame\" must be an object" },
        { R"(["sourceText"])", "the payload is not a JSON object" },
        { R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly"} x)",
            "parse error at line 1, column 61: syntax error while parsing value - invalid literal; last "
            "read: "
            "'\"copyOnly\"} x'; expected end of input" },
        { "{\"sourceText\":\"\xff\",\"mode\":\"auto\",\"outputBehavior\":\"copyOnly\"}",
            "parse error at line 1, column 16: syntax error while parsing value - invalid string: ill-formed "
            "UTF-8 byte; "
            "last read: '\"\xff'" },
        { "",
            "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
            "expected '[', "
            "'{', or a literal" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Syntax errors from the JSON parser must arrive as the same exception type as missing or
        // mistyped keys.
        EXPECT_THAT([&] { decoded(c.json); }, ThrowsMessage<PayloadDecodingError>(StrEq(c.message)));
    }
}

TEST(InvocationPayload, EncodesTheEnvelopeInItsOrder)
{
    // The fields are set in another order than the JSON lists them, so the order of the output has
    // to come from the encoder.
    InvocationPayload payload;
    payload.sourceText = u"a/\"b\"\n\u00E9"_s;
    payload.mode = u"json"_s;
    payload.outputBehavior = OutputBehavior::pasteBack;
    payload.initialFragment = u"x"_s;
    payload.originFrame = OriginFrame { 1.5, -2, 300, 200 };
    payload.originatingAppBundleId = u"com.example.App"_s;
    payload.preferredTransform = u"json.minify"_s;
    // Neither this URL nor the ephemeral flag may show up in the JSON.
    payload.sourceFileURL = QUrl::fromLocalFile(u"/tmp/not-in-the-envelope"_s);
    payload.ephemeralSession = true;
    const std::string json = payload.encodeJSON();
    // The slash is escaped as `\/`, while é is written as itself. The window title, never set, is
    // left out rather than written as null.
    EXPECT_EQ(json,
        "{\"sourceText\":\"a\\/\\\"b\\\"\\n\u00E9\",\"mode\":\"json\",\"preferredTransform\":\"json.minify\","
        "\"outputBehavior\":\"pasteBack\",\"originatingAppBundleId\":\"com.example.App\","
        "\"originFrame\":{\"x\":1.5,\"y\":-2,\"width\":300,\"height\":200},\"initialFragment\":\"x\"}");

    // The two fields that are not encoded go back to their defaults, or the round trip could not
    // compare equal.
    InvocationPayload envelope = payload;
    envelope.sourceFileURL.reset();
    envelope.ephemeralSession = false;
    EXPECT_EQ(decoded(json), envelope);
    // The three required keys are written even when they hold defaults, so the output of an empty
    // payload has every key the decoder demands.
    EXPECT_EQ(
        InvocationPayload {}.encodeJSON(), R"({"sourceText":"","mode":"auto","outputBehavior":"copyOnly"})");
}

TEST(InvocationPayload, CarriesInitialDocument)
{
    EXPECT_FALSE(InvocationPayload {}.carriesInitialDocument());
    InvocationPayload text;
    // A single space counts as text: blank content is not trimmed away.
    text.sourceText = u" "_s;
    EXPECT_TRUE(text.carriesInitialDocument());
    InvocationPayload bytes;
    // Bytes that are present but empty still count, so presence decides and not size.
    bytes.sourceBytes = std::vector<std::uint8_t> {};
    EXPECT_TRUE(bytes.carriesInitialDocument());
    InvocationPayload deferred;
    // The flag is enough by itself, with no URL set.
    deferred.deferSourceFileLoad = true;
    EXPECT_TRUE(deferred.carriesInitialDocument());
    InvocationPayload file;
    file.sourceFileURL = QUrl::fromLocalFile(u"/tmp/x"_s);
    EXPECT_TRUE(file.carriesInitialDocument());
}
