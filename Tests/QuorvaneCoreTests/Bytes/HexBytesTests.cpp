/*
 * Pins down the byte-level helpers behind a hex view: dumping, parsing typed numbers, lossy
 * decoding, editing and searching. Byte vectors built by two local helpers go into free functions,
 * and results are compared with exact strings, bytes and selections. Editing functions change the
 * buffer and the selection through references, so both are checked after a call, and a refused
 * edit must leave both unchanged. A search takes the current selection and returns the next one
 * with an optional error.
 */
#include "Quorvane/Core/Bytes/HexBytes.h"
#include "Quorvane/Core/Bytes/HexDump.h"

#include <QString>

#include <gtest/gtest.h>

#include <numeric>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace {

std::vector<std::uint8_t> iota(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t { 0 });
    return bytes;
}

std::vector<std::uint8_t> text(std::string_view s)
{
    return { s.begin(), s.end() };
}

} // namespace

TEST(HexDump, LinesOf16PaddedAndAligned)
{
    EXPECT_EQ(hexDump({}), QString());
    // Sixteen columns take 16 * 3 - 1 = 47 characters. Six bytes fill 17 of them, so 30 spaces
    // bring the text column to its place; the unprintable newline shows as a dot.
    EXPECT_EQ(hexDump(text("Hello\n")), u"00000000  48 65 6C 6C 6F 0A"_s + QString(30, u' ') + u"  Hello."_s);

    std::vector<std::uint8_t> bytes = iota(16);
    bytes.push_back(0x7E);
    const QStringList lines = hexDump(bytes).split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], u"00000000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  ................"_s);
    EXPECT_EQ(lines[1], u"00000010  7E"_s + QString(45, u' ') + u"  ~"_s);
    EXPECT_FALSE(hexDump(iota(32)).endsWith(u'\n'));
}

TEST(ParseFlexibleInt, HexDecimalAndRefusals)
{
    struct Case {
        QString text;
        std::optional<std::int64_t> expected;
    };
    // The prefix alone selects base 16, so ff without it is refused. Surrounding blanks are
    // dropped, and one sign is allowed, even behind the prefix. The whole text must be a number,
    // which refuses 0x10g and 1e3, and a value such as INT64_MAX + 1 yields nothing instead of
    // wrapping.
    const Case cases[] = {
        { u"16"_s, 16 },
        { u"0x10"_s, 16 },
        { u"0X1f"_s, 31 },
        { u" \t0x10 "_s, 16 },
        { u"-5"_s, -5 },
        { u"+7"_s, 7 },
        { u"0x-1"_s, -1 },
        { u"0x"_s, std::nullopt },
        { u"0x10g"_s, std::nullopt },
        { u""_s, std::nullopt },
        { u"1e3"_s, std::nullopt },
        { u"+-1"_s, std::nullopt },
        { u"ff"_s, std::nullopt },
        { u"9223372036854775807"_s, INT64_MAX },
        { u"9223372036854775808"_s, std::nullopt },
        { u"0x10000000000000000"_s, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseFlexibleInt(c.text), c.expected) << c.text.toStdString();
}

TEST(LossyUTF8Decode, ReplacesEachMaximalSubpart)
{
    EXPECT_EQ(lossyUTF8Decode(std::vector<std::uint8_t> { 0x61, 0xFF, 0x62 }), u"a\uFFFDb"_s);
    // A truncated three-byte sequence is one subpart; the lone continuation byte another.
    EXPECT_EQ(lossyUTF8Decode(std::vector<std::uint8_t> { 0xE2, 0x82, 0x41, 0x80 }), u"\uFFFDA\uFFFD"_s);
    EXPECT_EQ(lossyUTF8Decode(text("h\xC3\xA9")), u"h\u00E9"_s);

    // The count is of bytes, not of replacements; a U+FFFD the bytes hold is no loss.
    struct Case {
        std::string bytes;
        qsizetype unreadable;
    };
    // The first literal is split because a hex escape takes in every hex digit that follows, and b
    // is one. In the second case the truncated E2 82 counts as two and the lone 80 as one, giving
    // 3, though decoding writes two replacements.
    const Case counts[] = {
        { "a\xFF"
          "b",
            1 },
        { "\xE2\x82\x41\x80", 3 },
        { "\xEF\xBF\xBD\xFF", 1 },
        { "h\xC3\xA9", 0 },
        { "", 0 },
    };
    for (const Case& c : counts) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(unreadableUTF8ByteCount(text(c.bytes)), c.unreadable);
    }
}

