/*
 * Computes the value of a tokenized expression in a single pass, without building a tree first.
 * evaluateTokens creates an Evaluator, whose parse methods call one another from the loosest to
 * the tightest binding: logical, equality, comparison, integer levels, prefix, primary. They share
 * one read position, and a returned optional without a value means that no valid result was found.
 * Operands travel as Val, which holds missing, an integer, a string or a bool; asInt, asBool,
 * truthy and equal decide how these kinds mix. Arithmetic goes through applyIntegerOperator and
 * names go through identifierValue.
 */
#include "KorvidKit/detail/ExpressionParts.h"

#include "KorvidKit/detail/Characters.h"
#include "KorvidKit/detail/Saturating.h"
#include "Platform/Unicode.h"

#include <array>
#include <string>

// The values of the expression language and the evaluator that computes them as it reads the tokens.
namespace KorvidKit::detail {

using Expression::Missing;
using Expression::Resolver;
using Expression::Val;

namespace {

// Gives the text that equal compares when the operands are not both integers. A bool reads as 1 or
// 0, so true matches the integer 1 and the string "1". Missing would give empty text, but equal
// has already answered for it before calling here.
std::string textForm(const Val& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value.value))
        return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value.value))
        return *text;
    if (const auto* flag = std::get_if<bool>(&value.value))
        return *flag ? "1" : "0";
    return {};
}

// Shifts with a defined result for any amount. For example, 16 shifted left by -2 becomes a right
// shift by 2 and gives 4.
std::int64_t shifted(std::int64_t value, std::int64_t amount, bool left)
{
    // A negative amount shifts the other way.
    if (amount < 0) {
        left = !left;
        // The lowest 64-bit value has no positive counterpart, so negating it would overflow. The
        // largest value serves instead, since any amount of 64 or more gives the same result.
        amount = amount == int64Min ? int64Max : -amount;
    }
    // The shift runs on the unsigned form, and bits pushed out at the top are dropped without an
    // error, unlike an overflowing "+" or "*". Amounts of 64 or more are answered separately
    // because C++ leaves such shifts undefined.
    if (left)
        return amount >= 64 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << amount);
    // Right shifts copy the sign bit, so shifting everything out leaves -1 for a negative value
    // and 0 otherwise.
    if (amount >= 64)
        return value < 0 ? -1 : 0;
    return value >> amount;
}

// A recursive-descent parser that computes values as it parses.
class Evaluator {
public:
    // Keeps references only, so the tokens and the resolver must outlive the evaluator.
    Evaluator(const std::vector<Tok>& tokens, const Resolver& resolve)
        : tokens_(tokens)
        , resolve_(resolve)
    {
    }

    bool atEnd() const { return position_ >= tokens_.size(); }
    bool nestedTooDeep() const { return nestedTooDeep_; }

    // Entry point for a whole expression and also for the inside of each parenthesis. It can
    // return with tokens left over, so the outermost caller has to check atEnd.
    std::optional<Val> parseOr() { return parseLogical("||"); }

private:
    bool peek(TokKind kind) const { return !atEnd() && tokens_[position_].kind == kind; }

    // Consumes the next token when it is one of the operators and returns its text.
    template <std::size_t N>
    std::optional<std::string_view> takeOperator(const std::array<std::string_view, N>& operators)
    {
        // On a mismatch the position stays put, which lets a caller try another operator set or
        // hand the token back to a looser level.
        if (!peek(TokKind::op))
            return std::nullopt;
        const std::string_view text = tokens_[position_].text;
        for (const std::string_view op : operators) {
            // Empty entries never match, so an operator table may pad its rows to a common width.
            if (!op.empty() && op == text) {
                ++position_;
                return text;
            }
        }
        return std::nullopt;
    }

