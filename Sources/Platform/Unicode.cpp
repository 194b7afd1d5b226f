/*
 * Decodes, encodes, measures and cuts UTF-8 text, with ICU for case mapping, normalization,
 * character properties and cluster breaks. nextScalar carries the walks over scalars: it moves an
 * index past one scalar at a time, and malformed input reads as U+FFFD instead of failing. UTF-16
 * lengths and offsets are summed from each scalar's width, 1 or 2 units. Cluster counts and
 * prefixes skip the break rules where the text is simple and otherwise use a break iterator kept
 * per thread. Trimming and graphemePrefix return views into the caller's text, which must outlive
 * them.
 */
#include "Platform/Unicode.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Platform {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// char may be signed; without the unsigned type a byte such as 0xC3 would compare as a negative
// number in the range tests.
std::uint8_t byteAt(std::string_view text, std::size_t index)
{
    return static_cast<std::uint8_t>(text[index]);
}

// ICU puts U+FFFD in place of ill-formed bytes. The length is passed as 32 bits, so the text must
// stay below 2 GiB.
icu::UnicodeString toUnicodeString(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

std::string fromUnicodeString(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The decoded scalar that ends at `end`, and where it starts; a malformed tail is one byte.
char32_t previousScalar(std::string_view utf8, std::size_t end, std::size_t& start)
{
    // `end` must be at least 1. The walk goes back over continuation bytes (10xxxxxx), at most
    // three of them, since a scalar has at most four bytes.
    std::size_t candidate = end - 1;
    const std::size_t lowest = end >= 4 ? end - 4 : 0;
    while (candidate > lowest && (byteAt(utf8, candidate) & 0xC0) == 0x80)
        --candidate;
    std::size_t index = candidate;
    const char32_t scalar = nextScalar(utf8, index);
    // The forward decode counts only if it stops exactly at `end`. For "é" (C3 A9) with end 2, the
    // candidate moves from 1 to 0, the decode ends at 2 and start becomes 0. In "a" followed by a
    // stray A9, the decode from "a" ends at 1, so the stray byte alone is taken.
    if (index == end) {
        start = candidate;
        return scalar;
    }
    start = end - 1;
    return replacementCharacter;
}

// A scalar that forms a cluster of its own next to any other such scalar, CR LF aside.
bool isSimpleClusterScalar(char32_t scalar)
{
    // Combining marks begin at U+0300; below it nothing extends a neighbour, so the property
    // lookup can be skipped.
    if (scalar < 0x300)
        return true;
    switch (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_OTHER:
    case U_GCB_CONTROL:
    case U_GCB_CR:
    case U_GCB_LF:
        return true;
    // Marks, joiners, Hangul syllable parts and regional indicators, among others, can fuse with a
    // neighbour and need the full rules.
    default:
        return false;
    }
}

// Moves `begin` forward and then `end` backward, one whole scalar at a time, so a multi-byte
// character is never split. The second loop stops at `begin`, so a text made up of trimmed scalars
// gives an empty view. Malformed bytes read as U+FFFD, which none of the predicates used here
// accepts, so trimming stops at them.
template <typename Predicate> std::string_view trimmedBy(std::string_view utf8, Predicate isTrimmed)
{
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!isTrimmed(nextScalar(utf8, next)))
            break;
        begin = next;
    }
    std::size_t end = utf8.size();
    while (end > begin) {
        std::size_t start = end;
        if (!isTrimmed(previousScalar(utf8, end, start)))
            break;
        end = start;
    }
    return utf8.substr(begin, end - begin);
}

} // namespace

// `index` must be below the text's size. It advances by at least one byte even on malformed input,
// which is what lets every loop built on this end. After the lead byte, `low` and `high` bound the
// next byte; a byte outside them is left unread.
char32_t nextScalar(std::string_view utf8, std::size_t& index)
{
    const std::uint8_t lead = byteAt(utf8, index++);
    if (lead < 0x80)
        return lead;
    int needed = 0;
    char32_t scalar = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 could only start overlong forms of ASCII, so two-byte leads begin at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        scalar = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        scalar = lead & 0x0Fu;
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // encode a surrogate (D800 to DFFF).
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        scalar = lead & 0x07u;
        // After F0, a second byte below 90 would be overlong; after F4, one above 8F would exceed
        // U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return replacementCharacter;
    }
    for (int i = 0; i < needed; ++i) {
        if (index >= utf8.size())
            return replacementCharacter;
        const std::uint8_t next = byteAt(utf8, index);
        if (next < low || next > high)
            return replacementCharacter; // the offending byte starts the next scalar
        // The narrowed range applies to the second byte only; later ones may be anything from 80
        // to BF.
        low = 0x80;
        high = 0xBF;
        scalar = (scalar << 6) | (next & 0x3Fu);
        ++index;
    }
    return scalar;
}