TEST(EditByte, AcceptsOffsetsAndValuesAndSelectsTheByte)
{
    for (const QString& offset : { u"16"_s, u"0x10"_s }) {
        SharedBytes bytes = iota(32);
        const SharedBytes opened = bytes;
        IndexRange selection { 3, 0 };
        ASSERT_TRUE(editByte(bytes, selection, offset, u"ff"_s));
        EXPECT_EQ(bytes[16], 0xFF);
        EXPECT_EQ(selection, (IndexRange { 16, 1 }));
        // The edit copied the shared buffer: the other holder still has the bytes as opened.
        EXPECT_EQ(opened, iota(32));
    }
    struct Case {
        QString offset;
        QString value;
    };
    // Offset 32 is one past the last of 32 bytes. The value field takes no 0x prefix, and 100 is
    // hex for 256, one more than a byte holds.
    const Case refused[] = {
        { u"32"_s, u"ff"_s },
        { u"-1"_s, u"ff"_s },
        { u"0"_s, u""_s },
        { u"0"_s, u"0xFF"_s },
        { u"0"_s, u"100"_s },
        { u"zz"_s, u"01"_s },
    };
    for (const Case& c : refused) {
        SharedBytes bytes = iota(32);
        const SharedBytes opened = bytes;
        IndexRange selection { 3, 0 };
        EXPECT_FALSE(editByte(bytes, selection, c.offset, c.value))
            << c.offset.toStdString() << c.value.toStdString();
        EXPECT_EQ(bytes, iota(32));
        // A refused edit copies nothing.
        EXPECT_TRUE(bytes.sharesStorageWith(opened));
        EXPECT_EQ(selection, (IndexRange { 3, 0 }));
    }
    EXPECT_EQ(parseByteValue(u" +0a "_s), 0x0A);
    EXPECT_EQ(parseByteValue(u"00ff"_s), 0xFF);
}

TEST(InsertAndDeleteByte, ClampAndSelect)
{
    // A caret beyond the end is clamped to it: 5 becomes 0 in the empty buffer, and 9 becomes 2
    // below. The new byte is zero and ends up selected.
    SharedBytes bytes;
    IndexRange selection { 5, 0 };
    insertByte(bytes, selection);
    EXPECT_EQ(bytes, std::vector<std::uint8_t> { 0 });
    EXPECT_EQ(selection, (IndexRange { 0, 1 }));

    bytes = { 1, 2 };
    selection = { 9, 0 };
    insertByte(bytes, selection);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t> { 1, 2, 0 }));
    EXPECT_EQ(selection, (IndexRange { 2, 1 }));

    bytes = iota(6);
    selection = { 1, 3 };
    ASSERT_TRUE(deleteByteAtSelection(bytes, selection));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t> { 0, 4, 5 }));
    EXPECT_EQ(selection, (IndexRange { 1, 0 }));

    // With length 0 the byte at the caret goes. It was the last one, so the caret steps back from
    // 2 to 1 to stay on a byte.
    selection = { 2, 0 };
    ASSERT_TRUE(deleteByteAtSelection(bytes, selection));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t> { 0, 4 }));
    EXPECT_EQ(selection, (IndexRange { 1, 0 }));

    // Offset 2 is now the end of a two-byte buffer, so there is nothing to delete; a length of 50
    // from offset 1 is cut to the one byte there.
    selection = { 2, 0 };
    EXPECT_FALSE(deleteByteAtSelection(bytes, selection));
    selection = { 1, 50 };
    ASSERT_TRUE(deleteByteAtSelection(bytes, selection));
    EXPECT_EQ(bytes, std::vector<std::uint8_t> { 0 });

    bytes.clear();
    selection = { 0, 0 };
    EXPECT_FALSE(deleteByteAtSelection(bytes, selection));
}

