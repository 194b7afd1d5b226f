/*
 * Evaluates expression texts, quickly where it can and token by token where it must. A Program
 * trims the text, splits it into tokens and tries to build a tree from them. Conditions and
 * integers are first worked out on plain 64-bit integers over that tree; if that gives nothing,
 * the tree is walked again with full values, and if that gives nothing either, the token evaluator
 * runs from the start. Each faster path may decline but must not give a different answer, so a
 * change to one operator's rules has to be made in all of them.
 */
#include "KorvidKit/Expression.h"

#include "KorvidKit/detail/ExpressionParts.h"
#include "KorvidKit/detail/Saturating.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

// Programs: a text read once into tokens and a tree that evaluates it many times.
namespace KorvidKit::Expression {

namespace {

using detail::applyIntegerOperator;
using detail::equal;
using detail::firstIntegerLevel;
using detail::identifierValue;
using detail::int64Min;
using detail::integerOperators;
using detail::lastIntegerLevel;
using detail::maxNesting;
using detail::Tok;
using detail::tokenize;
using detail::TokKind;
using detail::truthy;

// The same grammar read once into a tree, for evaluating a text many times. It gives the
// evaluator's value whenever every operand has a value; where one has none, the evaluator stops
// part-way through the tokens, which decides the outcome, so the caller asks the evaluator instead.
class Compiled {
public:
    // No tree for a text the evaluator would not read to its end (or would find nested too deep).
    static std::optional<Compiled> compile(const std::vector<Tok>& tokens)
    {
        // The reader fills the tree's own vectors through references, so it must be done before
        // the tree is returned.
        Compiled tree;
        Reader reader { tokens, tree.nodes_, tree.names_ };
        const std::optional<std::size_t> root = reader.readOr();
        // Tokens left over mean the text is not one expression: "1 2" reads a root from the first
        // token but stops at position 1 of 2, so there is no tree.
        if (!root || reader.position != tokens.size() || reader.tooDeep || reader.deepest > maxTreeDepth)
            return std::nullopt;
        tree.root_ = *root;
        return tree;
    }

    // No value where the evaluator is to be asked.
    std::optional<Val> evaluate(const Resolver& resolve) const { return evaluate(root_, resolve); }

    // The value when every operand is an integer or a missing $name and every step has a value,
    // with a truth as 1 or 0 (which every later step reads as `evaluate` reads true and false);
    // otherwise none.
    std::optional<std::int64_t> integerValue(const NameIndexResolver& resolve) const
    {
        return known(integerValue(root_, resolve));
    }

    // integerValue read as a condition, which may stop early: an "&&" with an operand that is
    // false (or a missing $name) is false as a condition whatever the other operand holds, as the
    // evaluator then gives false or no value.
    std::optional<std::int64_t> conditionValue(const NameIndexResolver& resolve) const
    {
        return known(conditionValue(root_, resolve));
    }

    // In order of first appearance; a name's position here is the index a NameIndexResolver is
    // asked with.
    const std::vector<std::string_view>& names() const noexcept { return names_; }

private:
    // Evaluating recurses once per level of the tree; a long chain of operators or prefixes is
    // left to the evaluator, which walks chains without recursing.
    static constexpr std::size_t maxTreeDepth = 200;

    // The kinds with two operands are handled together in integerValue, so a new one needs a case
    // there as well as in evaluate.
    enum class Kind {
        integer,
        text,
        name,
        negate,
        invert,
        integerOperator,
        compare,
        equal,
        notEqual,
        in,
        andAlso,
        orElse
    };
    // Nodes refer to their operands by index, which stays good while the vector grows or the tree
    // is moved. Operand 0 is the left side or the sole operand; for "in" the list elements follow
    // from 1 on. Nodes are built by position as kind, number, text, operands, so new fields belong
    // after these.
    struct TreeNode {
        Kind kind = Kind::integer;
        std::int64_t number = 0;
        std::string_view text; // a literal, a name or an operator
        std::vector<std::size_t> operands {};
        std::size_t depth = 1;
        std::size_t nameIndex = 0; // a name's place in names_
        bool dollar = false; // a name written with "$"
    };