    // Handles both logical levels with one body: the operands of "||" are whole "&&" chains, and
    // the operands of "&&" are equality expressions. So a || b && c groups as a || (b && c). With
    // no operator present, the operand is returned unchanged and not turned into a bool.
    std::optional<Val> parseLogical(std::string_view op)
    {
        const bool isOr = op == "||";
        const auto operand = [&] { return isOr ? parseLogical("&&") : parseEquality(); };
        std::optional<Val> left = operand();
        if (!left)
            return std::nullopt;
        while (takeOperator(std::array { op })) {
            // No short-circuit: the right side is always evaluated.
            const std::optional<Val> right = operand();
            // An invalid right side spoils the whole expression even when the left side already
            // decides it: 1 || 2 / 0 has no value.
            if (!right)
                return std::nullopt;
            left = Val { isOr ? truthy(*left) || truthy(*right) : truthy(*left) && truthy(*right) };
        }
        return left;
    }

    // Handles "==", "!=" and the "in" list test at one level, from left to right, so a == b == c
    // compares the bool from a == b with c. Its operands include the integer operators, so flags &
    // 4 == 4 groups as (flags & 4) == 4, unlike in C.
    std::optional<Val> parseEquality()
    {
        std::optional<Val> left = parseComparison();
        if (!left)
            return std::nullopt;
        for (;;) {
            if (const auto op = takeOperator(std::array<std::string_view, 2> { "==", "!=" })) {
                const std::optional<Val> right = parseComparison();
                if (!right)
                    return std::nullopt;
                // Inequality is the exact opposite of equal. As missing equals nothing, a missing
                // operand makes "!=" true, even against another missing one.
                left = Val { equal(*left, *right) == (*op == "==") };
            } else if (peek(TokKind::kwIn)) {
                ++position_;
                if (!peek(TokKind::lbracket))
                    return std::nullopt;
                ++position_;
                // An empty list leaves this false, so "in" followed by [] is false and not an
                // error.
                bool matched = false;
                while (!peek(TokKind::rbracket)) {
                    // Running out of tokens ends here too: an absent element has no value.
                    const std::optional<Val> element = parseIntegerLevel(firstIntegerLevel);
                    if (!element)
                        return std::nullopt;
                    // The loop goes on after a match, because the position must reach the closing
                    // bracket and a later invalid element still makes the expression invalid. For
                    // 3 in [3, 5] the flag becomes true at 3 and stays true at 5.
                    matched = equal(*left, *element) || matched;
                    if (peek(TokKind::comma))
                        ++position_;
                }
                ++position_;
                left = Val { matched };
            } else {
                return left;
            }
        }
    }

    // A chain compares the bool of the previous step: 3 > 2 > 1 becomes true > 1, then 1 > 1,
    // which is false. Operands go through asInt, so the string "10" is greater than 9 here,
    // whereas equal would look at its text.
    std::optional<Val> parseComparison()
    {
        std::optional<Val> left = parseIntegerLevel(firstIntegerLevel);
        if (!left)
            return std::nullopt;
        while (const auto op = takeOperator(std::array<std::string_view, 4> { "<", "<=", ">", ">=" })) {
            const std::optional<Val> right = parseIntegerLevel(firstIntegerLevel);
            const std::optional<std::int64_t> a = left->asInt();
            const std::optional<std::int64_t> b = right ? right->asInt() : std::nullopt;
            // An operand that is not a number makes the comparison false, not invalid.
            if (!a || !b)
                left = Val { false };
            else if (*op == "<")
                left = Val { *a < *b };
            else if (*op == "<=")
                left = Val { *a <= *b };
            else if (*op == ">")
                left = Val { *a > *b };
            else
                left = Val { *a >= *b };
        }
        return left;
    }

    // One method serves the whole range of integer levels. Each level takes its operators from its
    // own row of integerOperators and its operands from the next level, so higher levels bind
    // tighter. The loop groups from the left: 10 - 3 - 2 is 7 - 2, which is 5.
    std::optional<Val> parseIntegerLevel(int level)
    {
        const auto operand
            = [&] { return level == lastIntegerLevel ? parseUnary() : parseIntegerLevel(level + 1); };
        std::optional<Val> left = operand();
        if (!left)
            return std::nullopt;
        while (const auto op
            = takeOperator(integerOperators[static_cast<std::size_t>(level - firstIntegerLevel)])) {
            const std::optional<Val> right = operand();
            if (!right)
                return std::nullopt;
            const std::optional<std::int64_t> a = left->asInt();
            const std::optional<std::int64_t> b = right->asInt();
            // Operands are converted only once an operator has been found, so a lone string or
            // missing value passes through all the levels untouched. With an operator, an operand
            // that is not a number makes the expression invalid, where a comparison would give
            // false.
            if (!a || !b)
                return std::nullopt;
            const std::optional<std::int64_t> result = applyIntegerOperator(*op, *a, *b);
            if (!result)
                return std::nullopt;
            left = Val { *result };
        }
        return left;
    }

