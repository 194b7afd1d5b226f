/*
 * Turns bytes into text and names the encoding that fitted. A UTF-16 byte order mark is tried
 * first, then strict UTF-8, then UTF-16 in the order the zero bytes suggest, then in each order.
 * Every UTF-16 attempt rejects malformed input, so a failed one falls through to the next; if all
 * fail, there is no result.
 */
#include "Quorvane/Core/TextDecoder.h"

#include "Platform/Unicode.h"

#include <QStringDecoder>

#include <string_view>

namespace Quorvane::TextDecoder {

namespace {

enum class ByteOrder { littleEndian, bigEndian };

std::optional<QString> decodeUtf16(std::span<const std::uint8_t> bytes, ByteOrder order)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    // Left unfilled because the loop writes each unit before the check below reads it.
    QString text(static_cast<qsizetype>(bytes.size() / 2), Qt::Uninitialized);
    QChar* units = text.data();
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        const unsigned first = bytes[index];
        const unsigned second = bytes[index + 1];
        // The bytes 41 00 give U+0041 in little-endian order and U+4100 in big-endian.
        units[index / 2] = QChar(static_cast<char16_t>(order == ByteOrder::bigEndian ? (first << 8) | second
                                                                                    : (second << 8) | first));
    }
    // Every high surrogate needs a low one right after it, and no low surrogate may stand alone.
    const qsizetype count = text.size();
    for (qsizetype index = 0; index < count; ++index) {
        const QChar unit = units[index];
        if (unit.isHighSurrogate()) {
            if (index + 1 >= count || !units[index + 1].isLowSurrogate())
                return std::nullopt;
            // Steps over the low half just checked, or the next turn would reject it as a lone
            // one.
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
    // Latin letters have a zero high byte: 00 41 puts it at an even index, so big-endian wins. A
    // tie, also one without zeros, gives little-endian.
    return zerosAtEven > zerosAtOdd ? ByteOrder::bigEndian : ByteOrder::littleEndian;
}

// Only one mark goes: a second U+FEFF is part of the text.
DecodedText withoutLeadingBOM(QString text, DecodedTextEncoding encoding)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return {std::move(text), encoding};
}

} // namespace

std::optional<DecodedText> decode(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return DecodedText{};
    if (startsWith(bytes, 0xFF, 0xFE)) {
        if (std::optional<QString> text = decodeUtf16(bytes, ByteOrder::littleEndian))
            return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16LE);
    }
    if (startsWith(bytes, 0xFE, 0xFF)) {
        if (std::optional<QString> text = decodeUtf16(bytes, ByteOrder::bigEndian))
            return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16BE);
    }
    // UTF-8 goes before unmarked UTF-16 because plain ASCII of even length passes as UTF-16 too:
    // 48 69 would become the single unit U+6948.
    if (Platform::isValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return withoutLeadingBOM(lossyUtf8(bytes), DecodedTextEncoding::utf8);
    if (std::optional<QString> text = decodeUtf16(bytes, guessedByteOrder(bytes)))
        return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16);
    // Reached when the guess failed. For 41 D8 the guess is little-endian, and D841 lacks its low
    // half; big-endian then gives U+41D8.
    if (std::optional<QString> text = decodeUtf16(bytes, ByteOrder::littleEndian))
        return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16LE);
    if (std::optional<QString> text = decodeUtf16(bytes, ByteOrder::bigEndian))
        return withoutLeadingBOM(std::move(*text), DecodedTextEncoding::utf16BE);
    return std::nullopt;
}

QString lossyUtf8(std::span<const std::uint8_t> bytes)
{
    // QString::fromUtf8() would drop a leading mark, and with it the evidence of a second one.
    // Stateless: a sequence cut off at the end becomes U+FFFD instead of waiting for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // The decoder's result is converted lazily, so it turns into a QString here, while the decoder
    // and the bytes still exist.
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace Quorvane::TextDecoder