    // Recursive descent with one method per binding strength, from "||" (loosest) down to a
    // primary. Each method returns the index of the node it built, or nothing on a syntax error.
    // It does not back up: a failure is passed straight up and the whole tree is given up, so the
    // position need not be restored.
    struct Reader {
        const std::vector<Tok>& tokens;
        std::vector<TreeNode>& nodes;
        std::vector<std::string_view>& names;
        std::size_t position = 0;
        // Parentheses open at the moment, limited by maxNesting while reading; `deepest` is
        // instead the height of the tallest node built, checked afterwards.
        int depth = 0;
        bool tooDeep = false;
        std::size_t deepest = 0;

        bool peek(TokKind kind) const { return position < tokens.size() && tokens[position].kind == kind; }
        // Moves on only when the operator matches. The result views the caller's literal, not the
        // token.
        std::optional<std::string_view> takeOperator(std::initializer_list<std::string_view> operators)
        {
            if (!peek(TokKind::op))
                return std::nullopt;
            for (const std::string_view op : operators) {
                if (op == tokens[position].text) {
                    ++position;
                    return op;
                }
            }
            return std::nullopt;
        }
        // Operands must have been added before their parent, since its depth is one more than that
        // of its deepest operand. A leaf has depth 1, so "a && b && c" has depth 3, and a chain of
        // 199 such operators just fits maxTreeDepth while 200 do not.
        std::size_t add(TreeNode node)
        {
            for (const std::size_t operand : node.operands)
                node.depth = std::max(node.depth, nodes[operand].depth + 1);
            deepest = std::max(deepest, node.depth);
            nodes.push_back(std::move(node));
            return nodes.size() - 1;
        }
        std::optional<std::size_t> readOr() { return readLogical(true); }
        // One body serves both levels: "||" takes "&&" chains as operands, and "&&" takes
        // equalities, so "a || b && c" groups as a || (b && c). The loop makes chains lean left
        // without recursing.
        std::optional<std::size_t> readLogical(bool isOr)
        {
            std::optional<std::size_t> left = isOr ? readLogical(false) : readEquality();
            while (left && takeOperator({ isOr ? "||" : "&&" })) {
                const std::optional<std::size_t> right = isOr ? readLogical(false) : readEquality();
                if (!right)
                    return std::nullopt;
                left = add({ isOr ? Kind::orElse : Kind::andAlso, 0, {}, { *left, *right } });
            }
            return left;
        }
        // "==", "!=" and "in" share one level and group from the left, so "a == b in [c]" asks
        // whether the truth of a == b is in the list.
        std::optional<std::size_t> readEquality()
        {
            std::optional<std::size_t> left = readComparison();
            while (left) {
                if (const auto op = takeOperator({ "==", "!=" })) {
                    const std::optional<std::size_t> right = readComparison();
                    if (!right)
                        return std::nullopt;
                    left = add({ *op == "==" ? Kind::equal : Kind::notEqual, 0, {}, { *left, *right } });
                } else if (peek(TokKind::kwIn)) {
                    ++position;
                    if (!peek(TokKind::lbracket))
                        return std::nullopt;
                    ++position;
                    TreeNode list { Kind::in, 0, {}, { *left } };
                    // Commas are optional and one may trail, so "[a b]" and "[a, b,]" both have
                    // two elements, while "[a,,b]" fails at the second comma. An empty list is
                    // allowed. A list that is not closed ends the loop too, because reading an
                    // element at the end of the tokens fails.
                    while (!peek(TokKind::rbracket)) {
                        const std::optional<std::size_t> element = readIntegerLevel(firstIntegerLevel);
                        if (!element)
                            return std::nullopt;
                        list.operands.push_back(*element);
                        if (peek(TokKind::comma))
                            ++position;
                    }
                    ++position;
                    left = add(std::move(list));
                } else {
                    break;
                }
            }
            return left;
        }
        // Chains compare the earlier truth, not a range: "3 > 2 > 1" is (3 > 2) > 1, which becomes
        // 1 > 1 and so is false.
        std::optional<std::size_t> readComparison()
        {
            std::optional<std::size_t> left = readIntegerLevel(firstIntegerLevel);
            while (left) {
                const auto op = takeOperator({ "<", "<=", ">", ">=" });
                if (!op)
                    break;
                const std::optional<std::size_t> right = readIntegerLevel(firstIntegerLevel);
                if (!right)
                    return std::nullopt;
                left = add({ Kind::compare, 0, *op, { *left, *right } });
            }
            return left;
        }
        // Each level reads its operands one level further on, so later rows of the table bind
        // tighter, and after the last row come the prefixes. Operators of the same row group from
        // the left.
        std::optional<std::size_t> readIntegerLevel(int level)
        {
            const auto operand
                = [&] { return level == lastIntegerLevel ? readUnary() : readIntegerLevel(level + 1); };
            std::optional<std::size_t> left = operand();
            const auto& operators = integerOperators[static_cast<std::size_t>(level - firstIntegerLevel)];
            while (left && peek(TokKind::op)) {
                const std::string_view text = tokens[position].text;
                // An empty operator text is refused even if the row holds an empty entry.
                if (std::find(operators.begin(), operators.end(), text) == operators.end() || text.empty())
                    break;
                ++position;
                const std::optional<std::size_t> right = operand();
                if (!right)
                    return std::nullopt;
                left = add({ Kind::integerOperator, 0, text, { *left, *right } });
            }
            return left;
        }
        std::optional<std::size_t> readUnary()
        {
            // Prefixes are collected in a loop rather than by recursion, so a long run of them
            // cannot exhaust the stack. They are applied from the innermost outwards: "!-x"
            // negates x first and then inverts the result.
            std::string prefixes;
            while (const auto op = takeOperator({ "!", "-" }))
                prefixes.push_back((*op)[0]);
            std::optional<std::size_t> value = readPrimary();
            for (auto prefix = prefixes.rbegin(); value && prefix != prefixes.rend(); ++prefix)
                value = add({ *prefix == '!' ? Kind::invert : Kind::negate, 0, {}, { *value } });
            return value;
        }
        std::optional<std::size_t> readPrimary()
        {
            if (position >= tokens.size())
                return std::nullopt;
            const Tok& token = tokens[position++];
            switch (token.kind) {
            case TokKind::integer:
                return add({ Kind::integer, token.number, {}, {} });
            case TokKind::str:
                return add({ Kind::text, 0, token.text, {} });
            case TokKind::ident: {
                const std::string_view name = token.text.starts_with('$') ? token.text.substr(1) : token.text;
                // "$a" and "a" share one entry in names; whether the "$" was written is kept per
                // node, because it decides what an unknown name means.
                auto known = std::ranges::find(names, name);
                if (known == names.end())
                    known = names.insert(names.end(), name);
                TreeNode node { Kind::name, 0, token.text, {} };
                // Taken after the insertion, which may have moved the vector; `known` is by then
                // the iterator that insert returned.
                node.nameIndex = static_cast<std::size_t>(known - names.begin());
                node.dollar = name.size() != token.text.size();
                return add(std::move(node));
            }
            case TokKind::lparen: {
                if (depth >= maxNesting) {
                    tooDeep = true;
                    return std::nullopt;
                }
                ++depth;
                const std::optional<std::size_t> inner = readOr();
                --depth;
                if (!inner || !peek(TokKind::rparen))
                    return std::nullopt;
                ++position;
                // Parentheses add no node of their own, so they count towards maxNesting but not
                // towards the tree's depth.
                return inner;
            }
            default:
                return std::nullopt;
            }
        }
    };

