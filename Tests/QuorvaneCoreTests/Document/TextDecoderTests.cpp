#include "Quorvane/Core/Document/TextDecoder.h"

#include "QtPrinting.h"

#include <QFile>

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <vector>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace Quorvane {

void PrintTo(const DecodedText& decoded, std::ostream* out)
{
    PrintTo(decoded.text, out);
    *out << " in " << rawValue(decoded.encoding).toStdString();
}

} // namespace Quorvane

TEST(TextDecoder, DecodesByMarkThenUtf8ThenUtf16)
{
    using enum DecodedTextEncoding;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<DecodedText> expected;
    };
    const Case cases[] = {
        { "empty", {}, DecodedText { u""_s, utf8 } },
        { "utf8 mark", { 0xEF, 0xBB, 0xBF, 'a', 'b', 'c' }, DecodedText { u"abc"_s, utf8 } },
        { "utf8 two marks", { 0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 'x' }, DecodedText { u"\uFEFFx"_s, utf8 } },
        { "utf8 no mark", { 'h', 0xC3, 0xA9, '\r', '\n' }, DecodedText { u"h\u00E9\r\n"_s, utf8 } },
        { "utf8 nul bytes", { 'a', 0x00, 'b', 0x00 },
            DecodedText { QStringView(u"a\0b\0", 4).toString(), utf8 } },
        { "le mark", { 0xFF, 0xFE, 0x61, 0x00 }, DecodedText { u"a"_s, utf16LE } },
        { "be mark", { 0xFE, 0xFF, 0x00, 0x61 }, DecodedText { u"a"_s, utf16BE } },
        { "le two marks", { 0xFF, 0xFE, 0xFF, 0xFE, 0x61, 0x00 }, DecodedText { u"\uFEFFa"_s, utf16LE } },
        { "le surrogate pair", { 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE },
            DecodedText { u"\U0001F600"_s, utf16LE } },
        { "mark only", { 0xFF, 0xFE }, DecodedText { u""_s, utf16LE } },
        { "single ff", { 0xFF }, std::nullopt },
        { "le mark odd length", { 0xFF, 0xFE, 0x61, 0x00, 0x62 }, std::nullopt },
        { "be mark odd length", { 0xFE, 0xFF, 0x00, 0x61, 0x00 }, std::nullopt },
        { "invalid utf8 odd length", { 0xC3, 0x28, 0xFF }, std::nullopt },
        // Without a mark, the side the zero bytes fall on picks the order.
        { "le no mark", { 0xE9, 0x00, 0x61, 0x00 }, DecodedText { u"\u00E9a"_s, utf16 } },
        { "be no mark", { 0x00, 0xE9, 0x00, 0x61 }, DecodedText { u"\u00E9a"_s, utf16 } },
        { "cjk and a line feed read le", { 0x2D, 0x4E, 0x87, 0x65, 0x0A, 0x00 },
            DecodedText { u"\u4E2D\u6587\n"_s, utf16 } },
        // The guessed order holds an unpaired surrogate, so the explicit orders follow.
        { "falls back to le", { 0x00, 0x41, 0x00, 0x42, 0xD8, 0x00 },
            DecodedText { u"\u4100\u4200\u00D8"_s, utf16LE } },
        { "falls back to be", { 0x41, 0x00, 0x42, 0x00, 0x00, 0xD8 },
            DecodedText { u"\u4100\u4200\u00D8"_s, utf16BE } },
        // The mark fails, and without it big-endian reads the noncharacter U+FFFE.
        { "le mark with lone surrogate", { 0xFF, 0xFE, 0x00, 0xD8 }, std::nullopt },
        { "lone surrogates both ways", { 0xDC, 0x00, 0x00, 0xDC }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextDecoder::decode(c.bytes), c.expected);
    }
}

