/*
 * Exercises a cursor that reads bytes, integers and bit fields from a block of memory, and the
 * error it throws when a read cannot be done. Tables hold the cases, and a row normally gets a new
 * reader so that no position leaks into the next; the step table for bit reads shares one reader
 * on purpose. After a read, bytePos() and isByteAligned() together show where the cursor stopped.
 * Byte reads need an aligned cursor, while bit reads may start anywhere, so the order of calls on
 * one reader matters.
 */
#include "KorvidKit/ByteReader.h"

#include "KorvidKit/ParseError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace KorvidKit;
using testing::StrEq;
using testing::ThrowsMessage;

using Bytes = std::vector<std::uint8_t>;

// The offset goes into what() only; message() keeps the bare text. A negative offset is kept as it
// is, because a reader can be moved before the start of its data.
TEST(ParseError, DescribesOffsetAndMessage)
{
    const ParseError error("x", 0);
    EXPECT_STREQ(error.what(), "parse error at byte 0: x");
    EXPECT_EQ(error.message(), "x");
    EXPECT_EQ(ParseError("y", -3).offset(), -3);
}

TEST(ByteReader, ReadUIntFoldsBytes)
{
    struct Case {
        Bytes bytes;
        bool bigEndian;
        bool syncsafe;
        std::uint64_t expected;
    };
    // Syncsafe bytes give seven bits each: 0x02, 0x01 is 2 * 128 + 1 = 257, against 2 * 256 + 1 =
    // 513 for plain bytes. The top bit is dropped, not refused, so four 0xFF bytes give 28 set
    // bits. In both nine-byte rows 0xAA is the most significant byte and falls out of the 64-bit
    // result.
    const Case cases[] = {
        { { 0x00, 0x00, 0x02, 0x01 }, true, true, 257 },
        { { 0x00, 0x00, 0x02, 0x01 }, true, false, 513 },
        { { 0x01, 0x02, 0x00, 0x00 }, false, false, 513 },
        { { 0xFF, 0xFF, 0xFF, 0xFF }, true, true, 0x0FFFFFFF },
        { {}, true, false, 0 },
        { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, false, false, UINT64_MAX },
        // Only the last eight bytes of a longer read survive.
        { { 0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08 }, true, false, 0x0102030405060708 },
        { { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xAA }, false, false, 0x0807060504030201 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        ByteReader reader(c.bytes);
        EXPECT_EQ(reader.readUInt(std::ssize(c.bytes), c.bigEndian, c.syncsafe), c.expected);
        EXPECT_EQ(reader.bytePos(), std::ssize(c.bytes));
    }
}

TEST(ByteReader, ReadBitsTakesMostSignificantFirst)
{
    // A 33-bit field starting 7 bits into a byte spans five bytes.
    const Bytes bytes { 0b1010'1101, 0xFF, 0x00, 0xFF, 0x00, 0xC0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD,
        0xEF, 0x01 };
    // One reader serves all the steps, so each starts where the last stopped: 1 + 6 bits leave one
    // bit of the first byte, and 33 more end at bit 40, the start of byte 5.
    ByteReader reader(bytes);
    struct Step {
        std::int64_t width;
        std::uint64_t expected;
        // Counts whole bytes consumed, so it stays 0 after seven bits.
        std::int64_t bytePosAfter;
    };
    const Step steps[] = {
        { 0, 0, 0 },
        { 1, 1, 0 },
        { 6, 0b010110, 0 },
        { 33, 0b1'1111'1111'0000'0000'1111'1111'0000'0000ULL, 5 },
        { 8, 0xC0, 6 },
        { 64, 0x0123456789ABCDEFULL, 14 },
        { 8, 0x01, 15 },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.width);
        EXPECT_EQ(reader.readBits(step.width), step.expected);
        EXPECT_EQ(reader.bytePos(), step.bytePosAfter);
    }
    EXPECT_TRUE(reader.isByteAligned());
}

// Every width from every bit of a byte, with the eight bytes after the cursor in the data or not,
// against the bits taken one at a time.
TEST(ByteReader, ReadBitsAgreesWithBitByBitReading)
{
    Bytes bytes(24);
    // The cast keeps the low eight bits: the first byte is 0x9D, the second 0x13A ^ 0x08 = 0x132,
    // cut to 0x32. An uneven pattern makes a read from the wrong bit show up.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(0x9D * (i + 1) ^ (i << 3));
    // Independent reference for the reader: bit 0 is the top bit of byte 0, and bit 11 is in byte
    // 1, shifted down by 7 - 3 = 4.
    const auto bit = [&](std::int64_t index) {
        return (bytes[static_cast<std::size_t>(index / 8)] >> (7 - index % 8)) & 1u;
    };
    // The data has 192 bits. From 8 * 16 + 1 = 129, width 63 ends exactly at the last bit and
    // width 64 is one too many, the only combination here that must throw.
    for (const std::int64_t start : { 0, 5, 8 * 13 + 3, 8 * 16 + 1 }) {
        for (std::int64_t width = 1; width <= 64; ++width) {
            SCOPED_TRACE(std::to_string(start) + " + " + std::to_string(width));
            ByteReader reader(bytes);
            reader.seekToByte(start / 8);
            // A seek reaches whole bytes only, so the remaining bits are read and dropped. For an
            // aligned start this is a read of width 0, which moves nothing.
            reader.readBits(start % 8);
            const std::int64_t end = start + width;
            if (end > 8 * std::ssize(bytes)) {
                EXPECT_THROW(reader.readBits(width), ParseError);
                continue;
            }
            std::uint64_t expected = 0;
            for (std::int64_t index = start; index < end; ++index)
                expected = (expected << 1) | bit(index);
            EXPECT_EQ(reader.readBits(width), expected);
            EXPECT_EQ(reader.bytePos(), end / 8);
            EXPECT_EQ(reader.isByteAligned(), end % 8 == 0);
        }
    }
}

