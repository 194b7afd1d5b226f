#include "Quorvane/Core/Document/TextDecoder.h"

#include "Platform/Unicode.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

#include <string_view>

namespace Quorvane::TextDecoder {

namespace {

enum class ByteOrder { littleEndian, bigEndian };

std::optional<QString> decodeUtf16(std::span<const std::uint8_t> bytes, ByteOrder order)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
    QChar* units = text.data();
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        const unsigned first = bytes[index];
        const unsigned second = bytes[index + 1];
        units[index / 2] = QChar(static_cast<char16_t>(
            order == ByteOrder::bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    // Every high surrogate needs a low one right after it, and no low surrogate may stand alone.
    const qsizetype count = text.size();
    for (qsizetype index = 0; index < count; ++index) {
        const QChar unit = units[index];
        if (unit.isHighSurrogate()) {
            if (index + 1 >= count || !units[index + 1].isLowSurrogate())
                return std::nullopt;
            ++index;
        } else if (unit.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return text;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::uint8_t first, std::uint8_t second)
{
    return bytes.size() >= 2 && bytes[0] == first && bytes[1] == second;
}

ByteOrder guessedByteOrder(std::span<const std::uint8_t> bytes)
{
    if (startsWith(bytes, 0xFF, 0xFE))
        return ByteOrder::littleEndian;
    if (startsWith(bytes, 0xFE, 0xFF))
        return ByteOrder::bigEndian;
    std::size_t zerosAtEven = 0;
    std::size_t zerosAtOdd = 0;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (bytes[index] == 0)
            ++(index % 2 == 0 ? zerosAtEven : zerosAtOdd);
    }
    return zerosAtEven > zerosAtOdd ? ByteOrder::bigEndian : ByteOrder::littleEndian;
}

// A byte that no 8-bit text holds (NUL, C0 controls other than tab, line feed, form feed and
// carriage return, DEL). Without one the bytes read as Latin-1, Windows-1252, KOI8 or a legacy
// CJK encoding just as well; every real UTF-16 text with a space, a digit, a line break, a
// Greek or Cyrillic letter or CJK punctuation has one.
bool holdsNonTextByte(std::span<const std::uint8_t> bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) {
        return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r') || byte == 0x7F;
    });
}

// Without a mark any even byte count decodes, so a reading counts only as text a person wrote:
// no control other than tab, line feed, form feed and carriage return (so no NUL), nothing
// unassigned (noncharacters included), no private-use character. Pairs are whole already.
bool isPlausibleText(const QString& text)
{
    const qsizetype count = text.size();
    for (qsizetype index = 0; index < count; ++index) {
        char32_t scalar = text[index].unicode();
        if (QChar::isHighSurrogate(scalar) && index + 1 < count) {
            scalar = QChar::surrogateToUcs4(text[index], text[index + 1]);
            ++index;
        }
        switch (Platform::generalCategory(scalar)) {
        case Platform::GeneralCategory::control:
            if (scalar != U'\t' && scalar != U'\n' && scalar != U'\f' && scalar != U'\r')
                return false;
            break;
        case Platform::GeneralCategory::unassigned:
        case Platform::GeneralCategory::privateUse:
        case Platform::GeneralCategory::surrogate:
            return false;
        default:
            break;
        }
    }
    return true;
}

std::optional<QString> decodePlausibleUtf16(std::span<const std::uint8_t> bytes, ByteOrder order)
{
    std::optional<QString> text = decodeUtf16(bytes, order);
    if (text && !isPlausibleText(*text))
        return std::nullopt;
    return text;
}

// Only one mark goes: a second U+FEFF is part of the text.
DecodedText withoutLeadingBOM(QString text, DecodedTextEncoding encoding)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return { std::move(text), encoding };
}

} // namespace

std::optional<DecodedText> decode(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return DecodedText {};
    if (startsWith(bytes, 0xFF, 0xFE)) {
        if (std::optional<QString> text = decodeUtf16(bytes, ByteOrder::littleEndian))
            return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16LE);
    }
    if (startsWith(bytes, 0xFE, 0xFF)) {
        if (std::optional<QString> text = decodeUtf16(bytes, ByteOrder::bigEndian))
            return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16BE);
    }
    if (Platform::isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return withoutLeadingBOM(lossyUtf8(bytes), DecodedTextEncoding::utf8);
    // Binary data and 8-bit texts of even length would otherwise come out as UTF-16 text, and a
    // save would write that text over them.
    if (!holdsNonTextByte(bytes))
        return std::nullopt;
    if (std::optional<QString> text = decodePlausibleUtf16(bytes, guessedByteOrder(bytes)))
        return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16);
    if (std::optional<QString> text = decodePlausibleUtf16(bytes, ByteOrder::littleEndian))
        return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16LE);
    if (std::optional<QString> text = decodePlausibleUtf16(bytes, ByteOrder::bigEndian))
        return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16BE);
    return std::nullopt;
}

QString lossyUtf8(std::span<const std::uint8_t> bytes)
{
    // QString::fromUtf8() would drop a leading mark, and with it the evidence of a second one.
    // Stateless: a sequence cut off at the end becomes U+FFFD instead of waiting for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8,
        QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace Quorvane::TextDecoder

namespace Quorvane {

std::vector<std::uint8_t> utf8Bytes(QStringView text)
{
    const QByteArray bytes = text.toUtf8();
    return { bytes.begin(), bytes.end() };
}

bool isUTF8Of(std::span<const std::uint8_t> bytes, QStringView text)
{
    // Each unit takes one to three bytes: lengths outside that cannot match.
    if (std::ssize(bytes) < text.size() || std::ssize(bytes) > 3 * text.size())
        return false;
    constexpr qsizetype stretch = 64 * 1024;
    std::size_t at = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = std::min(text.size(), start + stretch);
        // A surrogate pair is encoded whole.
        if (end < text.size() && text[end - 1].isHighSurrogate())
            ++end;
        // Mostly ASCII: a unit below 0x80 equal to its byte is its own encoding, and a check
        // of the whole stretch at once needs no encoding.
        if (const auto length = static_cast<std::size_t>(end - start); bytes.size() - at >= length) {
            const char16_t* units = text.utf16() + start;
            const std::uint8_t* from = bytes.data() + at;
            unsigned differs = 0;
            for (std::size_t unit = 0; unit < length; ++unit)
                differs |= (units[unit] ^ from[unit]) | (units[unit] & 0xFF80U);
            if (differs == 0) {
                at += length;
                start = end;
                continue;
            }
        }
        const QByteArray encoded = text.sliced(start, end - start).toUtf8();
        const auto size = static_cast<std::size_t>(encoded.size());
        if (bytes.size() - at < size || std::memcmp(encoded.constData(), bytes.data() + at, size) != 0)
            return false;
        at += size;
        start = end;
    }
    return at == bytes.size();
}

} // namespace Quorvane
