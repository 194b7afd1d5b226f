/*
 * Turns expression text into the tokens that the evaluator reads, in one left-to-right scan. The
 * text is first cut into characters, which may span several bytes, and small helpers look up,
 * classify and slice them by index. Each round of the main loop looks at the current character and
 * the one after it, then skips white space, adds one token or gives up without a result. Token
 * texts are views into the input, so the input must outlive the tokens.
 */
#include "KorvidKit/detail/ExpressionParts.h"

#include "KorvidKit/detail/Characters.h"
#include "KorvidKit/detail/Saturating.h"
#include "Platform/Unicode.h"

#include <array>

// The lexer: the expression text as tokens, character by character.
namespace KorvidKit::detail {

namespace {

// Rejects values above the signed 64-bit maximum. A minus sign is a separate operator token, so
// 9223372036854775808 fails even when written behind one.
template <int Base> std::optional<std::int64_t> nonNegativeLiteral(std::string_view digits)
{
    const std::optional<std::uint64_t> value = magnitude<Base>(digits);
    if (!value || *value > static_cast<std::uint64_t>(int64Max))
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

} // namespace

// Splits the text into tokens, character by character; no value on any lexical error.
std::optional<std::vector<Tok>> tokenize(std::string_view text)
{
    const std::vector<std::size_t> bounds = detail::characterBoundaries(text);
    // The boundaries include the end of the text, so there is one more of them than there are
    // characters. At least one entry is needed, or the subtraction wraps.
    const std::size_t count = bounds.size() - 1;
    const auto character = [&](std::size_t i) {
        // Past the end this yields an empty view, which equals no operator or quote, so looking
        // one character ahead needs no range check.
        return i < count ? text.substr(bounds[i], bounds[i + 1] - bounds[i]) : std::string_view {};
    };
    const auto firstScalar = [&](std::size_t i) {
        // nextScalar moves the offset it is given, so it gets a copy. The index must be below
        // count, because this helper does no range check.
        std::size_t at = bounds[i];
        return Platform::nextScalar(text, at);
    };
    const auto between = [&](std::size_t from, std::size_t to) {
        return text.substr(bounds[from], bounds[to] - bounds[from]);
    };
    const auto isHexDigit = [&](std::size_t i) {
        // The size test comes first, so that only a character of exactly one byte is examined as a
        // digit.
        return character(i).size() == 1 && detail::hexDigitValue(character(i)[0]) >= 0;
    };

    std::vector<Tok> tokens;
    std::size_t i = 0;
    while (i < count) {
        const std::string_view c = character(i);
        const std::string_view next = character(i + 1);
        const char32_t scalar = firstScalar(i);
        const auto pushOp = [&](std::size_t length) {
            // The slice has to be taken before i moves, as it starts at the current character.
            tokens.push_back({ TokKind::op, 0, between(i, i + length) });
            i += length;
        };
        if (Platform::isWhiteSpace(scalar)) {
            ++i;
        } else if (c == "(" || c == ")" || c == "[" || c == "]" || c == ",") {
            constexpr std::array<TokKind, 5> kinds { TokKind::lparen, TokKind::rparen, TokKind::lbracket,
                TokKind::rbracket, TokKind::comma };
            // The kinds stand in the same order as the characters in the search string: "]" is
            // found at index 3, which is rbracket. Change both together.
            tokens.push_back({ kinds[std::string_view("()[],").find(c[0])], 0, c });
            ++i;
        } else if (c == "&" || c == "|") {
            pushOp(next == c ? 2 : 1);
        } else if (c == "=") {
            // A single "=" is no operator of the language, so it makes the text invalid.
            if (next != "=")
                return std::nullopt;
            pushOp(2);
        } else if (c == "!") {
            pushOp(next == "=" ? 2 : 1);
        } else if (c == "<" || c == ">") {
            // Takes the longer operator first: "<<", "<=", ">>" or ">=". Different signs stay
            // apart, so "<>" becomes two tokens.
            pushOp(next == c || next == "=" ? 2 : 1);
        } else if (c == "+" || c == "-" || c == "*" || c == "/" || c == "%") {
            pushOp(1);
        } else if (c == "'" || c == "\"") {
            // Only the same kind of quote closes the string, so the other kind may appear inside.
            // There are no escape sequences, and the token text leaves out the quotes.
            std::size_t close = i + 1;
            while (close < count && character(close) != c)
                ++close;
            if (close >= count)
                return std::nullopt;
            tokens.push_back({ TokKind::str, 0, between(i + 1, close) });
            i = close + 1;
        } else if (c == "0" && (next == "x" || next == "X")) {
            // This case stands before the decimal one, which would otherwise take the leading 0
            // alone. For 0x1F the digits passed on are 1F, giving 31.
            std::size_t end = i + 2;
            while (end < count && isHexDigit(end))
                ++end;
            const std::optional<std::int64_t> value = nonNegativeLiteral<16>(between(i + 2, end));
            if (!value)
                return std::nullopt;
            tokens.push_back({ TokKind::integer, *value, between(i, end) });
            i = end;
        } else if (Platform::hasNumericType(scalar)) {
            std::size_t end = i;
            while (end < count && Platform::hasNumericType(firstScalar(end)))
                ++end;
            // Only ASCII digits count; other numerals (and 2-byte characters) fail here.
            const std::optional<std::int64_t> value = nonNegativeLiteral<10>(between(i, end));
            if (!value)
                return std::nullopt;
            tokens.push_back({ TokKind::integer, *value, between(i, end) });
            i = end;
        } else if (c == "$" || c == "_" || Platform::isAlphabetic(scalar)) {
            std::size_t end = i + 1;
            // Digits may follow the first character, but "$" may not, so "a$b" becomes two
            // identifiers.
            while (end < count
                && (character(end) == "_" || Platform::isAlphabetic(firstScalar(end))
                    || Platform::hasNumericType(firstScalar(end))))
                ++end;
            const std::string_view name = between(i, end);
            // Only the exact name is the keyword; "index", "In" and "$in" remain identifiers.
            tokens.push_back({ name == "in" ? TokKind::kwIn : TokKind::ident, 0, name });
            i = end;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

} // namespace KorvidKit::detail