    // Works out a node from full values. Operands are evaluated left to right and the first one
    // without a value ends the walk, which keeps the resolver's calls in the order of the text.
    std::optional<Val> evaluate(std::size_t index, const Resolver& resolve) const
    {
        const TreeNode& node = nodes_[index];
        const auto operand = [&](std::size_t k) { return evaluate(node.operands[k], resolve); };
        switch (node.kind) {
        case Kind::integer:
            return Val { node.number };
        case Kind::text:
            return Val { std::string(node.text) };
        case Kind::name:
            return identifierValue(node.text, resolve);
        case Kind::invert: {
            const std::optional<Val> value = operand(0);
            return value ? std::optional(Val { !truthy(*value) }) : std::nullopt;
        }
        case Kind::negate: {
            const std::optional<Val> value = operand(0);
            const std::optional<std::int64_t> number = value ? value->asInt() : std::nullopt;
            // The smallest 64-bit integer has no positive counterpart, so negating it would
            // overflow.
            if (!number || *number == int64Min)
                return std::nullopt;
            return Val { -*number };
        }
        case Kind::integerOperator: {
            const std::optional<Val> left = operand(0);
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            const std::optional<std::int64_t> a = right ? left->asInt() : std::nullopt;
            const std::optional<std::int64_t> b = a ? right->asInt() : std::nullopt;
            if (!b)
                return std::nullopt;
            const std::optional<std::int64_t> result = applyIntegerOperator(node.text, *a, *b);
            return result ? std::optional(Val { *result }) : std::nullopt;
        }
        case Kind::compare: {
            const std::optional<Val> left = operand(0);
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            if (!right)
                return std::nullopt;
            const std::optional<std::int64_t> a = left->asInt();
            const std::optional<std::int64_t> b = right->asInt();
            // A side that does not read as an integer makes the comparison false instead of
            // leaving it without a value, so "<" and ">=" can both be false for the same operands.
            if (!a || !b)
                return Val { false };
            const std::string_view op = node.text;
            return Val { op == "<" ? *a < *b : op == "<=" ? *a <= *b : op == ">" ? *a > *b : *a >= *b };
        }
        case Kind::equal:
        case Kind::notEqual: {
            const std::optional<Val> left = operand(0);
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            if (!right)
                return std::nullopt;
            // For "!=" the right side is false, so equal operands give true == false, which is
            // false.
            return Val { equal(*left, *right) == (node.kind == Kind::equal) };
        }
        case Kind::in: {
            const std::optional<Val> left = operand(0);
            if (!left)
                return std::nullopt;
            bool matched = false;
            // The loop runs on after a match, because a later element without a value must still
            // leave the whole test without one.
            for (std::size_t k = 1; k < node.operands.size(); ++k) {
                const std::optional<Val> element = operand(k);
                if (!element)
                    return std::nullopt;
                matched = equal(*left, *element) || matched;
            }
            return Val { matched };
        }
        case Kind::andAlso:
        case Kind::orElse: {
            const std::optional<Val> left = operand(0);
            // The right side is evaluated even when the left already decides, so an operand
            // without a value is noticed either way.
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            if (!right)
                return std::nullopt;
            return Val { node.kind == Kind::orElse ? truthy(*left) || truthy(*right)
                                                   : truthy(*left) && truthy(*right) };
        }
        }
        return std::nullopt;
    }