TEST(HexFind, AddressesPatternsTextAndMessages)
{
    std::vector<std::uint8_t> bytes(1024);
    bytes[0x200] = 0xAB;
    bytes[0x201] = 0xCD;
    bytes[0x202] = 0xEF;
    struct Case {
        QString raw;
        IndexRange selection;
        std::optional<QString> error;
    };
    // A plain number is taken as an address before hex pairs are considered, so 16 is an address
    // while the blank in 12 34 makes it bytes. The last address of the buffer is 0x3FF. Each
    // failure returns the old selection { 7, 0 } with a message, and -1 is shown by its low 32
    // bits.
    const Case cases[] = {
        { u"0x10"_s, { 16, 0 }, std::nullopt },
        { u"16"_s, { 16, 0 }, std::nullopt },
        { u"0X1f"_s, { 31, 0 }, std::nullopt },
        { u"1024"_s, { 7, 0 }, u"Address 0x400 out of range (0..0x3FF)."_s },
        { u"-1"_s, { 7, 0 }, u"Address 0xFFFFFFFF out of range (0..0x3FF)."_s },
        { u"AB CD EF"_s, { 0x200, 3 }, std::nullopt },
        { u"ABCDEF"_s, { 0x200, 3 }, std::nullopt },
        { u"ab cd ef"_s, { 0x200, 3 }, std::nullopt },
        { u"12 34"_s, { 7, 0 }, u"No match for 12 34."_s },
        { u"\"\""_s, { 7, 0 }, u"Could not interpret \"\"\"\" as address, hex, or text."_s },
    };
    for (const Case& c : cases) {
        const HexFindOutcome outcome = runHexFind(*makeHexFindQuery(c.raw), bytes, { 7, 0 });
        EXPECT_EQ(outcome, (HexFindOutcome { c.selection, c.error })) << c.raw.toStdString();
    }

    // Three digits make no whole bytes, so ABC is searched as text. Quotes force text even where
    // the content could be hex, as with 1234.
    EXPECT_EQ(HexFindQuery { u"ABC"_s }.byteNeedle(), text("ABC"));
    EXPECT_EQ(HexFindQuery { u"0x"_s }.byteNeedle(), text("0x"));
    EXPECT_EQ(HexFindQuery { u"\"1234\""_s }.byteNeedle(), text("1234"));
    EXPECT_EQ(HexFindQuery { u"\"hello\""_s }.byteNeedle(), text("hello"));
    EXPECT_EQ(HexFindQuery { u"0a\n0b"_s }.byteNeedle(), (std::vector<std::uint8_t> { 0x0A, 0x0B }));
    EXPECT_FALSE(makeHexFindQuery(u" \t "_s));
    EXPECT_EQ(runHexFind({ u"\"x\""_s }, {}, { 0, 0 }).error, u"No match for \"x\"."_s);
    EXPECT_EQ(runHexFind({ u"0"_s }, {}, { 0, 0 }).error, u"Address 0x0 out of range (0..0xFFFFFFFF)."_s);
}

TEST(HexFind, FindNextStartsAfterTheSelectionAndWrapsOnce)
{
    const std::vector<std::uint8_t> aaa { 0xAA, 0xAA, 0xAA };
    const HexFindQuery pair { u"AA AA"_s };
    IndexRange selection { 0, 0 };
    std::vector<qsizetype> hits;
    // The search starts one past the selection's location, not past its end, so overlapping
    // matches are found: from 0 it finds 1, from 1 it finds nothing further on and wraps to 0,
    // then finds 1 again.
    for (int i = 0; i < 3; ++i) {
        selection = runHexFind(pair, aaa, selection).selection;
        hits.push_back(selection.location);
    }
    EXPECT_EQ(hits, (std::vector<qsizetype> { 1, 0, 1 }));

    const std::vector<std::uint8_t> once = text("..hello..");
    const HexFindQuery hello { u"\"hello\""_s };
    EXPECT_EQ(runHexFind(hello, once, { 2, 5 }).selection, (IndexRange { 2, 5 }));

    // A negative start counts as 0. A start at the end, a needle longer than the bytes and an
    // empty needle find nothing.
    EXPECT_EQ(findBytes(text("b"), text("abc"), -4), 1);
    EXPECT_EQ(findBytes(text("c"), text("abc"), 3), std::nullopt);
    EXPECT_EQ(findBytes(text("abcd"), text("abc"), 0), std::nullopt);
    EXPECT_EQ(findBytes({}, text("abc"), 0), std::nullopt);
}

TEST(HexFind, LastQueryIsSharedProcessWide)
{
    lastHexQuery() = HexFindQuery { u"AA"_s };
    EXPECT_EQ(lastHexQuery()->raw, u"AA"_s);
    // The query outlives the test, so it is cleared for others running in the same process.
    lastHexQuery().reset();
}