// Surrogates and values beyond U+10FFFF have no UTF-8 form and are written as U+FFFD, so the
// output stays well-formed. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C,
// which is E2 82 AC.
void appendUtf8(std::string& out, char32_t scalar)
{
    if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF))
        scalar = replacementCharacter;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

bool isValidUtf8(std::string_view text)
{
    std::size_t index = 0;
    while (index < text.size()) {
        // Runs of ASCII, the common case, are checked eight bytes at a time.
        while (index + 8 <= text.size()) {
            // The copy avoids an unaligned read. The mask tests the top bit of all eight bytes, so
            // byte order does not matter.
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + index, sizeof word);
            if ((word & 0x8080808080808080u) != 0)
                break;
            index += 8;
        }
        if (index >= text.size())
            break;
        if (byteAt(text, index) < 0x80) {
            ++index;
            continue;
        }
        const std::size_t start = index;
        if (nextScalar(text, index) == replacementCharacter) {
            // A real U+FFFD is three bytes EF BF BD; anything else that decoded to it was malformed.
            if (index - start != 3 || byteAt(text, start) != 0xEF)
                return false;
        }
    }
    return true;
}

std::string latin1ToUtf8(std::string_view latin1)
{
    std::string utf8;
    utf8.reserve(latin1.size());
    // Going through unsigned char keeps E9 as U+00E9; a negative char would widen to a huge value
    // and be written as U+FFFD.
    for (const char c : latin1)
        appendUtf8(utf8, static_cast<unsigned char>(c));
    return utf8;
}

std::string utf8ToLatin1(std::string_view utf8)
{
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t index = 0; index < utf8.size();) {
        const char32_t scalar = nextScalar(utf8, index);
        // Malformed input becomes "?" too, since U+FFFD lies above 0xFF. Each scalar gives one
        // byte, so the result is never longer than the input.
        latin1.push_back(scalar <= 0xFF ? static_cast<char>(scalar) : '?');
    }
    return latin1;
}