    // An integer, a $name the resolver does not know (`missing`, which equals nothing and is
    // neither true nor false), or no value, where the evaluator is to be asked. Small enough to
    // come back from a call in registers.
    struct Fast {
        // `none` must stay the default: an empty Fast is how every step says that it cannot
        // answer. Test has() before falsy(), which would call such a result false because its
        // value is 0.
        enum class State : std::uint8_t { none, integer, missing };
        std::int64_t value = 0;
        State state = State::none;

        static Fast of(std::int64_t number) { return { number, State::integer }; }
        static Fast truth(bool holds) { return of(holds ? 1 : 0); }
        bool has() const { return state != State::none; }
        bool missing() const { return state == State::missing; }
        // False, or missing: what fails an "&&".
        bool falsy() const { return state == State::missing || value == 0; }
    };

    // A missing name as the final result is not an integer, so it too is handed on to the
    // evaluation with full values.
    static std::optional<std::int64_t> known(const Fast& result)
    {
        if (result.state != Fast::State::integer)
            return std::nullopt;
        return result.value;
    }

    // Only "&&" nodes at the top of the tree are treated specially; anything else, such as an "||"
    // with an "&&" below it, is worked out in full. Because chains lean left, a false first
    // operand in "a && b && c" skips both b and c.
    Fast conditionValue(std::size_t index, const NameIndexResolver& resolve) const
    {
        const TreeNode& node = nodes_[index];
        if (node.kind != Kind::andAlso)
            return integerValue(index, resolve);
        const Fast a = conditionValue(node.operands[0], resolve);
        if (!a.has())
            return {};
        // This shortcut suits conditions alone. With a at 0 and b without a value, the full result
        // may be no value rather than 0; both are false as a condition, but they differ as
        // integers.
        if (a.falsy())
            return Fast::of(0);
        const Fast b = conditionValue(node.operands[1], resolve);
        if (!b.has())
            return {};
        return Fast::truth(!b.falsy());
    }

