#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Unicode text services on ICU. Text is UTF-8 unless a name says UTF-16; malformed UTF-8
// reads as U+FFFD, one replacement per maximal ill-formed run.
namespace Platform {

// Decodes the scalar at `index` and advances past it; malformed bytes give U+FFFD.
char32_t nextScalar(std::string_view utf8, std::size_t& index);
void appendUtf8(std::string& out, char32_t scalar);
bool isValidUtf8(std::string_view text);

// Each byte is the code point of the same value.
std::string latin1ToUtf8(std::string_view latin1);
// The inverse; characters beyond Latin-1 become "?".
std::string utf8ToLatin1(std::string_view utf8);

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);

// Length in UTF-16 code units, as the editor counts text.
std::int64_t utf16Length(std::string_view utf8);
// Byte offset of a UTF-16 offset, clamped to the text; an offset inside a surrogate pair
// maps to the start of its scalar.
std::size_t utf8OffsetOfUtf16(std::string_view utf8, std::int64_t utf16Offset);
std::int64_t utf16OffsetOfUtf8(std::string_view utf8, std::size_t byteOffset);

// Grapheme clusters ("user-perceived characters").
// Byte offsets of every cluster boundary, from 0 to the text's size inclusive.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8);
std::int64_t graphemeCount(std::string_view utf8);
// The clusters of a UTF-16 text, counted only up to `limit`: a larger text answers `limit`.
std::int64_t graphemeCountUpTo(std::u16string_view utf16, std::int64_t limit);
// The first `count` clusters of the text (the whole text when it has no more).
std::string_view graphemePrefix(std::string_view utf8, std::int64_t count);

// Input quoted in a message: the text when it has at most `count` scalars, else its first `count`
// and "…", so a message stays readable whatever it quotes.
std::string excerpt(std::string_view utf8, std::size_t count = 60);

// Full case mapping in the root locale: "ß" upper-cases to "SS", a final sigma lower-cases to "ς".
std::string uppercased(std::string_view utf8);
std::string lowercased(std::string_view utf8);

std::string nfc(std::string_view utf8);
bool canonicallyEqual(std::string_view lhs, std::string_view rhs);

// Character properties of one scalar.
bool isWhiteSpace(char32_t scalar); // the White_Space property, line breaks included
bool isWhitespaceOrNewline(char32_t scalar); // general category Z, tab, U+000A-U+000D, U+0085
bool isHorizontalWhitespace(char32_t scalar); // tab and space separators (Zs)
bool isAlphabetic(char32_t scalar); // the Alphabetic property
bool hasNumericType(char32_t scalar); // any Numeric_Type but None

enum class GeneralCategory {
    unassigned,
    uppercaseLetter,
    lowercaseLetter,
    titlecaseLetter,
    modifierLetter,
    otherLetter,
    nonspacingMark,
    enclosingMark,
    spacingMark,
    decimalNumber,
    letterNumber,
    otherNumber,
    spaceSeparator,
    lineSeparator,
    paragraphSeparator,
    control,
    format,
    privateUse,
    surrogate,
    dashPunctuation,
    openPunctuation,
    closePunctuation,
    connectorPunctuation,
    otherPunctuation,
    mathSymbol,
    currencySymbol,
    modifierSymbol,
    otherSymbol,
    initialPunctuation,
    finalPunctuation,
};
GeneralCategory generalCategory(char32_t scalar);

// Trimming at both ends by one of the sets above.
std::string_view trimmedWhitespaceAndNewlines(std::string_view utf8); // isWhitespaceOrNewline
std::string_view trimmedWhiteSpace(std::string_view utf8); // isWhiteSpace
std::string_view trimmedHorizontalWhitespace(std::string_view utf8); // isHorizontalWhitespace

} // namespace Platform
