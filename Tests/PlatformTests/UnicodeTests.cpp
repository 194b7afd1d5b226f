/*
 * Checks conversion between UTF-8 and UTF-16, offsets, grapheme clusters, excerpts, case mapping,
 * normalization and character properties on fixed samples. The tests share no state and call free
 * functions directly. Sizes come in different units: bytes for UTF-8 offsets, code units for
 * UTF-16 lengths, clusters for prefixes and scalars for excerpts, and the samples beyond ASCII are
 * where these differ.
 */
#include "Platform/Unicode.h"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Unicode, Utf16LengthCountsSurrogatePairsTwice)
{
    struct Case {
        std::string text;
        std::int64_t length;
    };
    // For the mixed sample the sum is 1 + 2 + 1 = 4. In the last two, a stray byte and a sequence
    // cut short each count as one unit, that of a single replacement character.
    const Case cases[] = {
        { "", 0 },
        { "abc", 3 },
        { "é", 1 },
        { "€", 1 },
        { "😀", 2 },
        { "a😀b", 4 },
        { "\xFF", 1 },
        { "\xE2\x82", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf16Length(c.text), c.length);
        EXPECT_EQ(static_cast<std::int64_t>(toUtf16(c.text).size()), c.length);
    }
}

TEST(Unicode, MalformedBytesReadAsReplacementCharacters)
{
    // C3 needs a continuation byte and meets a parenthesis, so only C3 is replaced and the
    // parenthesis survives.
    EXPECT_EQ(toUtf8(toUtf16("a\xC3(b")), "a\xEF\xBF\xBD(b");
    EXPECT_EQ(toUtf8(toUtf16("\xED\xA0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // encoded surrogate
    EXPECT_EQ(toUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    // A genuine U+FFFD in the text is valid and must not be taken for a sign of failed decoding.
    EXPECT_TRUE(isValidUtf8("h\xC3\xA9llo \xEF\xBF\xBD 😀"));
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));
    EXPECT_FALSE(isValidUtf8("abc\xF0\x9F"));
    EXPECT_EQ(latin1ToUtf8("caf\xE9 \xFF"), "café ÿ");
}

TEST(Unicode, OffsetsMapBetweenUtf8AndUtf16)
{
    // The scalars start at bytes 0, 1 and 5 and at UTF-16 units 0, 1 and 3; the text ends at byte
    // 7 and unit 4.
    const std::string text = "a😀é";
    EXPECT_EQ(utf8OffsetOfUtf16(text, 0), 0u);
    EXPECT_EQ(utf8OffsetOfUtf16(text, 1), 1u);
    EXPECT_EQ(utf8OffsetOfUtf16(text, 2), 1u); // inside the surrogate pair
    EXPECT_EQ(utf8OffsetOfUtf16(text, 3), 5u);
    EXPECT_EQ(utf8OffsetOfUtf16(text, 99), text.size());
    EXPECT_EQ(utf16OffsetOfUtf8(text, 5), 3);
    EXPECT_EQ(utf16OffsetOfUtf8(text, text.size()), 4);
}

TEST(Unicode, GraphemeClustersKeepCombiningSequencesAndFlagsWhole)
{
    // Four clusters: e with a combining accent, a flag of two regional indicators, a family held
    // together by zero width joiners, and x.
    const std::string text = "e\xCC\x81🇫🇷👩‍👩‍👧x";
    EXPECT_EQ(graphemeCount(text), 4);
    EXPECT_EQ(graphemePrefix(text, 1), "e\xCC\x81");
    EXPECT_EQ(graphemePrefix(text, 2), "e\xCC\x81🇫🇷");
    EXPECT_EQ(graphemePrefix(text, 10), text);
    EXPECT_EQ(graphemePrefix(text, 0), "");
    EXPECT_EQ(graphemeCount(""), 0);
    EXPECT_EQ(graphemeCount("\r\n"), 1);
}

TEST(Unicode, GraphemePrefixAgreesWithTheBreakRulesAfterPlainText)
{
    struct Case {
        std::string text;
        std::int64_t count;
        std::string prefix;
    };
    // A cut one scalar too early or too late would split CR LF, an emoji and its skin tone, a
    // letter and its accent, or a pair of Hangul jamo.
    const Case cases[] = {
        { "ab\r\ncd", 3, "ab\r\n" },
        { "ab\r\ncd", 2, "ab" },
        { "é😀x", 2, "é😀" },
        { "ab😀🏽x", 3, "ab😀🏽" },
        { "abe\xCC\x81x", 3, "abe\xCC\x81" },
        { "ab\u1100\u1161x", 3, "ab\u1100\u1161" },
        { "中文字", 2, "中文" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(graphemePrefix(c.text, c.count), c.prefix);
    }
}

TEST(Unicode, ExcerptsCutAfterTheirScalars)
{
    EXPECT_EQ(excerpt("abc", 3), "abc");
    EXPECT_EQ(excerpt("abcd", 3), "abc\u2026");
    // The three scalars kept take seven bytes and four UTF-16 units, so a limit counted in either
    // would cut too early.
    EXPECT_EQ(excerpt("\u00E9\U0001F600x\u00E9", 3), "\u00E9\U0001F600x\u2026");
    const std::string sixty(60, 'n');
    EXPECT_EQ(excerpt(sixty), sixty);
    EXPECT_EQ(excerpt(sixty + "n"), sixty + "\u2026");
}

TEST(Unicode, CaseMappingIsFullAndContextual)
{
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    // The sigma that ends the word takes its final form, which mapping each letter on its own
    // would miss.
    EXPECT_EQ(lowercased("ΟΔΟΣ"), "οδος");
    EXPECT_EQ(uppercased("ﬁ"), "FI");
    EXPECT_EQ(lowercased("İ"), "i̇");
}

TEST(Unicode, CanonicalEquivalence)
{
    EXPECT_TRUE(canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\xC3\xA9"));
    EXPECT_EQ(nfc("cafe\xCC\x81"), "caf\xC3\xA9");
}

TEST(Unicode, PropertiesAndTrimming)
{
    EXPECT_TRUE(isWhiteSpace(0x2028));
    EXPECT_TRUE(isWhiteSpace(0x85));
    EXPECT_FALSE(isWhiteSpace(0x200B));
    EXPECT_TRUE(isHorizontalWhitespace(0x00A0));
    EXPECT_FALSE(isHorizontalWhitespace('\n'));
    EXPECT_TRUE(isAlphabetic(U'ж'));
    EXPECT_TRUE(hasNumericType(U'½'));
    EXPECT_FALSE(hasNumericType(U'x'));
    EXPECT_EQ(generalCategory(U'A'), GeneralCategory::uppercaseLetter);
    EXPECT_EQ(generalCategory(0x2029), GeneralCategory::paragraphSeparator);

    EXPECT_EQ(trimmedWhitespaceAndNewlines("\u00A0 \t\r\n x y\u2029\u0085"), "x y");
    // The newline stops the trimming from the right, so the spaces after it go and it stays.
    EXPECT_EQ(trimmedHorizontalWhitespace("\t a\n \u3000"), "a\n");
    EXPECT_EQ(trimmedWhiteSpace(" \n "), "");
    // A malformed byte at the edge is neither trimmed nor replaced.
    EXPECT_EQ(trimmedWhitespaceAndNewlines("abc\xFF"), "abc\xFF");
}
