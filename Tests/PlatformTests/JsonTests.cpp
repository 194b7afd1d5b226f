/*
 * Pins down what readJson accepts, the exact error texts it gives, and the layout JsonWriter
 * produces. isJson is checked against the same inputs in places, so both must agree on syntax and
 * on the nesting limit.
 */
#include "Platform/JsonReader.h"
#include "Platform/JsonWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Platform;

TEST(JsonReader, AcceptsScalarsAndRefusesLaxInput)
{
    EXPECT_EQ(readJson("42"), 42);
    EXPECT_EQ(readJson(" \"x\" "), "x");
    EXPECT_TRUE(isJson(R"({"a": [1, {"b": null}]})"));
    // The last input is well-formed, but 1e999 is beyond the range of a double and is refused as
    // well.
    for (const char* bad : { "", "{a:1}", "[1,]", "// c\n1", "[1] x", "'a'", "[1e999]" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(readJson(bad), JsonReadError);
        EXPECT_FALSE(isJson(bad));
    }
    // A syntax error met before the nesting gets too deep is the one reported.
    EXPECT_THAT([] { readJson("[x" + std::string(600, '[')); },
        testing::ThrowsMessage<JsonReadError>(testing::HasSubstr("syntax error")));
}

TEST(JsonReader, ErrorsQuoteInputCutShort)
{
    const std::string digits(10'000, '9');
    struct Case {
        std::string text;
        std::string message;
    };
    // In the first case the bracket, 10000 digits and the 'e' fill 10002 columns, so the error
    // falls on column 10003. Quoted input is cut to 60 characters plus an ellipsis: 60 nines
    // there, a 1 and 59 nines in the second.
    const Case cases[] = {
        { "[" + digits + "e]",
            "parse error at line 1, column 10003: syntax error while parsing value - invalid number; "
            "expected "
            "'+', '-', or digit after exponent; last read: '"
                + std::string(60, '9') + "\u2026'" },
        { "[1" + digits + "e9]", "number overflow parsing '1" + std::string(59, '9') + "\u2026'" },
        { "[tru]",
            "parse error at line 1, column 5: syntax error while parsing value - invalid literal; last read: "
            "'[tru]'" },
    };
    for (const Case& c : cases) {
        EXPECT_THAT(
            [&] { readJson(c.text); }, testing::ThrowsMessage<JsonReadError>(testing::StrEq(c.message)));
    }
}

TEST(JsonReader, RefusesNestingBeyondTheLimit)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW(readJson(deep), JsonReadError);
    // 512 levels are the most allowed; one more is refused.
    EXPECT_NO_THROW(readJson(std::string(512, '[') + std::string(512, ']')));
    EXPECT_THROW(readJson(std::string(513, '[') + std::string(513, ']')), JsonReadError);
    EXPECT_TRUE(isJson(std::string(512, '[') + std::string(512, ']')));
    EXPECT_FALSE(isJson(std::string(513, '[') + std::string(513, ']')));
}

TEST(JsonWriter, PrettyLayoutSortsKeysAndSpacesSeparators)
{
    const nlohmann::json value
        = readJson(R"({"b":[1,2.5,true,null],"a":{"x/y":"q\"\n\u0001"},"e":[],"f":{}})");
    // Slashes are escaped unless that is turned off, keys come out sorted although "b" was read
    // first, and empty containers stay on one line.
    EXPECT_EQ(JsonWriter::write(value, { .pretty = true }),
        "{\n"
        "  \"a\" : {\n"
        "    \"x\\/y\" : \"q\\\"\\n\\u0001\"\n"
        "  },\n"
        "  \"b\" : [\n"
        "    1,\n"
        "    2.5,\n"
        "    true,\n"
        "    null\n"
        "  ],\n"
        "  \"e\" : [],\n"
        "  \"f\" : {}\n"
        "}");
    EXPECT_EQ(JsonWriter::write(value, { .pretty = false, .escapeSlashes = false }),
        R"({"a":{"x/y":"q\"\n\u0001"},"b":[1,2.5,true,null],"e":[],"f":{}})");
}

TEST(JsonWriter, StreamingKeepsRawNumbersAndRefusesBadText)
{
    JsonWriter writer;
    writer.beginArray();
    // Thirty digits fit neither a 64-bit integer nor a double exactly, so the number has to pass
    // through as text.
    writer.rawNumber("123456789012345678901234567890");
    writer.number(1.0);
    writer.number(1e300);
    writer.endArray();
    EXPECT_EQ(writer.text(), "[123456789012345678901234567890,1,1e+300]");

    JsonWriter bad;
    // The byte 0xFF never occurs in valid UTF-8.
    EXPECT_THROW(bad.string("\xFF"), JsonWriteError);
}
