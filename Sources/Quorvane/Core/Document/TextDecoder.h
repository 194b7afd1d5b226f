#pragma once

#include "Quorvane/Core/Document/DecodedTextEncoding.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Quorvane {

struct DecodedText {
    QString text; // without a leading byte-order mark
    DecodedTextEncoding encoding = DecodedTextEncoding::utf8;

    bool operator==(const DecodedText&) const = default;
};

// Turns the bytes of a file or of standard input into text. Tries, in order: a UTF-16 byte-order
// mark (FF FE little-endian, FE FF big-endian), strict UTF-8, generic UTF-16, then UTF-16 LE and BE.
// Generic UTF-16 takes the byte order from a mark; without one it reads the order that puts more
// zero bytes in the high half of a unit (ASCII-range text), and little-endian on a tie, the order
// Linux and Windows tools write. UTF-16 decoding is strict: an odd byte count or an unpaired
// surrogate fails, so the next step is tried. Without a mark, UTF-16 counts only for bytes that
// no 8-bit text holds (a NUL or another control byte) and only when every character is one a
// text holds: assigned, not private-use, no control but tab, line feed, form feed and carriage
// return. Binary data and Latin-1 text so find no encoding.
namespace TextDecoder {

// No result when no encoding accepts the bytes. Empty input is empty UTF-8 text.
std::optional<DecodedText> decode(std::span<const std::uint8_t> bytes);

// The bytes read as UTF-8, each invalid sequence replaced by U+FFFD; a mark stays in the text.
QString lossyUtf8(std::span<const std::uint8_t> bytes);

} // namespace TextDecoder

// The text's UTF-8 bytes, without a byte-order mark: what a save writes.
std::vector<std::uint8_t> utf8Bytes(QStringView text);
// Whether `bytes` are exactly utf8Bytes(text). Encodes a stretch at a time and stops at the first
// difference, so no copy of a long text is made.
bool isUTF8Of(std::span<const std::uint8_t> bytes, QStringView text);

} // namespace Quorvane