    // Prefix operators are collected first and applied innermost first, so a long run of them
    // needs no recursion.
    std::optional<Val> parseUnary()
    {
        std::string prefixes;
        while (const auto op = takeOperator(std::array<std::string_view, 2> { "!", "-" }))
            prefixes.push_back((*op)[0]);
        std::optional<Val> value = parsePrimary();
        // For -!0 the collected prefixes are "-!". Read backwards, "!" turns 0 into true, then "-"
        // reads true as 1 and gives -1.
        for (auto prefix = prefixes.rbegin(); prefix != prefixes.rend(); ++prefix) {
            if (!value)
                return std::nullopt;
            if (*prefix == '!') {
                value = Val { !truthy(*value) };
            } else {
                const std::optional<std::int64_t> number = value->asInt();
                // Negating the lowest 64-bit value would overflow, so it has no result.
                if (!number || *number == int64Min)
                    return std::nullopt;
                value = Val { -*number };
            }
        }
        return value;
    }

    std::optional<Val> parsePrimary()
    {
        if (atEnd())
            return std::nullopt;
        // The token is consumed whatever its kind, so the position already stands behind an
        // opening parenthesis when its contents are parsed.
        const Tok& token = tokens_[position_++];
        switch (token.kind) {
        case TokKind::integer:
            return Val { token.number };
        case TokKind::str:
            // Copies the text, so the value does not depend on the lifetime of the tokens.
            return Val { std::string(token.text) };
        case TokKind::ident:
            return resolveIdentifier(token.text);
        case TokKind::lparen: {
            // Parentheses are the only construct that leads back to parseOr, so counting them
            // limits the recursion. Exactly maxNesting open pairs are accepted; the next one sets
            // the flag and fails.
            if (depth_ >= maxNesting) {
                nestedTooDeep_ = true;
                return std::nullopt;
            }
            ++depth_;
            std::optional<Val> inner = parseOr();
            --depth_;
            if (!inner || !peek(TokKind::rparen))
                return std::nullopt;
            ++position_;
            return inner;
        }
        default:
            return std::nullopt;
        }
    }

    Val resolveIdentifier(std::string_view text) const { return identifierValue(text, resolve_); }

    const std::vector<Tok>& tokens_;
    const Resolver& resolve_;
    std::size_t position_ = 0;
    int depth_ = 0;
    // Stays set once raised. A comparison answers false when its right operand has no value, so
    // the failure alone might not reach evaluateTokens.
    bool nestedTooDeep_ = false;
};

} // namespace

// Missing has no truth value and counts as false here.
bool truthy(const Val& value)
{
    return value.asBool().value_or(false);
}

// The "==" rule: `missing` equals nothing; integers compare as numbers; anything else compares
// by text form under canonical equivalence.
bool equal(const Val& lhs, const Val& rhs)
{
    if (std::holds_alternative<Missing>(lhs.value) || std::holds_alternative<Missing>(rhs.value))
        return false;
    const auto* left = std::get_if<std::int64_t>(&lhs.value);
    const auto* right = std::get_if<std::int64_t>(&rhs.value);
    // With one integer and one string the text forms decide, so 1 equals "1" but not "01".
    if (left && right)
        return *left == *right;
    const std::string a = textForm(lhs);
    const std::string b = textForm(rhs);
    if (a == b)
        return true;
    // Canonical equivalence can only make differing texts equal when one of them has characters
    // beyond ASCII, so two ASCII texts are settled here without the Unicode comparison.
    if (detail::isAscii(a) && detail::isAscii(b))
        return false;
    return Platform::canonicallyEqual(a, b);
}

