#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace Quorvane {

// The encoding a file's text was decoded from; the header shows its raw value as a badge.
enum class DecodedTextEncoding {
    utf8, // "UTF-8"
    utf16LE, // "UTF-16 LE"
    utf16BE, // "UTF-16 BE"
    utf16, // "UTF-16": byte order from the mark, else guessed (see TextDecoder)
};

constexpr std::array<DecodedTextEncoding, 4> allDecodedTextEncodings { DecodedTextEncoding::utf8,
    DecodedTextEncoding::utf16LE, DecodedTextEncoding::utf16BE, DecodedTextEncoding::utf16 };

QString rawValue(DecodedTextEncoding encoding);
// Exactly one of the four raw values, case-sensitively.
std::optional<DecodedTextEncoding> decodedTextEncodingFromRawValue(QStringView raw);

} // namespace Quorvane
