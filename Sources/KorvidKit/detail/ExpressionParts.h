#pragma once

#include "KorvidKit/Expression.h"
#include "KorvidKit/detail/Ascii.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// What the expression language's lexer, evaluator and compiled tree share.
namespace KorvidKit::detail {

// Digits as an unsigned magnitude; no value for an empty run, a non-digit or more than 2^64 - 1.
template <int Base> std::optional<std::uint64_t> magnitude(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = detail::hexDigitValue(c);
        if (digit < 0 || digit >= Base)
            return std::nullopt;
        if (__builtin_mul_overflow(value, std::uint64_t { Base }, &value)
            || __builtin_add_overflow(value, static_cast<std::uint64_t>(digit), &value))
            return std::nullopt;
    }
    return value;
}

enum class TokKind { integer, str, ident, op, lparen, rparen, lbracket, rbracket, comma, kwIn };

struct Tok {
    TokKind kind = TokKind::op;
    std::int64_t number = 0;
    std::string_view text; // operator, identifier or literal contents; views the expression text
};

// Splits the text into tokens, character by character; no value on any lexical error.
std::optional<std::vector<Tok>> tokenize(std::string_view text);

bool truthy(const Expression::Val& value);
// The "==" rule: `missing` equals nothing; integers compare as numbers; anything else compares
// by text form under canonical equivalence.
bool equal(const Expression::Val& lhs, const Expression::Val& rhs);
std::optional<std::int64_t> applyIntegerOperator(std::string_view op, std::int64_t a, std::int64_t b);
// What an identifier stands for: the resolver's value for its name (without a leading "$"); else
// a bare name stands for its own text and a $name is missing.
Expression::Val identifierValue(std::string_view text, const Expression::Resolver& resolve);

// The integer operators of levels 5 (loosest) to 9 (tightest).
inline constexpr std::array<std::array<std::string_view, 3>, 5> integerOperators { {
    { "|" },
    { "&" },
    { "<<", ">>" },
    { "+", "-" },
    { "*", "/", "%" },
} };
inline constexpr int firstIntegerLevel = 5;
inline constexpr int lastIntegerLevel = 9;

// Nested parentheses beyond this depth give no value instead of exhausting the stack.
inline constexpr int maxNesting = 128;

// The token-by-token evaluator's value of the whole list; none where it stops short of the end
// or nests too deep.
std::optional<Expression::Val> evaluateTokens(
    const std::vector<Tok>& tokens, const Expression::Resolver& resolve);

} // namespace KorvidKit::detail
