#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ZephCore::detail {

// A failure inside an expression parser; it unwinds to the evaluator, which returns it.
struct ExpressionFailure {
    std::string message;
    std::int64_t location = 0;
};

// A read position in a path expression. Locations count user-perceived characters from 0.
class ExpressionCursor {
public:
    explicit ExpressionCursor(std::string_view expression);

    bool atEnd() const { return offset_ >= text_.size(); }
    std::int64_t location() const;

    // Do the characters here spell `literal`, with no mark joined to its last one?
    bool peek(std::string_view literal) const;
    // Do the bytes here begin with `literal`, whatever joins its last character?
    bool startsWith(std::string_view literal) const { return text_.substr(offset_).starts_with(literal); }
    // The character here and its first scalar; only when not at the end.
    std::string_view current() const;
    char32_t currentScalar() const;

    void advance();
    void advancePast(std::string_view literal) { offset_ += literal.size(); }
    // Skips characters whose first scalar has the White_Space property.
    void skipWhitespace();
    // The run of characters whose first scalar passes `isNameScalar`; empty when none.
    std::string_view readName(bool (*isNameScalar)(char32_t));
    // The run of scalars that passes `isNameStart` then `isNameScalar`, read scalar by scalar, as
    // a markup language spells names: it may end inside a character. Empty when none.
    std::string_view readScalarName(bool (*isNameStart)(char32_t), bool (*isNameScalar)(char32_t));
    // At a quote: the text up to the same quote, moving past it; nothing when no closing quote
    // follows. With `escapes`, a backslash before a quote or a backslash stands for that character.
    std::optional<std::string> readQuoted(bool escapes);
    // Decimal ASCII digits that fit a signed 64-bit integer, after one "-" when `signed_`.
    std::int64_t readInteger(bool signed_);
    // Steps past `literal` (as peek), else fails with `message` here.
    void require(std::string_view literal, std::string_view message);

    [[noreturn]] void fail(std::string_view message) const { failAt(message, location()); }
    [[noreturn]] static void failAt(std::string_view message, std::int64_t location)
    {
        throw ExpressionFailure { std::string(message), location };
    }

private:
    std::size_t nextBoundary() const;

    std::string_view text_;
    // Byte offsets of the character boundaries, 0 and the text's size included.
    std::vector<std::size_t> boundaries_;
    // A byte offset; off a boundary only after a closing quote that a mark joins, or inside a
    // character that a name read scalar by scalar ends in.
    std::size_t offset_ = 0;
};

// The work one evaluation may do, counted in nodes looked at; past it the evaluation fails, so a
// long chain of steps or predicates over a large tree ends with an error instead of running on.
class WorkBudget {
public:
    explicit WorkBudget(std::uint64_t visits)
        : left_(visits)
        , limit_(visits)
    {
    }

    // Counts `visits` more; fails at `location` when they exceed what is left.
    void spend(std::uint64_t visits, std::int64_t location)
    {
        if (visits > left_)
            ExpressionCursor::failAt(
                "Path needs too much work (more than " + std::to_string(limit_) + " node visits)", location);
        left_ -= visits;
    }

private:
    std::uint64_t left_;
    std::uint64_t limit_;
};

// Runs a path evaluation: parses the expression into steps, then replaces the list, which starts
// as the root alone, by what each step selects from every node in it, in order. `apply` spends
// from the budget and may fail like the parser; running out of memory is an error too.
template <typename Error, typename Node, typename Parse, typename Apply>
std::variant<std::vector<const Node*>, Error> evaluatePath(
    std::string_view expression, const Node& root, std::uint64_t maxVisits, Parse parse, Apply apply)
{
    try {
        const auto steps = parse(expression);
        WorkBudget budget(maxVisits);
        std::vector<const Node*> nodes { &root };
        for (const auto& step : steps) {
            std::vector<const Node*> next;
            for (const Node* node : nodes)
                apply(step, *node, next, budget);
            nodes = std::move(next);
        }
        return nodes;
    } catch (ExpressionFailure& failure) {
        return Error { std::move(failure.message), failure.location };
    } catch (const std::bad_alloc&) {
        return Error { "Not enough memory to evaluate the path", 0 };
    }
}

// Compares names with one fixed side, canonically equivalent spellings counting as equal.
class CanonicalMatcher {
public:
    explicit CanonicalMatcher(std::string name);

    bool matches(std::string_view candidate) const;

private:
    std::string name_;
    std::string normalized_;
};

} // namespace ZephCore::detail
