/*
 * Checks how raw bytes become text. A table of byte sequences goes through TextDecoder::decode,
 * and text and encoding are compared together, with no value expected where no reading fits. The
 * rows follow the order of the attempts: a byte order mark, then UTF-8, then UTF-16. lossyUtf8,
 * which replaces what it cannot read, is checked apart.
 */
#include "Quorvane/Core/TextDecoder.h"

#include "QtPrinting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Quorvane;
using namespace Qt::StringLiterals;

namespace Quorvane {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DecodedText.
void PrintTo(const DecodedText& decoded, std::ostream* out)
{
    PrintTo(decoded.text, out);
    *out << " in " << rawValue(decoded.encoding).toStdString();
}

} // namespace Quorvane

TEST(TextDecoder, DecodesByMarkThenUtf8ThenUtf16)
{
    using enum DecodedTextEncoding;
    struct Case { const char* name; std::vector<std::uint8_t> bytes; std::optional<DecodedText> expected; };
    // Valid UTF-8 wins even where zero bytes look like UTF-16, as in "utf8 nul bytes". In "falls
    // back to le" two of three zeros sit at even offsets, so big-endian is guessed; its last unit
    // D800 is unpaired, and little-endian gives 4100 4200 00D8.
    const Case cases[] = {
        {"empty", {}, DecodedText{u""_s, utf8}},
        {"utf8 mark", {0xEF, 0xBB, 0xBF, 'a', 'b', 'c'}, DecodedText{u"abc"_s, utf8}},
        {"utf8 two marks", {0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 'x'}, DecodedText{u"\uFEFFx"_s, utf8}},
        {"utf8 no mark", {'h', 0xC3, 0xA9, '\r', '\n'}, DecodedText{u"h\u00E9\r\n"_s, utf8}},
        {"utf8 nul bytes", {'a', 0x00, 'b', 0x00}, DecodedText{QStringView(u"a\0b\0", 4).toString(), utf8}},
        {"le mark", {0xFF, 0xFE, 0x61, 0x00}, DecodedText{u"a"_s, utf16LE}},
        {"be mark", {0xFE, 0xFF, 0x00, 0x61}, DecodedText{u"a"_s, utf16BE}},
        {"le two marks", {0xFF, 0xFE, 0xFF, 0xFE, 0x61, 0x00}, DecodedText{u"\uFEFFa"_s, utf16LE}},
        {"le surrogate pair", {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}, DecodedText{u"\U0001F600"_s, utf16LE}},
        {"mark only", {0xFF, 0xFE}, DecodedText{u""_s, utf16LE}},
        {"single ff", {0xFF}, std::nullopt},
        {"le mark odd length", {0xFF, 0xFE, 0x61, 0x00, 0x62}, std::nullopt},
        {"be mark odd length", {0xFE, 0xFF, 0x00, 0x61, 0x00}, std::nullopt},
        {"invalid utf8 odd length", {0xC3, 0x28, 0xFF}, std::nullopt},
        // Without a mark, the side the zero bytes fall on picks the order.
        {"le no mark", {0xE9, 0x00, 0x61, 0x00}, DecodedText{u"\u00E9a"_s, utf16}},
        {"be no mark", {0x00, 0xE9, 0x00, 0x61}, DecodedText{u"\u00E9a"_s, utf16}},
        {"no zeros reads le", {0x2D, 0x4E, 0x87, 0x65}, DecodedText{u"\u4E2D\u6587"_s, utf16}},
        {"invalid utf8 even length", {0xC3, 0x28}, DecodedText{u"\u28C3"_s, utf16}},
        // The guessed order holds an unpaired surrogate, so the explicit orders follow.
        {"falls back to le", {0x00, 0x41, 0x00, 0x42, 0xD8, 0x00}, DecodedText{u"\u4100\u4200\u00D8"_s, utf16LE}},
        {"falls back to be", {0x41, 0x00, 0x42, 0x00, 0x00, 0xD8}, DecodedText{u"\u4100\u4200\u00D8"_s, utf16BE}},
        {"le mark with lone surrogate", {0xFF, 0xFE, 0x00, 0xD8}, DecodedText{u"\uFFFE\u00D8"_s, utf16BE}},
        {"lone surrogates both ways", {0xDC, 0x00, 0x00, 0xDC}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextDecoder::decode(c.bytes), c.expected);
    }
}

TEST(TextDecoder, LossyUtf8KeepsTheMark)
{
    // EF BB BF stays as U+FEFF; the stray FF and the cut-off C3 become one U+FFFD each.
    EXPECT_EQ(TextDecoder::lossyUtf8(std::vector<std::uint8_t>{0xEF, 0xBB, 0xBF, 'a', 0xFF, 0xC3}), u"\uFEFFa\uFFFD\uFFFD"_s);
}
