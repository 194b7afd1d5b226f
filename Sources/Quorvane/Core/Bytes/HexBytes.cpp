/*
 * Parses the offsets, byte values and find queries typed for the hex view, and applies edits and
 * searches to the bytes. The edits change the bytes and the selection in place, so the two stay in
 * step after a success. A find query passes from makeHexFindQuery() to runHexFind(), which tries
 * it as an address first and as a byte pattern only when it does not read as a number.
 */
#include "Quorvane/Core/Bytes/HexBytes.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <string>
#include <string_view>

namespace Quorvane {

using namespace Qt::StringLiterals;

namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A whole-string signed 64-bit number with an optional "+" or "-".
std::optional<std::int64_t> parseSigned(std::string_view text, int base)
{
    // std::from_chars takes a minus but no plus, so the plus is removed here. "+-5" must then be
    // refused, or it would read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Leftover characters leave `end` short of the text, so "12z" is refused instead of reading as
    // 12.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> parseFlexibleInt(QStringView text)
{
    const std::string utf8 = text.toString().toStdString();
    const std::string_view trimmed = Platform::trimmedHorizontalWhitespace(utf8);
    if (trimmed.starts_with("0x") || trimmed.starts_with("0X"))
        return parseSigned(trimmed.substr(2), 16);
    return parseSigned(trimmed, 10);
}

std::optional<std::uint8_t> parseByteValue(QStringView text)
{
    const std::string utf8 = text.toString().toStdString();
    std::string_view digits = Platform::trimmedWhiteSpace(utf8);
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    // This also refuses "0x1F" and a second sign, since neither "x" nor "+" is a hex digit.
    if (digits.empty() || !std::ranges::all_of(digits, isHexDigit))
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // The number of digits is not limited, only the value: "000F" gives 15, while "100" is 256 and
    // refused.
    if (error != std::errc() || end != digits.data() + digits.size() || value > 0xFF)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

QString lossyUTF8Decode(ByteSpan bytes)
{
    const std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (Platform::isValidUtf8(utf8))
        return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // Only ill-formed input pays for this rebuild. The bytes 41 FF 42 become "A", U+FFFD, "B",
    // which is five bytes of UTF-8, so the text can outgrow its source.
    std::string mended;
    mended.reserve(utf8.size() + 16);
    for (std::size_t index = 0; index < utf8.size();)
        Platform::appendUtf8(mended, Platform::nextScalar(utf8, index));
    return QString::fromStdString(mended);
}

qsizetype unreadableUTF8ByteCount(ByteSpan bytes)
{
    const std::string_view utf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (Platform::isValidUtf8(utf8))
        return 0;
    qsizetype count = 0;
    for (std::size_t index = 0; index < utf8.size();) {
        // nextScalar() moves `index` past what it read, so the difference from `start` is the
        // length of that piece. The bytes 41 FF 42 count 1.
        const std::size_t start = index;
        // A U+FFFD that was in the bytes is well-formed: its three bytes are EF BF BD.
        if (Platform::nextScalar(utf8, index) == U'\uFFFD'
            && utf8.substr(start, index - start) != "\xEF\xBF\xBD")
            count += static_cast<qsizetype>(index - start);
    }
    return count;
}

std::optional<qsizetype> findBytes(ByteSpan needle, ByteSpan haystack, qsizetype start)
{
    start = std::max<qsizetype>(start, 0);
    const auto count = static_cast<qsizetype>(haystack.size());
    // An empty needle must stop here, because std::search would report it as found at `start`. The
    // last test keeps the iterator below inside the haystack.
    if (needle.empty() || needle.size() > haystack.size() || start >= count)
        return std::nullopt;
    // Horspool gives the plain scan's first hit without its cost on long patterns.
    const auto found = std::search(haystack.begin() + start, haystack.end(),
        std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    if (found == haystack.end())
        return std::nullopt;
    // Measured from the beginning of the haystack, not from `start`, so the result is an offset
    // into the bytes.
    return static_cast<qsizetype>(found - haystack.begin());
}

bool editByte(SharedBytes& bytes, IndexRange& selection, QStringView offsetText, QStringView valueText)
{
    const std::optional<std::int64_t> offset = parseFlexibleInt(offsetText);
    const std::optional<std::uint8_t> value = parseByteValue(valueText);
    // All checks come before edit(), so a refused edit leaves the buffer shared. With 16 bytes,
    // "0x0F" is the last valid offset and "16" is refused.
    if (!offset || !value || *offset < 0 || static_cast<std::uint64_t>(*offset) >= bytes.size())
        return false;
    bytes.edit()[static_cast<std::size_t>(*offset)] = *value;
    selection = { static_cast<qsizetype>(*offset), 1 };
    return true;
}

void insertByte(SharedBytes& bytes, IndexRange& selection)
{
    // The upper bound is the size itself, not the last index: a caret at the end appends, and
    // empty bytes can receive their first byte.
    const qsizetype index
        = std::clamp<qsizetype>(selection.location, 0, static_cast<qsizetype>(bytes.size()));
    std::vector<std::uint8_t>& edited = bytes.edit();
    edited.insert(edited.begin() + index, std::uint8_t { 0 });
    selection = { index, 1 };
}

bool deleteByteAtSelection(SharedBytes& bytes, IndexRange& selection)
{
    if (bytes.empty())
        return false;
    const auto count = static_cast<qsizetype>(bytes.size());
    const qsizetype start = std::max<qsizetype>(selection.location, 0);
    // A bare caret has length 0 and counts as one byte, the one it stands on.
    const qsizetype length = std::max<qsizetype>(selection.length, 1);
    // Comparing with count - length avoids a sum that could overflow. With 10 bytes, start 8 and
    // length 5, 8 > 5 holds, so the end is 10 and two bytes go.
    const qsizetype end = start > count - length ? count : start + length;
    // A caret just past the last byte has nothing to remove.
    if (start >= end)
        return false;
    std::vector<std::uint8_t>& edited = bytes.edit();
    edited.erase(edited.begin() + start, edited.begin() + end);
    const auto newCount = static_cast<qsizetype>(bytes.size());
    // The caret stays where the removed bytes began, or steps back to the last byte left: removing
    // bytes 8 and 9 of 10 puts it at 7. When no bytes are left, the outer maximum turns -1 into 0.
    selection = { std::max<qsizetype>(std::min(start, newCount - 1), 0), 0 };
    return true;
}

std::optional<std::int64_t> HexFindQuery::addressJump() const
{
    return parseFlexibleInt(raw);
}

// The result is an empty needle, not none, for a query of two quotes alone; runHexFind() refuses
// both.
std::optional<std::vector<std::uint8_t>> HexFindQuery::byteNeedle() const
{
    const std::string utf8 = raw.toStdString();
    const std::string_view trimmed = Platform::trimmedHorizontalWhitespace(utf8);
    const auto textBytes
        = [](std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    // The size test keeps a lone quote from serving as both opening and closing mark; it is
    // searched for as text.
    if (trimmed.size() >= 2 && trimmed.front() == '"' && trimmed.back() == '"')
        return textBytes(trimmed.substr(1, trimmed.size() - 2));
    std::string compact;
    // Blanks are dropped by whole scalars, so "DE AD be" becomes "DEADbe" and then the bytes DE AD
    // BE.
    for (std::size_t index = 0; index < trimmed.size();) {
        const std::size_t scalarStart = index;
        const char32_t scalar = Platform::nextScalar(trimmed, index);
        if (!Platform::isWhitespaceOrNewline(scalar))
            compact.append(trimmed.substr(scalarStart, index - scalarStart));
    }
    // "ABC" has an odd number of digits and so means the text bytes 41 42 43. Quotes force the
    // text reading of something like "face", which would otherwise be FA CE.
    if (compact.empty() || compact.size() % 2 != 0 || !std::ranges::all_of(compact, isHexDigit))
        return textBytes(trimmed);
    std::vector<std::uint8_t> needle;
    needle.reserve(compact.size() / 2);
    for (std::size_t i = 0; i < compact.size(); i += 2) {
        unsigned value = 0;
        std::from_chars(compact.data() + i, compact.data() + i + 2, value, 16);
        needle.push_back(static_cast<std::uint8_t>(value));
    }
    return needle;
}

std::optional<HexFindQuery> makeHexFindQuery(QStringView fieldText)
{
    const std::string utf8 = fieldText.toString().toStdString();
    const std::string_view trimmed = Platform::trimmedHorizontalWhitespace(utf8);
    if (trimmed.empty())
        return std::nullopt;
    return HexFindQuery { QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size())) };
}

std::optional<HexFindQuery>& lastHexQuery()
{
    // Handed out by reference, so callers both read and replace the query through it. No lock
    // guards it: use it from one thread.
    static std::optional<HexFindQuery> query;
    return query;
}

HexFindOutcome runHexFind(const HexFindQuery& query, ByteSpan bytes, IndexRange selection)
{
    const auto count = static_cast<qsizetype>(bytes.size());
    // Anything that parses as a number is settled here and never searched for: "1234" is an
    // address, while "12 34" fails to parse and becomes the bytes 12 34.
    if (const std::optional<std::int64_t> address = query.addressJump()) {
        if (*address >= 0 && *address < count)
            return { { static_cast<qsizetype>(*address), 0 }, std::nullopt };
        // Both values print as their low 32 bits, as the message always has.
        return { selection,
            QString::asprintf("Address 0x%X out of range (0..0x%X).",
                static_cast<unsigned>(static_cast<std::uint32_t>(*address)),
                static_cast<unsigned>(static_cast<std::uint32_t>(count - 1))) };
    }
    const std::optional<std::vector<std::uint8_t>> needle = query.byteNeedle();
    if (!needle || needle->empty())
        return { selection, u"Could not interpret \"%1\" as address, hex, or text."_s.arg(query.raw) };
    // Starting one past the selection's start, not its end, also finds overlapping hits: in AA AA
    // AA, the needle AA AA is found at 0, then at 1.
    const qsizetype start = std::max<qsizetype>(selection.location + 1, 0);
    std::optional<qsizetype> hit = findBytes(*needle, bytes, start);
    // The second pass covers everything from 0, so a sole occurrence that is already selected is
    // found again.
    if (!hit)
        hit = findBytes(*needle, bytes, 0);
    if (!hit)
        return { selection, u"No match for %1."_s.arg(query.raw) };
    return { { *hit, static_cast<qsizetype>(needle->size()) }, std::nullopt };
}

} // namespace Quorvane