    // A text, or an unknown name written without "$", gives no answer here, so the full evaluation
    // decides what it stands for.
    static Fast nameValue(const TreeNode& node, const NameIndexResolver& resolve)
    {
        const IntegerLookup found = resolve(node.nameIndex);
        if (found.found == IntegerLookup::Found::integer)
            return Fast::of(found.value);
        if (found.found == IntegerLookup::Found::nothing && node.dollar)
            return { 0, Fast::State::missing };
        return {};
    }

    // An operand's value; the usual leaves, numbers and names, are read without another call.
    Fast operandValue(std::size_t index, const NameIndexResolver& resolve) const
    {
        const TreeNode& node = nodes_[index];
        if (node.kind == Kind::integer)
            return Fast::of(node.number);
        if (node.kind == Kind::name)
            return nameValue(node, resolve);
        return integerValue(index, resolve);
    }

    // Mirrors `evaluate` on bare integers and gives up as soon as a step needs anything else. A
    // text literal always gives up, even one made of digits.
    Fast integerValue(std::size_t index, const NameIndexResolver& resolve) const
    {
        const TreeNode& node = nodes_[index];
        const auto operand = [&](std::size_t k) { return operandValue(node.operands[k], resolve); };
        switch (node.kind) {
        case Kind::integer:
            return Fast::of(node.number);
        case Kind::text:
            return {};
        case Kind::name:
            return nameValue(node, resolve);
        case Kind::invert: {
            const Fast value = operand(0);
            // A missing name counts as false, so inverting it gives 1.
            return value.has() ? Fast::truth(value.falsy()) : Fast {};
        }
        case Kind::negate: {
            const Fast value = operand(0);
            if (!value.has() || value.missing() || value.value == int64Min)
                return {};
            return Fast::of(-value.value);
        }
        case Kind::integerOperator:
        case Kind::compare:
        case Kind::equal:
        case Kind::notEqual:
        case Kind::andAlso:
        case Kind::orElse: {
            const Fast a = operand(0);
            if (!a.has())
                return {};
            const Fast b = operand(1);
            if (!b.has())
                return {};
            // Both operands have an answer by now, but either may be a missing name, and each
            // operator treats that differently: arithmetic gives up, comparisons are false, and
            // "&&" and "||" take it as false.
            const bool missing = a.missing() || b.missing();
            switch (node.kind) {
            case Kind::integerOperator: {
                if (missing)
                    return {};
                const std::optional<std::int64_t> result = applyIntegerOperator(node.text, a.value, b.value);
                return result ? Fast::of(*result) : Fast {};
            }
            case Kind::compare: {
                if (missing)
                    return Fast::truth(false);
                const std::string_view op = node.text;
                const std::int64_t x = a.value;
                const std::int64_t y = b.value;
                return Fast::truth(op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y);
            }
            case Kind::equal:
                // A missing name equals nothing, not even itself: with $x unknown, "$x == $x"
                // gives 0 and "$x != 3" gives 1.
                return Fast::truth(!missing && a.value == b.value);
            case Kind::notEqual:
                return Fast::truth(missing || a.value != b.value);
            case Kind::andAlso:
                return Fast::truth(!a.falsy() && !b.falsy());
            default:
                return Fast::truth(!a.falsy() || !b.falsy());
            }
        }
        case Kind::in: {
            const Fast left = operand(0);
            if (!left.has())
                return {};
            bool matched = false;
            for (std::size_t k = 1; k < node.operands.size(); ++k) {
                const Fast element = operand(k);
                if (!element.has())
                    return {};
                // A missing name on either side matches nothing, but the remaining elements are
                // still read in case one has no answer.
                matched = (!left.missing() && !element.missing() && left.value == element.value) || matched;
            }
            return Fast::truth(matched);
        }
        }
        return {};
    }