// Failed byte reads and refused widths leave the cursor where it was, but a bit read that runs out
// moves it to the end of the data. Seeking out of range does not throw; the next read does, even
// one of zero bytes. With the huge count, position plus count would overflow 64 bits, so the range
// check must not depend on that sum.
TEST(ByteReader, FailuresReportOffsetAndLeaveCursorAsSpecified)
{
    struct Case {
        const char* name;
        // Runs outside the expectation, so it must not throw itself.
        std::function<void(ByteReader&)> prepare;
        std::function<void(ByteReader&)> fail;
        // Compared as a whole, so the offset and the wording are both fixed by the row.
        std::string message;
        std::int64_t bytePosAfter;
        bool alignedAfter;
    };
    const Bytes data { 0x12, 0x34, 0x56 };
    const auto nothing = [](ByteReader&) {};
    const Case cases[] = {
        { "unaligned bytes", [](ByteReader& r) { r.readBits(3); }, [](ByteReader& r) { r.readBytes(1); },
            "parse error at byte 0: unaligned byte read (3 bits into a byte)", 0, false },
        { "unaligned uint", [](ByteReader& r) { r.readBits(13); },
            [](ByteReader& r) { r.readUInt(1, true, false); },
            "parse error at byte 1: unaligned byte read (5 bits into a byte)", 1, false },
        { "overrun", [](ByteReader& r) { r.readBytes(1); }, [](ByteReader& r) { r.readBytes(3); },
            "parse error at byte 1: read of 3 bytes overruns end of data", 1, true },
        { "negative count", nothing, [](ByteReader& r) { r.readUInt(-2, true, false); },
            "parse error at byte 0: read of -2 bytes overruns end of data", 0, true },
        { "huge count", [](ByteReader& r) { r.readBytes(2); }, [](ByteReader& r) { r.readBytes(INT64_MAX); },
            "parse error at byte 2: read of 9223372036854775807 bytes overruns end of data", 2, true },
        { "past the end", [](ByteReader& r) { r.seekToByte(8); }, [](ByteReader& r) { r.readBytes(1); },
            "parse error at byte 8: read of 1 bytes overruns end of data", 8, true },
        { "zero bytes past the end", [](ByteReader& r) { r.seekToByte(4); },
            [](ByteReader& r) { r.readBytes(0); },
            "parse error at byte 4: read of 0 bytes overruns end of data", 4, true },
        { "far seek", [](ByteReader& r) { r.seekToByte(INT64_MAX); }, [](ByteReader& r) { r.readBits(1); },
            "parse error at byte 9223372036854775807: bit read overruns end of data", INT64_MAX, true },
        { "negative position", [](ByteReader& r) { r.seekToByte(-1); }, [](ByteReader& r) { r.readBytes(1); },
            "parse error at byte -1: read of 1 bytes overruns end of data", -1, true },
        { "width 65", [](ByteReader& r) { r.readBits(2); }, [](ByteReader& r) { r.readBits(65); },
            "parse error at byte 0: unsupported bit width 65", 0, false },
        { "width -1", nothing, [](ByteReader& r) { r.readBits(-1); },
            "parse error at byte 0: unsupported bit width -1", 0, true },
        // Twelve bits with four left: the cursor ends at the end of the data.
        { "bit overrun", [](ByteReader& r) { r.readBits(20); }, [](ByteReader& r) { r.readBits(12); },
            "parse error at byte 3: bit read overruns end of data", 3, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader reader(data);
        c.prepare(reader);
        // Fails also when nothing is thrown or the exception has another type.
        EXPECT_THAT([&] { c.fail(reader); }, ThrowsMessage<ParseError>(StrEq(c.message)));
        EXPECT_EQ(reader.bytePos(), c.bytePosAfter);
        EXPECT_EQ(reader.isByteAligned(), c.alignedAfter);
    }
}

TEST(ByteReader, EmptyReaderAndPeeking)
{
    // With no data the cursor is already at the end, where reads of zero bytes still succeed.
    ByteReader empty(Bytes {});
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.peekByte(0), std::nullopt);
    EXPECT_EQ(empty.readBytes(0), Bytes {});
    EXPECT_EQ(empty.readUInt(0, true, false), 0u);
    EXPECT_THAT([&] { empty.readBits(1); },
        ThrowsMessage<ParseError>(StrEq("parse error at byte 0: bit read overruns end of data")));

    const Bytes data { 0x10, 0x20, 0x30 };
    ByteReader reader { std::span<const std::uint8_t>(data) };
    // Peeking outside the data gives no value instead of throwing. It also leaves the cursor
    // alone: the read below still starts at 0x10.
    EXPECT_EQ(reader.peekByte(2), 0x30);
    EXPECT_EQ(reader.peekByte(3), std::nullopt);
    EXPECT_EQ(reader.peekByte(-1), std::nullopt);
    EXPECT_EQ(reader.readBytes(2), (Bytes { 0x10, 0x20 }));
    // Stops in the middle of 0x30, so the seek has to clear the bit offset as well as the byte
    // position; otherwise the next byte read would fail as unaligned.
    reader.readBits(4);
    reader.seekToByte(0);
    EXPECT_TRUE(reader.isByteAligned());
    EXPECT_EQ(reader.readBytes(3), data);
    EXPECT_EQ(reader.readBytes(0), Bytes {});
}
