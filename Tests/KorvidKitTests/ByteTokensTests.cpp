/*
 * Turns written tokens into bytes and takes text encodings off a block of input. The two
 * hexadecimal readers differ in how they treat bad text: one drops what it cannot read, the other
 * refuses the whole. Envelope steps run in list order, each on the result of the one before, and a
 * step that cannot decode passes its input on unchanged.
 */
#include "KorvidKit/ByteTokens.h"

#include <gtest/gtest.h>

using namespace KorvidKit;

using Bytes = std::vector<std::uint8_t>;

namespace {

// Copies the encoded bytes of the text, so a character outside ASCII gives more than one.
Bytes bytesOf(std::string_view text)
{
    return { text.begin(), text.end() };
}

} // namespace

TEST(ByteTokens, ExpectedBytesReadsHexLenientlyOrTakesTheText)
{
    struct Case {
        std::string token;
        Bytes expected;
    };
    // After "0x" or "0X" digits are taken two at a time. A bad pair is dropped and reading goes
    // on, so "ZZ41" leaves 0x41, and a lone last digit becomes a byte of its own: "123" gives
    // 0x12, 0x03. Without the prefix the text itself is the bytes.
    const Case cases[] = {
        { "0x47", { 0x47 } },
        { "0X4a4B", { 0x4A, 0x4B } },
        { "0xe716e3bd65261145a4c48d4d0b7a9eac",
            { 0xE7, 0x16, 0xE3, 0xBD, 0x65, 0x26, 0x11, 0x45, 0xA4, 0xC4, 0x8D, 0x4D, 0x0B, 0x7A, 0x9E,
                0xAC } },
        { "0xZZ41", { 0x41 } },
        { "0x123", { 0x12, 0x03 } },
        { "0xABC", { 0xAB, 0x0C } },
        { "0x12G", { 0x12 } },
        // Pairs are characters, not bytes: "é4" is one bad pair, "1" a last digit.
        { "0x\u00e941", { 0x01 } },
        { "0x", {} },
        { "", {} },
        { "ID3", { 0x49, 0x44, 0x33 } },
        { "ftyp", { 0x66, 0x74, 0x79, 0x70 } },
        { "x47", { 0x78, 0x34, 0x37 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(expectedBytes(c.token), c.expected);
    }
}

TEST(ByteTokens, ExpectedBytesFromHexIsStrict)
{
    struct Case {
        std::string text;
        std::optional<Bytes> expected;
    };
    // Empty text is valid and gives zero bytes, which is not the same as no value. The last row
    // has an even number of characters, so its length alone cannot rule it out.
    const Case cases[] = {
        { "4a4B", Bytes { 0x4A, 0x4B } },
        { "", Bytes {} },
        { "abc", std::nullopt },
        { "zz", std::nullopt },
        { "0x47", std::nullopt },
        { "4a 4b", std::nullopt },
        { "\u00e9\u00e9", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expectedBytesFromHex(c.text), c.expected);
    }
}

TEST(ByteTokens, EnvelopeDecodesStepsInOrderAndKeepsWhatItCannotDecode)
{
    // The optional matters because a missing list and an empty list are separate inputs.
    const auto steps = [](std::initializer_list<std::string> types) {
        std::vector<EnvelopeStep> list;
        for (const std::string& type : types)
            list.push_back({ type });
        return std::optional(list);
    };
    const Bytes binary { 0xFC, 0x30, 0x11, 0x00, 0xFF };
    struct Case {
        const char* name;
        Bytes input;
        std::optional<std::vector<EnvelopeStep>> steps;
        Bytes expected;
    };
    // "/DAR" stands for the values 63, 3, 0 and 17, whose 24 bits are 0xFC, 0x30, 0x11. White
    // space is skipped and step names ignore case, but padding must be complete and at the end.
    const Case cases[] = {
        { "no steps", bytesOf("/DA="), std::nullopt, bytesOf("/DA=") },
        { "empty steps", bytesOf("/DA="), steps({}), bytesOf("/DA=") },
        { "base64", bytesOf("/DAR"), steps({ "base64" }), { 0xFC, 0x30, 0x11 } },
        { "base64 in lines", bytesOf(" /DAR\r\nAP8=\n"), steps({ "Base64" }),
            { 0xFC, 0x30, 0x11, 0x00, 0xFF } },
        { "one pad", bytesOf("/DA="), steps({ "BASE64" }), { 0xFC, 0x30 } },
        { "two pads", bytesOf("/A=="), steps({ "base64" }), { 0xFC } },
        { "all white space", bytesOf(" \n"), steps({ "base64" }), {} },
        { "binary input", binary, steps({ "base64" }), binary },
        { "unpadded", bytesOf("/DA"), steps({ "base64" }), bytesOf("/DA") },
        { "pad in the middle", bytesOf("/A==/A=="), steps({ "base64" }), bytesOf("/A==/A==") },
        { "non-ASCII", bytesOf("/DAR\u00e9"), steps({ "base64" }), bytesOf("/DAR\u00e9") },
        { "hex", bytesOf("fc 30\n11"), steps({ "HEX" }), { 0xFC, 0x30, 0x11 } },
        { "odd hex", bytesOf("fc3"), steps({ "hex" }), bytesOf("fc3") },
        { "unknown step", bytesOf("/DAR"), steps({ "gzip" }), bytesOf("/DAR") },
        // Hexadecimal text whose bytes are Base64 text ("/DAR").
        { "hex then base64", bytesOf("2f444152"), steps({ "hex", "base64" }), { 0xFC, 0x30, 0x11 } },
        { "failed step then good", bytesOf("/DAR"), steps({ "hex", "base64" }), { 0xFC, 0x30, 0x11 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(applyEnvelope(c.input, c.steps), c.expected);
    }
    // Neither step can decode these bytes; this call then gives no value, where applyEnvelope
    // hands the input back.
    EXPECT_EQ(unwrapEnvelope(binary, steps({ "base64", "hex" })), std::nullopt);
}