    // Operands come before the nodes that use them, so the root is the last node added.
    std::vector<TreeNode> nodes_;
    std::vector<std::string_view> names_;
    std::size_t root_ = 0;
};

// Removes the prefix once at most, and only on an exact match of case.
std::string_view withoutPrefix(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

} // namespace

// The list is kept even when there is a tree, because evaluation falls back to it. The tree is
// empty when the text could not be read into one or came out too deep.
struct Program::Tokens {
    std::vector<Tok> list;
    std::optional<Compiled> tree;
};

Program::Program(std::string_view text)
{
    std::string_view source = Platform::trimmedHorizontalWhitespace(text);
    source = withoutPrefix(source, "when:");
    source = withoutPrefix(source, "expr:");
    if (std::optional<std::vector<Tok>> tokens = tokenize(source)) {
        // The tree has to be built before the next line moves the token list away.
        std::optional<Compiled> tree = Compiled::compile(*tokens);
        tokens_ = std::make_unique<Tokens>(Tokens { std::move(*tokens), std::move(tree) });
    }
}

// Defined here, where Tokens is complete, as the unique_ptr needs that to delete it. A moved-from
// Program has no tokens and acts like one with a lexical error.
Program::~Program() = default;
Program::Program(Program&&) noexcept = default;
Program& Program::operator=(Program&&) noexcept = default;

std::optional<Val> Program::evaluate(const Resolver& resolve) const
{
    if (!tokens_)
        return std::nullopt;
    if (tokens_->tree) {
        // No value from the tree is not final: the token evaluator starts over and decides, which
        // is why a name may be asked for again.
        if (std::optional<Val> result = tokens_->tree->evaluate(resolve))
            return result;
    }
    return evaluateStepwise(resolve);
}

bool Program::condition(const IntegerResolver& integers, const Resolver& resolve) const
{
    const std::span<const std::string_view> known = names();
    // Must be a named local, since the NameIndexResolver made from it keeps only its address.
    // Without a tree `known` is empty, but then no index is asked for either.
    const auto byIndex = [&](std::size_t index) { return integers(known[index]); };
    return conditionByIndex(byIndex, resolve);
}

std::optional<std::int64_t> Program::integer(const IntegerResolver& integers, const Resolver& resolve) const
{
    const std::span<const std::string_view> known = names();
    const auto byIndex = [&](std::size_t index) { return integers(known[index]); };
    return integerByIndex(byIndex, resolve);
}

// The span points into the tokens held on the heap, so it survives moving the Program but not
// destroying it or assigning to it.
std::span<const std::string_view> Program::names() const noexcept
{
    if (!tokens_ || !tokens_->tree)
        return {};
    return tokens_->tree->names();
}

// Both resolvers must describe the same names, since which of them is asked depends on the values
// met on the way.
bool Program::conditionByIndex(const NameIndexResolver& integers, const Resolver& resolve) const
{
    if (tokens_ && tokens_->tree) {
        if (const std::optional<std::int64_t> result = tokens_->tree->conditionValue(integers))
            return *result != 0;
    }
    const std::optional<Val> result = evaluate(resolve);
    return result && truthy(*result);
}

std::optional<std::int64_t> Program::integerByIndex(
    const NameIndexResolver& integers, const Resolver& resolve) const
{
    if (tokens_ && tokens_->tree) {
        // Uses integerValue, not conditionValue, whose early stop could report 0 where the
        // expression has no value.
        if (const std::optional<std::int64_t> result = tokens_->tree->integerValue(integers))
            return result;
    }
    const std::optional<Val> result = evaluate(resolve);
    // Here a text result can still count, if it reads as a decimal integer.
    return result ? result->asInt() : std::nullopt;
}

std::optional<Val> Program::evaluateStepwise(const Resolver& resolve) const
{
    if (!tokens_)
        return std::nullopt;
    return detail::evaluateTokens(tokens_->list, resolve);
}

std::optional<Val> value(std::string_view text, const Resolver& resolve)
{
    // Once through, so the resolver is asked exactly once per identifier evaluated.
    return Program(text).evaluateStepwise(resolve);
}

bool boolean(std::string_view text, const Resolver& resolve)
{
    const std::optional<Val> result = value(text, resolve);
    return result && truthy(*result);
}

std::optional<std::int64_t> integer(std::string_view text, const Resolver& resolve)
{
    const std::optional<Val> result = value(text, resolve);
    return result ? result->asInt() : std::nullopt;
}

} // namespace KorvidKit::Expression