// Gives no value when the exact result does not fit in 64 bits or the divisor is zero. The
// operator must come from the integer set, because any text not tested for below is treated as the
// remainder.
std::optional<std::int64_t> applyIntegerOperator(std::string_view op, std::int64_t a, std::int64_t b)
{
    std::int64_t result = 0;
    if (op == "|")
        return a | b;
    if (op == "&")
        return a & b;
    if (op == "<<" || op == ">>")
        return shifted(a, b, op == "<<");
    if (op == "+")
        return __builtin_add_overflow(a, b, &result) ? std::nullopt : std::optional(result);
    if (op == "-")
        return __builtin_sub_overflow(a, b, &result) ? std::nullopt : std::optional(result);
    if (op == "*")
        return __builtin_mul_overflow(a, b, &result) ? std::nullopt : std::optional(result);
    // Only division and remainder get this far. Besides zero, the lowest value divided by -1 must
    // be stopped, since its quotient does not fit and C++ leaves both operations undefined.
    if (b == 0 || (a == int64Min && b == -1))
        return std::nullopt;
    // Division drops the fraction and the remainder follows the sign of a: -7 / 2 is -3 and -7 % 2
    // is -1.
    return op == "/" ? a / b : a % b;
}

// What an identifier stands for: the resolver's value for its name (without a leading "$"); else
// a bare name stands for its own text and a $name is missing.
Val identifierValue(std::string_view text, const Resolver& resolve)
{
    const bool dollar = text.starts_with('$');
    const std::string_view name = dollar ? text.substr(1) : text;
    std::optional<ExprValue> resolved;
    // An empty resolver is allowed and acts as one that knows no names.
    if (resolve)
        resolved = resolve(name);
    if (resolved) {
        if (const auto* number = std::get_if<std::int64_t>(&*resolved))
            return Val { *number };
        // Reads the remaining case as a string; std::get throws if the variant holds something
        // else.
        return Val { std::get<std::string>(std::move(*resolved)) };
    }
    return dollar ? Val { Missing {} } : Val { std::string(text) };
}

std::optional<Val> evaluateTokens(const std::vector<Tok>& tokens, const Resolver& resolve)
{
    Evaluator evaluator(tokens, resolve);
    std::optional<Val> result = evaluator.parseOr();
    // Tokens left over make the text invalid: "1 2" parses 1 and stops before 2. An empty token
    // list fails earlier, in parsePrimary.
    if (!result || !evaluator.atEnd() || evaluator.nestedTooDeep())
        return std::nullopt;
    return result;
}

} // namespace KorvidKit::detail

namespace KorvidKit::Expression {

using detail::int64Max;
using detail::magnitude;

// Reads a bool as 1 or 0 and a string as a decimal number with at most one sign in front. Missing
// and text that is not such a number have no integer.
std::optional<std::int64_t> Val::asInt() const
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return *number;
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? 1 : 0;
    const auto* text = std::get_if<std::string>(&value);
    if (!text)
        return std::nullopt;
    std::string_view digits = *text;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+'))
        digits.remove_prefix(1);
    const std::optional<std::uint64_t> size = magnitude<10>(digits);
    if (!size)
        return std::nullopt;
    if (negative) {
        // The negative range reaches one further than the positive one, so a magnitude of
        // 9223372036854775808 is allowed only behind a minus sign.
        if (*size > static_cast<std::uint64_t>(int64Max) + 1)
            return std::nullopt;
        // Subtracts in unsigned arithmetic, which wraps instead of overflowing: 0 - 5 becomes 2^64
        // - 5, and the cast turns that into -5. This also works for the lowest value.
        return static_cast<std::int64_t>(0 - *size);
    }
    if (*size > static_cast<std::uint64_t>(int64Max))
        return std::nullopt;
    return static_cast<std::int64_t>(*size);
}

// A string is true when it is not empty, whatever it says, so "0" is true although its integer
// value is 0.
std::optional<bool> Val::asBool() const
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return *number != 0;
    if (const auto* text = std::get_if<std::string>(&value))
        return !text->empty();
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    return std::nullopt;
}

} // namespace KorvidKit::Expression