namespace {

std::vector<std::uint8_t> utf16Bytes(QStringView text, bool bigEndian)
{
    std::vector<std::uint8_t> bytes;
    for (const QChar unit : text) {
        const auto high = static_cast<std::uint8_t>(unit.unicode() >> 8);
        const auto low = static_cast<std::uint8_t>(unit.unicode() & 0xFF);
        bytes.insert(bytes.end(),
            bigEndian ? std::initializer_list<std::uint8_t> { high, low }
                      : std::initializer_list<std::uint8_t> { low, high });
    }
    return bytes;
}

std::vector<std::uint8_t> latin1Bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

// The unit in both byte orders, after a pair that is invalid UTF-8 but reads as text either way
// (U+03C3 little-endian, U+C303 big-endian): only the unit can make a reading fail.
std::vector<std::uint8_t> inBothOrders(std::initializer_list<char16_t> units)
{
    std::vector<std::uint8_t> bytes { 0xC3, 0x03 };
    const QStringView text(units.begin(), static_cast<qsizetype>(units.size()));
    for (const bool bigEndian : { false, true }) {
        const std::vector<std::uint8_t> encoded = utf16Bytes(text, bigEndian);
        bytes.insert(bytes.end(), encoded.begin(), encoded.end());
    }
    return bytes;
}

std::vector<std::uint8_t> dataFile(const char* name)
{
    QFile file(QStringLiteral(QUORVANE_TEST_DATA) + u"/Binary/"_s + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    const QByteArray bytes = file.readAll();
    return { bytes.begin(), bytes.end() };
}

} // namespace

TEST(TextDecoder, ReadsRealUtf16TextWithoutAMark)
{
    const QString texts[] = {
        u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5\n"_s,
        u"\u4E2D\u6587\uFF0C\u4F60\u597D\u3002"_s, // CJK punctuation, no line break
        u"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8\n"_s,
        u"\uD55C\uAD6D\uC5B4 \uD14D\uC2A4\uD2B8"_s,
        u"\U0001F600 \U0001F389 emoji\n"_s,
        // Cyrillic alone is bytes below 80, valid UTF-8: the guillemets make it UTF-16 only.
        u"\u041F\u0440\u0438\u0432\u0435\u0442\t\u00AB\u043C\u0438\u0440\u00BB\r\n\f"_s,
        u"caf\u00E9 \u2014 \u201Cquoted\u201D\n"_s,
    };
    for (const QString& text : texts) {
        for (const bool bigEndian : { false, true }) {
            SCOPED_TRACE(testing::PrintToString(text) + (bigEndian ? " BE" : " LE"));
            const std::optional<DecodedText> decoded = TextDecoder::decode(utf16Bytes(text, bigEndian));
            ASSERT_TRUE(decoded);
            EXPECT_EQ(decoded->text, text);
            EXPECT_NE(decoded->encoding, DecodedTextEncoding::utf8);
        }
    }
}

TEST(TextDecoder, RefusesUtf16WithoutAMarkThatIsNoText)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        { "nul", inBothOrders({ 0x0000 }) },
        { "c0 control", inBothOrders({ 0x0001 }) },
        { "escape", inBothOrders({ 0x001B }) },
        { "delete", inBothOrders({ 0x007F }) },
        { "c1 control", inBothOrders({ 0x0085 }) },
        { "lone high surrogate", inBothOrders({ 0xD800 }) },
        { "lone low surrogate", inBothOrders({ 0xDC00 }) },
        { "noncharacter fffe", inBothOrders({ 0xFFFE }) },
        { "noncharacter fdd0", inBothOrders({ 0xFDD0 }) },
        { "supplementary noncharacter", inBothOrders({ 0xD83F, 0xDFFE }) },
        { "unassigned", inBothOrders({ 0x0378 }) },
        { "supplementary unassigned", inBothOrders({ 0xD83F, 0xDC00 }) },
        { "private use", inBothOrders({ 0xE000 }) },
        { "supplementary private use", inBothOrders({ 0xDB80, 0xDC00 }) },
        // 8-bit texts hold no byte below 20 but tab, line feed, form feed and carriage return:
        // their UTF-16 readings would be CJK-looking noise.
        { "invalid utf8 even length", { 0xC3, 0x28 } },
        { "latin-1 short", latin1Bytes("caf\xE9") },
        { "latin-1 text",
            latin1Bytes("Gr\xFC\xDF"
                        "e aus M\xFCnchen!\r\n\tSch\xF6n.\f") },
        { "windows-1252 quotes", latin1Bytes("\x93quoted\x94 \x96 text") },
        { "gbk", { 0xD6, 0xD0, 0xCE, 0xC4 } },
        { "shift-jis", { 0x93, 0xFA, 0x96, 0x7B } },
        // As short a UTF-16 text of letters only is the same bytes as an 8-bit text: refused too.
        { "cjk letters only", utf16Bytes(u"\u4E2D\u6587", true) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextDecoder::decode(c.bytes), std::nullopt);
    }
}