std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    // Enough for the whole result: no scalar takes more UTF-16 units than it took bytes.
    out.reserve(utf8.size());
    std::size_t index = 0;
    while (index < utf8.size()) {
        const char32_t scalar = nextScalar(utf8, index);
        if (scalar >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset after the shift.
            // U+1F600 gives 0xD7C0 + 0x7D = D83D, then 0xDC00 | 0x200 = DE00.
            out.push_back(static_cast<char16_t>(0xD7C0 + (scalar >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (scalar & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(scalar));
        }
    }
    return out;
}

std::string toUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        // Only a high surrogate directly followed by a low one forms a pair. D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the extra ++i skips the low half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00
            && utf16[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00));
            ++i;
        } else {
            appendUtf8(out, unit); // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

std::int64_t utf16Length(std::string_view utf8)
{
    std::int64_t length = 0;
    std::size_t index = 0;
    while (index < utf8.size()) {
        // ASCII bytes are one unit each and need no decoding.
        if (byteAt(utf8, index) < 0x80) {
            ++index;
            ++length;
            continue;
        }
        length += nextScalar(utf8, index) >= 0x10000 ? 2 : 1;
    }
    return length;
}

std::size_t utf8OffsetOfUtf16(std::string_view utf8, std::int64_t utf16Offset)
{
    std::int64_t units = 0;
    std::size_t index = 0;
    // A zero or negative offset never enters the loop and gives 0; one past the end gives the
    // text's size.
    while (index < utf8.size() && units < utf16Offset) {
        const std::size_t start = index;
        const std::int64_t width = nextScalar(utf8, index) >= 0x10000 ? 2 : 1;
        // In "a😀b", offset 2 falls between the emoji's two units: 1 + 2 > 2, so byte 1, where the
        // emoji starts, is returned.
        if (units + width > utf16Offset)
            return start;
        units += width;
    }
    return index;
}

std::int64_t utf16OffsetOfUtf8(std::string_view utf8, std::size_t byteOffset)
{
    // An offset past the end counts the whole text. One inside a scalar cuts it, and the cut piece
    // counts as one unit: offset 1 in "é" gives 1.
    return utf16Length(utf8.substr(0, std::min(byteOffset, utf8.size())));
}

namespace {

// Calls `visit` with every cluster boundary after the start of a non-empty text, in order, until
// it returns false.
template <typename Visitor> void forEachGraphemeBoundary(std::string_view utf8, Visitor visit)
{
    // `visit` must not start another walk on the same thread, because both would move the one
    // shared iterator.
    UErrorCode status = U_ZERO_ERROR;
    // Creating a break iterator loads rules; one per thread is kept.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // `status` reports creation only on the thread's first call. If that failed, the iterator
    // stays null and later calls throw here as well.
    if (!iterator || U_FAILURE(status))
        throw std::runtime_error("grapheme break rules are unavailable");
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, utf8.data(), static_cast<std::int64_t>(utf8.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("text could not be opened for grapheme breaking");
    // setText puts the iterator at 0, so the first next() gives the end of the first cluster. Over
    // UTF-8 the positions are byte offsets and need no conversion.
    iterator->setText(&text, status);
    for (std::int32_t boundary = iterator->next(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        if (!visit(static_cast<std::size_t>(boundary)))
            break;
    }
    utext_close(&text);
}

} // namespace

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8)
{
    // An empty text has the single boundary 0; the break rules are not run for it.
    std::vector<std::size_t> boundaries { 0 };
    if (!utf8.empty()) {
        forEachGraphemeBoundary(utf8, [&](std::size_t boundary) {
            boundaries.push_back(boundary);
            return true;
        });
    }
    return boundaries;
}

std::int64_t graphemeCount(std::string_view utf8)
{
    // Two ASCII characters other than CR LF always have a boundary between them, so only the
    // stretches around other characters need the break rules: mostly-ASCII text counts fast.
    std::int64_t count = 0;
    // `start` is a known cluster boundary, so each stretch can be counted apart from the text
    // before it. In "ae" + U+0301 + "b", the break after "a" is certain; the remaining four bytes
    // go to the rules, which find two clusters, three in all.
    std::size_t start = 0;
    for (std::size_t i = 1; i <= utf8.size(); ++i) {
        const bool certainBoundary = i == utf8.size()
            || (byteAt(utf8, i - 1) < 0x80 && byteAt(utf8, i) < 0x80
                && !(utf8[i - 1] == '\r' && utf8[i] == '\n'));
        if (!certainBoundary)
            continue;
        // A stretch of one byte can only be one cluster.
        if (i - start == 1) {
            ++count;
        } else {
            forEachGraphemeBoundary(utf8.substr(start, i - start), [&](std::size_t) {
                ++count;
                return true;
            });
        }
        start = i;
    }
    return count;
}

std::int64_t graphemeCountUpTo(std::u16string_view utf16, std::int64_t limit)
{
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator || U_FAILURE(status))
        throw std::runtime_error("grapheme break rules are unavailable");
    std::int64_t count = 0;
    std::size_t start = 0;
    // As in graphemeCount: only the stretches around non-ASCII units need the break rules.
    for (std::size_t i = 1; i <= utf16.size() && count < limit; ++i) {
        const bool certainBoundary = i == utf16.size()
            || (utf16[i - 1] < 0x80 && utf16[i] < 0x80 && !(utf16[i - 1] == u'\r' && utf16[i] == u'\n'));
        if (!certainBoundary)
            continue;
        // Boundaries are counted relative to the stretch; only their number matters here, not
        // their positions.
        if (i - start == 1) {
            ++count;
        } else {
            UText text = UTEXT_INITIALIZER;
            utext_openUChars(&text, utf16.data() + start, static_cast<std::int64_t>(i - start), &status);
            if (U_FAILURE(status))
                throw std::runtime_error("text could not be opened for grapheme breaking");
            iterator->setText(&text, status);
            for (std::int32_t boundary = iterator->next();
                 boundary != icu::BreakIterator::DONE && count < limit; boundary = iterator->next())
                ++count;
            utext_close(&text);
        }
        start = i;
    }
    return std::min(count, limit);
}

std::string excerpt(std::string_view utf8, std::size_t count)
{
    std::size_t end = 0;
    // Counts scalars, not clusters, so the cut may fall between a letter and its combining mark,
    // but not inside a character's bytes.
    for (std::size_t kept = 0; kept < count && end < utf8.size(); ++kept)
        nextScalar(utf8, end);
    // Also reached when the text has exactly `count` scalars: nothing was cut, so no ellipsis is
    // added.
    if (end == utf8.size())
        return std::string(utf8);
    return std::string(utf8.substr(0, end)) + "\u2026";
}

std::string_view graphemePrefix(std::string_view utf8, std::int64_t count)
{
    if (count <= 0)
        return utf8.substr(0, 0);
    // Where every scalar is Control, CR, LF or Other, only CR LF holds together, so the common
    // case runs no break rules.
    std::size_t simpleEnd = 0;
    for (std::int64_t clusters = 0; simpleEnd < utf8.size(); ++clusters) {
        std::size_t next = simpleEnd;
        if (!isSimpleClusterScalar(nextScalar(utf8, next)))
            break;
        // Tested only after the next scalar proved simple, as that makes simpleEnd a certain
        // boundary. For "ab" + U+0301 and count 2, the mark breaks the loop instead, and the rules
        // give "b" its mark: the prefix is all four bytes.
        if (clusters == count)
            return utf8.substr(0, simpleEnd);
        // CR LF counts as one cluster. Continuation bytes are never below 0x80, so a last byte
        // equal to '\r' is a real CR.
        if (utf8[next - 1] == '\r' && next < utf8.size() && utf8[next] == '\n')
            ++next;
        simpleEnd = next;
    }
    if (simpleEnd == utf8.size())
        return utf8;
    // Stops after `count` clusters, so cutting a long text costs only its prefix.
    std::size_t end = utf8.size();
    std::int64_t seen = 0;
    forEachGraphemeBoundary(utf8, [&](std::size_t boundary) {
        end = boundary;
        return ++seen < count;
    });
    return utf8.substr(0, end);
}

// The root locale keeps the result the same for every user: "i" becomes "I" even under Turkish
// settings. Malformed bytes come back as U+FFFD, and the length in bytes may change.
std::string uppercased(std::string_view utf8)
{
    icu::UnicodeString text = toUnicodeString(utf8);
    text.toUpper(icu::Locale::getRoot());
    return fromUnicodeString(text);
}

std::string lowercased(std::string_view utf8)
{
    icu::UnicodeString text = toUnicodeString(utf8);
    text.toLower(icu::Locale::getRoot());
    return fromUnicodeString(text);
}

std::string nfc(std::string_view utf8)
{
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        throw std::runtime_error("normalization data is unavailable");
    const icu::UnicodeString text = toUnicodeString(utf8);
    // Text already in NFC comes back byte for byte, without a conversion back from UTF-16.
    if (normalizer->isNormalized(text, status) && U_SUCCESS(status))
        return std::string(utf8);
    // A failed check only loses the shortcut. The status has to be reset, as ICU calls return at
    // once when handed a failure.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer->normalize(text, status);
    if (U_FAILURE(status))
        throw std::runtime_error("text could not be normalized");
    return fromUnicodeString(normalized);
}

bool canonicallyEqual(std::string_view lhs, std::string_view rhs)
{
    // Equal bytes skip normalization. Otherwise U+00E9 and "e" + U+0301 both normalize to C3 A9
    // and compare equal.
    return lhs == rhs || nfc(lhs) == nfc(rhs);
}

bool isWhiteSpace(char32_t scalar)
{
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isWhitespaceOrNewline(char32_t scalar)
{
    // These are control characters by category, so the separator test below would miss them.
    if (scalar == '\t' || (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85)
        return true;
    const GeneralCategory category = generalCategory(scalar);
    return category == GeneralCategory::spaceSeparator || category == GeneralCategory::lineSeparator
        || category == GeneralCategory::paragraphSeparator;
}

bool isHorizontalWhitespace(char32_t scalar)
{
    // Tab is a control character and is named apart; the no-break space U+00A0 is a space
    // separator and counts.
    return scalar == '\t' || generalCategory(scalar) == GeneralCategory::spaceSeparator;
}

bool isAlphabetic(char32_t scalar)
{
    // Wider than the letter categories: letter numbers such as Roman numeral characters have the
    // property too.
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC);
}

bool hasNumericType(char32_t scalar)
{
    // True for "½" and for ideographs such as "五", not just for decimal digits.
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Maps ICU's constants by name, so callers depend neither on ICU's header nor on its numbering.
// U_UNASSIGNED ends in the default branch.
GeneralCategory generalCategory(char32_t scalar)
{
    switch (static_cast<UCharCategory>(u_charType(static_cast<UChar32>(scalar)))) {
    case U_UPPERCASE_LETTER:
        return GeneralCategory::uppercaseLetter;
    case U_LOWERCASE_LETTER:
        return GeneralCategory::lowercaseLetter;
    case U_TITLECASE_LETTER:
        return GeneralCategory::titlecaseLetter;
    case U_MODIFIER_LETTER:
        return GeneralCategory::modifierLetter;
    case U_OTHER_LETTER:
        return GeneralCategory::otherLetter;
    case U_NON_SPACING_MARK:
        return GeneralCategory::nonspacingMark;
    case U_ENCLOSING_MARK:
        return GeneralCategory::enclosingMark;
    case U_COMBINING_SPACING_MARK:
        return GeneralCategory::spacingMark;
    case U_DECIMAL_DIGIT_NUMBER:
        return GeneralCategory::decimalNumber;
    case U_LETTER_NUMBER:
        return GeneralCategory::letterNumber;
    case U_OTHER_NUMBER:
        return GeneralCategory::otherNumber;
    case U_SPACE_SEPARATOR:
        return GeneralCategory::spaceSeparator;
    case U_LINE_SEPARATOR:
        return GeneralCategory::lineSeparator;
    case U_PARAGRAPH_SEPARATOR:
        return GeneralCategory::paragraphSeparator;
    case U_CONTROL_CHAR:
        return GeneralCategory::control;
    case U_FORMAT_CHAR:
        return GeneralCategory::format;
    case U_PRIVATE_USE_CHAR:
        return GeneralCategory::privateUse;
    case U_SURROGATE:
        return GeneralCategory::surrogate;
    case U_DASH_PUNCTUATION:
        return GeneralCategory::dashPunctuation;
    case U_START_PUNCTUATION:
        return GeneralCategory::openPunctuation;
    case U_END_PUNCTUATION:
        return GeneralCategory::closePunctuation;
    case U_CONNECTOR_PUNCTUATION:
        return GeneralCategory::connectorPunctuation;
    case U_OTHER_PUNCTUATION:
        return GeneralCategory::otherPunctuation;
    case U_MATH_SYMBOL:
        return GeneralCategory::mathSymbol;
    case U_CURRENCY_SYMBOL:
        return GeneralCategory::currencySymbol;
    case U_MODIFIER_SYMBOL:
        return GeneralCategory::modifierSymbol;
    case U_OTHER_SYMBOL:
        return GeneralCategory::otherSymbol;
    case U_INITIAL_PUNCTUATION:
        return GeneralCategory::initialPunctuation;
    case U_FINAL_PUNCTUATION:
        return GeneralCategory::finalPunctuation;
    default:
        return GeneralCategory::unassigned;
    }
}

std::string_view trimmedWhitespaceAndNewlines(std::string_view utf8)
{
    return trimmedBy(utf8, isWhitespaceOrNewline);
}

std::string_view trimmedWhiteSpace(std::string_view utf8)
{
    return trimmedBy(utf8, isWhiteSpace);
}

// A line break stops the trimming, so spaces before a final newline stay: "  a \n" gives "a \n".
std::string_view trimmedHorizontalWhitespace(std::string_view utf8)
{
    return trimmedBy(utf8, isHorizontalWhitespace);
}

} // namespace Platform
