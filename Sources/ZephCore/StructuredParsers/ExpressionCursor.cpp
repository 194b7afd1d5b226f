/*
 * Moves a read position through a path expression and compares names by canonical equivalence. The
 * position is a byte offset, while a sorted list of character boundaries, computed once, turns it
 * into locations for errors and tells where the next character starts. Readers move the offset
 * past what they accept, and failures are thrown as ExpressionFailure with a character location.
 * The text is held as a view, so it must outlive the cursor and the names it returns.
 */
#include "ZephCore/StructuredParsers/ExpressionCursor.h"

#include "Platform/Unicode.h"

#include <algorithm>
#include <charconv>

namespace ZephCore::detail {

ExpressionCursor::ExpressionCursor(std::string_view expression)
    : text_(expression)
    , boundaries_(Platform::graphemeBoundaries(expression))
{
}

std::int64_t ExpressionCursor::location() const
{
    // Finds the last boundary at or before the offset. With boundaries 0, 1 and 3, offsets 1 and 2
    // both give location 1, so a position inside a character still reports that character.
    const auto after = std::upper_bound(boundaries_.begin(), boundaries_.end(), offset_);
    return static_cast<std::int64_t>(after - boundaries_.begin()) - 1;
}

std::size_t ExpressionCursor::nextBoundary() const
{
    const auto after = std::upper_bound(boundaries_.begin(), boundaries_.end(), offset_);
    return after == boundaries_.end() ? text_.size() : *after;
}

bool ExpressionCursor::peek(std::string_view literal) const
{
    // The boundary test refuses a literal whose last character continues with a combining mark.
    return text_.substr(offset_).starts_with(literal)
        && std::binary_search(boundaries_.begin(), boundaries_.end(), offset_ + literal.size());
}

std::string_view ExpressionCursor::current() const
{
    return text_.substr(offset_, nextBoundary() - offset_);
}

char32_t ExpressionCursor::currentScalar() const
{
    std::size_t index = offset_;
    return Platform::nextScalar(text_, index);
}

void ExpressionCursor::advance()
{
    offset_ = nextBoundary();
}

void ExpressionCursor::skipWhitespace()
{
    while (!atEnd() && Platform::isWhiteSpace(currentScalar()))
        advance();
}

std::string_view ExpressionCursor::readName(bool (*isNameScalar)(char32_t))
{
    const std::size_t start = offset_;
    while (!atEnd() && isNameScalar(currentScalar()))
        advance();
    return text_.substr(start, offset_ - start);
}

std::string_view ExpressionCursor::readScalarName(
    bool (*isNameStart)(char32_t), bool (*isNameScalar)(char32_t))
{
    const std::size_t start = offset_;
    while (!atEnd()) {
        std::size_t next = offset_;
        const char32_t scalar = Platform::nextScalar(text_, next);
        // The start test applies just to the first scalar, while the offset has not moved yet.
        if (!(offset_ == start ? isNameStart : isNameScalar)(scalar))
            break;
        offset_ = next;
    }
    return text_.substr(start, offset_ - start);
}

std::optional<std::string> ExpressionCursor::readQuoted(bool escapes)
{
    // Read byte by byte, not by character: a mark after the opening quote belongs to the text.
    const char quote = text_[offset_];
    std::string text;
    for (std::size_t index = offset_ + 1; index < text_.size(); ++index) {
        const char c = text_[index];
        if (c == quote) {
            offset_ = index + 1;
            return text;
        }
        if (escapes && c == '\\' && index + 1 < text_.size()
            && (text_[index + 1] == '\\' || text_[index + 1] == '\'' || text_[index + 1] == '"')) {
            // Steps onto the escaped character, so the append below takes it and the quote test
            // never sees it. Other backslashes are kept as text.
            ++index;
        }
        text += text_[index];
    }
    // The rest of the text has been searched, so the cursor is left at the end.
    offset_ = text_.size();
    return std::nullopt;
}

std::int64_t ExpressionCursor::readInteger(bool signed_)
{
    const std::size_t start = offset_;
    // Taken before moving, so both failures below point at the start of the number.
    const std::int64_t startLocation = location();
    if (signed_ && peek("-"))
        advance();
    // This test accepts more than ASCII digits, so a number such as "1²" is gathered whole and
    // then refused by from_chars, instead of being read as 1 with a remainder. A lone "-" is
    // refused there too.
    while (!atEnd() && Platform::hasNumericType(currentScalar()))
        advance();
    if (offset_ == start)
        failAt("Expected integer", startLocation);
    const std::string_view digits = text_.substr(start, offset_ - start);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        failAt("Invalid integer", startLocation);
    return value;
}

void ExpressionCursor::require(std::string_view literal, std::string_view message)
{
    if (!peek(literal))
        fail(message);
    advancePast(literal);
}

// The normal form is made from the field, not the parameter, which has been moved from by then;
// name_ must stay declared before normalized_.
CanonicalMatcher::CanonicalMatcher(std::string name)
    : name_(std::move(name))
    , normalized_(Platform::nfc(name_))
{
}

bool CanonicalMatcher::matches(std::string_view candidate) const
{
    if (candidate == name_)
        return true;
    // ASCII is its own normal form, so only other text needs normalising.
    if (std::all_of(
            candidate.begin(), candidate.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return candidate == normalized_;
    return Platform::nfc(candidate) == normalized_;
}

} // namespace ZephCore::detail