// The measure of the rule: random data and real binary files of even length stay binary.
TEST(TextDecoder, RandomAndBinaryDataFindNoEncoding)
{
    std::mt19937 generator(20261215);
    std::uniform_int_distribution<int> halfLength(32, 2048);
    std::uniform_int_distribution<int> byte(0, 255);
    constexpr int buffers = 10'000;
    int accepted = 0;
    for (int run = 0; run < buffers; ++run) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(halfLength(generator)) * 2);
        for (std::uint8_t& value : bytes)
            value = static_cast<std::uint8_t>(byte(generator));
        if (TextDecoder::decode(bytes))
            ++accepted;
    }
    std::cout << "random buffers of 64 to 4096 even bytes read as text: " << accepted << " of " << buffers
              << '\n';
    EXPECT_LE(accepted, buffers / 1000);

    // Each file whole, and cut to an even length so that the UTF-16 readings are really tried.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const char* name : { "hello.zip", "notes.txt.gz", "gradient.png", "notes.sqlite", "page.pdf" })
        files.emplace_back(name, dataFile(name));
    QFile self(u"/proc/self/exe"_s);
    ASSERT_TRUE(self.open(QIODevice::ReadOnly));
    const QByteArray elf = self.read(1 << 20);
    files.emplace_back(
        "this test's executable (first MiB)", std::vector<std::uint8_t>(elf.begin(), elf.end()));
    int filesAccepted = 0;
    for (auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        ASSERT_GE(bytes.size(), 64U);
        EXPECT_EQ(TextDecoder::decode(bytes), std::nullopt);
        bytes.resize(bytes.size() / 2 * 2);
        const bool read = TextDecoder::decode(bytes).has_value();
        EXPECT_FALSE(read);
        filesAccepted += read ? 1 : 0;
    }
    std::cout << "binary files read as text: " << filesAccepted << " of " << files.size() << '\n';
}

TEST(TextDecoder, LossyUtf8KeepsTheMark)
{
    EXPECT_EQ(TextDecoder::lossyUtf8(std::vector<std::uint8_t> { 0xEF, 0xBB, 0xBF, 'a', 0xFF, 0xC3 }),
        u"\uFEFFa\uFFFD\uFFFD"_s);
}

// The dirty rule compares bytes with a text's UTF-8 a stretch at a time, never making the copy.
TEST(TextDecoder, BytesAreTheUTF8OfATextExactlyWhenTheyEqualItsEncoding)
{
    const QString face = u"\U0001F600"_s;
    // A pair that straddles the end of the first stretch of 64 Ki units.
    const QString straddling = QString(64 * 1024 - 1, u'a') + face + u"é"_s;
    const QString lone = u"a\xD800"_s + QString(1, u'b');
    const struct {
        const char* name;
        QString text;
    } texts[] = {
        { "empty", {} },
        { "ascii", u"plain words\n"_s },
        { "two and three bytes", u"é€ and\u2028"_s },
        { "pair across stretches", straddling },
        { "lone surrogate", lone },
        { "ascii across stretches", QString(70'000, u'a') },
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        std::vector<std::uint8_t> bytes = utf8Bytes(text);
        EXPECT_TRUE(isUTF8Of(bytes, text));
        bytes.push_back('x');
        EXPECT_FALSE(isUTF8Of(bytes, text));
        bytes.pop_back();
        if (!bytes.empty()) {
            bytes.back() ^= 1;
            EXPECT_FALSE(isUTF8Of(bytes, text));
            bytes.pop_back();
            EXPECT_FALSE(isUTF8Of(bytes, text));
        }
    }
    // A Latin-1 unit is not its own byte.
    const std::vector<std::uint8_t> latin1 { 0xE9, 'a' };
    EXPECT_FALSE(isUTF8Of(latin1, u"\u00E9a"_s));
}
