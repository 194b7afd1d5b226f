#pragma once

#include "Quorvane/Core/Document/QuorvaneDocumentState.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The hex view's byte work: the byte edits, the byte find and the small parsers
// they share. Pure functions over a tab's bytes and selection, so the window only applies results.
namespace Quorvane {

using ByteSpan = std::span<const std::uint8_t>;

// "0x"/"0X" and base-16 digits, or a signed decimal; none when unreadable or beyond 64 bits.
std::optional<std::int64_t> parseFlexibleInt(QStringView text);
// One byte in base 16 ("ff", "+0A"); no "0x" prefix, at most FF.
std::optional<std::uint8_t> parseByteValue(QStringView text);
// UTF-8 with one U+FFFD per maximal ill-formed subpart; never fails.
QString lossyUTF8Decode(ByteSpan bytes);
// How many bytes are not part of well-formed UTF-8: those lossyUTF8Decode() replaces.
qsizetype unreadableUTF8ByteCount(ByteSpan bytes);

// First offset at or after `start` where `needle` occurs; a negative start counts as 0.
std::optional<qsizetype> findBytes(ByteSpan needle, ByteSpan haystack, qsizetype start);

inline constexpr char16_t editByteErrorText[] = u"Edit Byte: invalid offset or value.";

// Replaces the byte at the offset and selects it; false (nothing changed) when either text is
// unreadable or the offset lies outside the bytes.
// The buffer is copied (when shared) only for an edit that happens.
bool editByte(SharedBytes& bytes, IndexRange& selection, QStringView offsetText, QStringView valueText);
// Inserts a 00 at the caret (clamped to the bytes) and selects it.
void insertByte(SharedBytes& bytes, IndexRange& selection);
// Removes the selection, or the byte at the caret; false when there was nothing to remove.
bool deleteByteAtSelection(SharedBytes& bytes, IndexRange& selection);

// A query confirmed in the byte-find prompt.
struct HexFindQuery {
    QString raw;

    // The query as an address (the flexible integer rule).
    std::optional<std::int64_t> addressJump() const;
    // Quoted text, an even run of hex digits (blanks ignored), or else the text's own bytes.
    std::optional<std::vector<std::uint8_t>> byteNeedle() const;

    bool operator==(const HexFindQuery&) const = default;
};

// Trims the tab and the space separators; empty input gives no query.
std::optional<HexFindQuery> makeHexFindQuery(QStringView fieldText);

// The one query every window's Find Next repeats; lives until the process ends.
std::optional<HexFindQuery>& lastHexQuery();

struct HexFindOutcome {
    IndexRange selection;
    // The error line: none clears it.
    std::optional<QString> error;

    bool operator==(const HexFindOutcome&) const = default;
};

// An address jump, or the next occurrence after the selection's start, wrapping once.
HexFindOutcome runHexFind(const HexFindQuery& query, ByteSpan bytes, IndexRange selection);

} // namespace Quorvane
