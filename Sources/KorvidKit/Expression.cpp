#include "KorvidKit/Expression.h"

#include "KorvidKit/detail/Ascii.h"
#include "KorvidKit/detail/Characters.h"
#include "KorvidKit/detail/Saturating.h"
#include "Platform/Unicode.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace KorvidKit::Expression {

namespace {

using detail::int64Max;
using detail::int64Min;

// Digits as an unsigned magnitude; no value for an empty run, a non-digit or more than 2^64 - 1.
template <int Base>
std::optional<std::uint64_t> magnitude(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        const int digit = detail::hexDigitValue(c);
        if (digit < 0 || digit >= Base)
            return std::nullopt;
        if (__builtin_mul_overflow(value, std::uint64_t{Base}, &value)
            || __builtin_add_overflow(value, static_cast<std::uint64_t>(digit), &value))
            return std::nullopt;
    }
    return value;
}

template <int Base>
std::optional<std::int64_t> nonNegativeLiteral(std::string_view digits)
{
    const std::optional<std::uint64_t> value = magnitude<Base>(digits);
    if (!value || *value > static_cast<std::uint64_t>(int64Max))
        return std::nullopt;
    return static_cast<std::int64_t>(*value);
}

enum class TokKind { integer, str, ident, op, lparen, rparen, lbracket, rbracket, comma, kwIn };

struct Tok {
    TokKind kind = TokKind::op;
    std::int64_t number = 0;
    std::string_view text; // operator, identifier or literal contents; views the expression text
};

// Splits the text into tokens, character by character; no value on any lexical error.
std::optional<std::vector<Tok>> tokenize(std::string_view text)
{
    const std::vector<std::size_t> bounds = detail::characterBoundaries(text);
    const std::size_t count = bounds.size() - 1;
    const auto character = [&](std::size_t i) {
        return i < count ? text.substr(bounds[i], bounds[i + 1] - bounds[i]) : std::string_view{};
    };
    const auto firstScalar = [&](std::size_t i) {
        std::size_t at = bounds[i];
        return Platform::nextScalar(text, at);
    };
    const auto between = [&](std::size_t from, std::size_t to) {
        return text.substr(bounds[from], bounds[to] - bounds[from]);
    };
    const auto isHexDigit = [&](std::size_t i) {
        return character(i).size() == 1 && detail::hexDigitValue(character(i)[0]) >= 0;
    };

    std::vector<Tok> tokens;
    std::size_t i = 0;
    while (i < count) {
        const std::string_view c = character(i);
        const std::string_view next = character(i + 1);
        const char32_t scalar = firstScalar(i);
        const auto pushOp = [&](std::size_t length) {
            tokens.push_back({TokKind::op, 0, between(i, i + length)});
            i += length;
        };
        if (Platform::isWhiteSpace(scalar)) {
            ++i;
        } else if (c == "(" || c == ")" || c == "[" || c == "]" || c == ",") {
            constexpr std::array<TokKind, 5> kinds{TokKind::lparen, TokKind::rparen, TokKind::lbracket,
                                                   TokKind::rbracket, TokKind::comma};
            tokens.push_back({kinds[std::string_view("()[],").find(c[0])], 0, c});
            ++i;
        } else if (c == "&" || c == "|") {
            pushOp(next == c ? 2 : 1);
        } else if (c == "=") {
            if (next != "=")
                return std::nullopt;
            pushOp(2);
        } else if (c == "!") {
            pushOp(next == "=" ? 2 : 1);
        } else if (c == "<" || c == ">") {
            pushOp(next == c || next == "=" ? 2 : 1);
        } else if (c == "+" || c == "-" || c == "*" || c == "/" || c == "%") {
            pushOp(1);
        } else if (c == "'" || c == "\"") {
            std::size_t close = i + 1;
            while (close < count && character(close) != c)
                ++close;
            if (close >= count)
                return std::nullopt;
            tokens.push_back({TokKind::str, 0, between(i + 1, close)});
            i = close + 1;
        } else if (c == "0" && (next == "x" || next == "X")) {
            std::size_t end = i + 2;
            while (end < count && isHexDigit(end))
                ++end;
            const std::optional<std::int64_t> value = nonNegativeLiteral<16>(between(i + 2, end));
            if (!value)
                return std::nullopt;
            tokens.push_back({TokKind::integer, *value, between(i, end)});
            i = end;
        } else if (Platform::hasNumericType(scalar)) {
            std::size_t end = i;
            while (end < count && Platform::hasNumericType(firstScalar(end)))
                ++end;
            // Only ASCII digits count; other numerals (and 2-byte characters) fail here.
            const std::optional<std::int64_t> value = nonNegativeLiteral<10>(between(i, end));
            if (!value)
                return std::nullopt;
            tokens.push_back({TokKind::integer, *value, between(i, end)});
            i = end;
        } else if (c == "$" || c == "_" || Platform::isAlphabetic(scalar)) {
            std::size_t end = i + 1;
            while (end < count
                   && (character(end) == "_" || Platform::isAlphabetic(firstScalar(end))
                       || Platform::hasNumericType(firstScalar(end))))
                ++end;
            const std::string_view name = between(i, end);
            tokens.push_back({name == "in" ? TokKind::kwIn : TokKind::ident, 0, name});
            i = end;
        } else {
            return std::nullopt;
        }
    }
    return tokens;
}

bool truthy(const Val& value)
{
    return value.asBool().value_or(false);
}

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

// The "==" rule: `missing` equals nothing; integers compare as numbers; anything else compares
// by text form under canonical equivalence.
bool equal(const Val& lhs, const Val& rhs)
{
    if (std::holds_alternative<Missing>(lhs.value) || std::holds_alternative<Missing>(rhs.value))
        return false;
    const auto* left = std::get_if<std::int64_t>(&lhs.value);
    const auto* right = std::get_if<std::int64_t>(&rhs.value);
    if (left && right)
        return *left == *right;
    const std::string a = textForm(lhs);
    const std::string b = textForm(rhs);
    if (a == b)
        return true;
    if (detail::isAscii(a) && detail::isAscii(b))
        return false;
    return Platform::canonicallyEqual(a, b);
}

std::int64_t shifted(std::int64_t value, std::int64_t amount, bool left)
{
    // A negative amount shifts the other way.
    if (amount < 0) {
        left = !left;
        amount = amount == int64Min ? int64Max : -amount;
    }
    if (left)
        return amount >= 64 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << amount);
    if (amount >= 64)
        return value < 0 ? -1 : 0;
    return value >> amount;
}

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
    if (b == 0 || (a == int64Min && b == -1))
        return std::nullopt;
    return op == "/" ? a / b : a % b;
}

// What an identifier stands for: the resolver's value for its name (without a leading "$"); else
// a bare name stands for its own text and a $name is missing.
Val identifierValue(std::string_view text, const Resolver& resolve)
{
    const bool dollar = text.starts_with('$');
    const std::string_view name = dollar ? text.substr(1) : text;
    std::optional<ExprValue> resolved;
    if (resolve)
        resolved = resolve(name);
    if (resolved) {
        if (const auto* number = std::get_if<std::int64_t>(&*resolved))
            return Val{*number};
        return Val{std::get<std::string>(std::move(*resolved))};
    }
    return dollar ? Val{Missing{}} : Val{std::string(text)};
}

// The integer operators of levels 5 (loosest) to 9 (tightest).
constexpr std::array<std::array<std::string_view, 3>, 5> integerOperators{{
    {"|"},
    {"&"},
    {"<<", ">>"},
    {"+", "-"},
    {"*", "/", "%"},
}};
constexpr int firstIntegerLevel = 5;
constexpr int lastIntegerLevel = 9;

// Nested parentheses beyond this depth give no value instead of exhausting the stack.
constexpr int maxNesting = 128;

// A recursive-descent parser that computes values as it parses.
class Evaluator {
public:
    Evaluator(const std::vector<Tok>& tokens, const Resolver& resolve)
        : tokens_(tokens), resolve_(resolve) {}

    bool atEnd() const { return position_ >= tokens_.size(); }
    bool nestedTooDeep() const { return nestedTooDeep_; }

    std::optional<Val> parseOr() { return parseLogical("||"); }

private:
    bool peek(TokKind kind) const { return !atEnd() && tokens_[position_].kind == kind; }

    // Consumes the next token when it is one of the operators and returns its text.
    template <std::size_t N>
    std::optional<std::string_view> takeOperator(const std::array<std::string_view, N>& operators)
    {
        if (!peek(TokKind::op))
            return std::nullopt;
        const std::string_view text = tokens_[position_].text;
        for (const std::string_view op : operators) {
            if (!op.empty() && op == text) {
                ++position_;
                return text;
            }
        }
        return std::nullopt;
    }

    std::optional<Val> parseLogical(std::string_view op)
    {
        const bool isOr = op == "||";
        const auto operand = [&] { return isOr ? parseLogical("&&") : parseEquality(); };
        std::optional<Val> left = operand();
        if (!left)
            return std::nullopt;
        while (takeOperator(std::array{op})) {
            // No short-circuit: the right side is always evaluated.
            const std::optional<Val> right = operand();
            if (!right)
                return std::nullopt;
            left = Val{isOr ? truthy(*left) || truthy(*right) : truthy(*left) && truthy(*right)};
        }
        return left;
    }

    std::optional<Val> parseEquality()
    {
        std::optional<Val> left = parseComparison();
        if (!left)
            return std::nullopt;
        for (;;) {
            if (const auto op = takeOperator(std::array<std::string_view, 2>{"==", "!="})) {
                const std::optional<Val> right = parseComparison();
                if (!right)
                    return std::nullopt;
                left = Val{equal(*left, *right) == (*op == "==")};
            } else if (peek(TokKind::kwIn)) {
                ++position_;
                if (!peek(TokKind::lbracket))
                    return std::nullopt;
                ++position_;
                bool matched = false;
                while (!peek(TokKind::rbracket)) {
                    // Running out of tokens ends here too: an absent element has no value.
                    const std::optional<Val> element = parseIntegerLevel(firstIntegerLevel);
                    if (!element)
                        return std::nullopt;
                    matched = equal(*left, *element) || matched;
                    if (peek(TokKind::comma))
                        ++position_;
                }
                ++position_;
                left = Val{matched};
            } else {
                return left;
            }
        }
    }

    std::optional<Val> parseComparison()
    {
        std::optional<Val> left = parseIntegerLevel(firstIntegerLevel);
        if (!left)
            return std::nullopt;
        while (const auto op = takeOperator(std::array<std::string_view, 4>{"<", "<=", ">", ">="})) {
            const std::optional<Val> right = parseIntegerLevel(firstIntegerLevel);
            const std::optional<std::int64_t> a = left->asInt();
            const std::optional<std::int64_t> b = right ? right->asInt() : std::nullopt;
            // An operand that is not a number makes the comparison false, not invalid.
            if (!a || !b)
                left = Val{false};
            else if (*op == "<")
                left = Val{*a < *b};
            else if (*op == "<=")
                left = Val{*a <= *b};
            else if (*op == ">")
                left = Val{*a > *b};
            else
                left = Val{*a >= *b};
        }
        return left;
    }

    std::optional<Val> parseIntegerLevel(int level)
    {
        const auto operand = [&] { return level == lastIntegerLevel ? parseUnary() : parseIntegerLevel(level + 1); };
        std::optional<Val> left = operand();
        if (!left)
            return std::nullopt;
        while (const auto op = takeOperator(integerOperators[static_cast<std::size_t>(level - firstIntegerLevel)])) {
            const std::optional<Val> right = operand();
            if (!right)
                return std::nullopt;
            const std::optional<std::int64_t> a = left->asInt();
            const std::optional<std::int64_t> b = right->asInt();
            if (!a || !b)
                return std::nullopt;
            const std::optional<std::int64_t> result = applyIntegerOperator(*op, *a, *b);
            if (!result)
                return std::nullopt;
            left = Val{*result};
        }
        return left;
    }

    // Prefix operators are collected first and applied innermost first, so a long run of them
    // needs no recursion.
    std::optional<Val> parseUnary()
    {
        std::string prefixes;
        while (const auto op = takeOperator(std::array<std::string_view, 2>{"!", "-"}))
            prefixes.push_back((*op)[0]);
        std::optional<Val> value = parsePrimary();
        for (auto prefix = prefixes.rbegin(); prefix != prefixes.rend(); ++prefix) {
            if (!value)
                return std::nullopt;
            if (*prefix == '!') {
                value = Val{!truthy(*value)};
            } else {
                const std::optional<std::int64_t> number = value->asInt();
                if (!number || *number == int64Min)
                    return std::nullopt;
                value = Val{-*number};
            }
        }
        return value;
    }

    std::optional<Val> parsePrimary()
    {
        if (atEnd())
            return std::nullopt;
        const Tok& token = tokens_[position_++];
        switch (token.kind) {
        case TokKind::integer: return Val{token.number};
        case TokKind::str: return Val{std::string(token.text)};
        case TokKind::ident: return resolveIdentifier(token.text);
        case TokKind::lparen: {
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
        default: return std::nullopt;
        }
    }

    Val resolveIdentifier(std::string_view text) const { return identifierValue(text, resolve_); }

    const std::vector<Tok>& tokens_;
    const Resolver& resolve_;
    std::size_t position_ = 0;
    int depth_ = 0;
    bool nestedTooDeep_ = false;
};

// The same grammar read once into a tree, for evaluating a text many times. It gives the
// evaluator's value whenever every operand has a value; where one has none, the evaluator stops
// part-way through the tokens, which decides the outcome, so the caller asks the evaluator instead.
class Compiled {
public:
    // No tree for a text the evaluator would not read to its end (or would find nested too deep).
    static std::optional<Compiled> compile(const std::vector<Tok>& tokens)
    {
        Compiled tree;
        Reader reader{tokens, tree.nodes_, tree.names_};
        const std::optional<std::size_t> root = reader.readOr();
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

    const std::vector<std::string_view>& names() const noexcept { return names_; }

private:
    // Evaluating recurses once per level of the tree; a long chain of operators or prefixes is
    // left to the evaluator, which walks chains without recursing.
    static constexpr std::size_t maxTreeDepth = 200;

    enum class Kind { integer, text, name, negate, invert, integerOperator, compare, equal, notEqual, in, andAlso, orElse };
    struct TreeNode {
        Kind kind = Kind::integer;
        std::int64_t number = 0;
        std::string_view text;                // a literal, a name or an operator
        std::vector<std::size_t> operands {};
        std::size_t depth = 1;
        std::size_t nameIndex = 0; // a name's place in names_
        bool dollar = false;       // a name written with "$"
    };

    struct Reader {
        const std::vector<Tok>& tokens;
        std::vector<TreeNode>& nodes;
        std::vector<std::string_view>& names;
        std::size_t position = 0;
        int depth = 0;
        bool tooDeep = false;
        std::size_t deepest = 0;

        bool peek(TokKind kind) const { return position < tokens.size() && tokens[position].kind == kind; }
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
        std::size_t add(TreeNode node)
        {
            for (const std::size_t operand : node.operands)
                node.depth = std::max(node.depth, nodes[operand].depth + 1);
            deepest = std::max(deepest, node.depth);
            nodes.push_back(std::move(node));
            return nodes.size() - 1;
        }
        std::optional<std::size_t> readOr() { return readLogical(true); }
        std::optional<std::size_t> readLogical(bool isOr)
        {
            std::optional<std::size_t> left = isOr ? readLogical(false) : readEquality();
            while (left && takeOperator({isOr ? "||" : "&&"})) {
                const std::optional<std::size_t> right = isOr ? readLogical(false) : readEquality();
                if (!right)
                    return std::nullopt;
                left = add({isOr ? Kind::orElse : Kind::andAlso, 0, {}, {*left, *right}});
            }
            return left;
        }
        std::optional<std::size_t> readEquality()
        {
            std::optional<std::size_t> left = readComparison();
            while (left) {
                if (const auto op = takeOperator({"==", "!="})) {
                    const std::optional<std::size_t> right = readComparison();
                    if (!right)
                        return std::nullopt;
                    left = add({*op == "==" ? Kind::equal : Kind::notEqual, 0, {}, {*left, *right}});
                } else if (peek(TokKind::kwIn)) {
                    ++position;
                    if (!peek(TokKind::lbracket))
                        return std::nullopt;
                    ++position;
                    TreeNode list{Kind::in, 0, {}, {*left}};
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
        std::optional<std::size_t> readComparison()
        {
            std::optional<std::size_t> left = readIntegerLevel(firstIntegerLevel);
            while (left) {
                const auto op = takeOperator({"<", "<=", ">", ">="});
                if (!op)
                    break;
                const std::optional<std::size_t> right = readIntegerLevel(firstIntegerLevel);
                if (!right)
                    return std::nullopt;
                left = add({Kind::compare, 0, *op, {*left, *right}});
            }
            return left;
        }
        std::optional<std::size_t> readIntegerLevel(int level)
        {
            const auto operand = [&] { return level == lastIntegerLevel ? readUnary() : readIntegerLevel(level + 1); };
            std::optional<std::size_t> left = operand();
            const auto& operators = integerOperators[static_cast<std::size_t>(level - firstIntegerLevel)];
            while (left && peek(TokKind::op)) {
                const std::string_view text = tokens[position].text;
                if (std::find(operators.begin(), operators.end(), text) == operators.end() || text.empty())
                    break;
                ++position;
                const std::optional<std::size_t> right = operand();
                if (!right)
                    return std::nullopt;
                left = add({Kind::integerOperator, 0, text, {*left, *right}});
            }
            return left;
        }
        std::optional<std::size_t> readUnary()
        {
            std::string prefixes;
            while (const auto op = takeOperator({"!", "-"}))
                prefixes.push_back((*op)[0]);
            std::optional<std::size_t> value = readPrimary();
            for (auto prefix = prefixes.rbegin(); value && prefix != prefixes.rend(); ++prefix)
                value = add({*prefix == '!' ? Kind::invert : Kind::negate, 0, {}, {*value}});
            return value;
        }
        std::optional<std::size_t> readPrimary()
        {
            if (position >= tokens.size())
                return std::nullopt;
            const Tok& token = tokens[position++];
            switch (token.kind) {
            case TokKind::integer: return add({Kind::integer, token.number, {}, {}});
            case TokKind::str: return add({Kind::text, 0, token.text, {}});
            case TokKind::ident: {
                const std::string_view name = token.text.starts_with('$') ? token.text.substr(1) : token.text;
                auto known = std::ranges::find(names, name);
                if (known == names.end())
                    known = names.insert(names.end(), name);
                TreeNode node{Kind::name, 0, token.text, {}};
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
                return inner;
            }
            default: return std::nullopt;
            }
        }
    };

    std::optional<Val> evaluate(std::size_t index, const Resolver& resolve) const
    {
        const TreeNode& node = nodes_[index];
        const auto operand = [&](std::size_t k) { return evaluate(node.operands[k], resolve); };
        switch (node.kind) {
        case Kind::integer: return Val{node.number};
        case Kind::text: return Val{std::string(node.text)};
        case Kind::name: return identifierValue(node.text, resolve);
        case Kind::invert: {
            const std::optional<Val> value = operand(0);
            return value ? std::optional(Val{!truthy(*value)}) : std::nullopt;
        }
        case Kind::negate: {
            const std::optional<Val> value = operand(0);
            const std::optional<std::int64_t> number = value ? value->asInt() : std::nullopt;
            if (!number || *number == int64Min)
                return std::nullopt;
            return Val{-*number};
        }
        case Kind::integerOperator: {
            const std::optional<Val> left = operand(0);
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            const std::optional<std::int64_t> a = right ? left->asInt() : std::nullopt;
            const std::optional<std::int64_t> b = a ? right->asInt() : std::nullopt;
            if (!b)
                return std::nullopt;
            const std::optional<std::int64_t> result = applyIntegerOperator(node.text, *a, *b);
            return result ? std::optional(Val{*result}) : std::nullopt;
        }
        case Kind::compare: {
            const std::optional<Val> left = operand(0);
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            if (!right)
                return std::nullopt;
            const std::optional<std::int64_t> a = left->asInt();
            const std::optional<std::int64_t> b = right->asInt();
            if (!a || !b)
                return Val{false};
            const std::string_view op = node.text;
            return Val{op == "<" ? *a < *b : op == "<=" ? *a <= *b : op == ">" ? *a > *b : *a >= *b};
        }
        case Kind::equal:
        case Kind::notEqual: {
            const std::optional<Val> left = operand(0);
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            if (!right)
                return std::nullopt;
            return Val{equal(*left, *right) == (node.kind == Kind::equal)};
        }
        case Kind::in: {
            const std::optional<Val> left = operand(0);
            if (!left)
                return std::nullopt;
            bool matched = false;
            for (std::size_t k = 1; k < node.operands.size(); ++k) {
                const std::optional<Val> element = operand(k);
                if (!element)
                    return std::nullopt;
                matched = equal(*left, *element) || matched;
            }
            return Val{matched};
        }
        case Kind::andAlso:
        case Kind::orElse: {
            const std::optional<Val> left = operand(0);
            const std::optional<Val> right = left ? operand(1) : std::nullopt;
            if (!right)
                return std::nullopt;
            return Val{node.kind == Kind::orElse ? truthy(*left) || truthy(*right) : truthy(*left) && truthy(*right)};
        }
        }
        return std::nullopt;
    }

    // An integer, a $name the resolver does not know (`missing`, which equals nothing and is
    // neither true nor false), or no value, where the evaluator is to be asked. Small enough to
    // come back from a call in registers.
    struct Fast {
        enum class State : std::uint8_t { none, integer, missing };
        std::int64_t value = 0;
        State state = State::none;

        static Fast of(std::int64_t number) { return {number, State::integer}; }
        static Fast truth(bool holds) { return of(holds ? 1 : 0); }
        bool has() const { return state != State::none; }
        bool missing() const { return state == State::missing; }
        // False, or missing: what fails an "&&".
        bool falsy() const { return state == State::missing || value == 0; }
    };

    static std::optional<std::int64_t> known(const Fast& result)
    {
        if (result.state != Fast::State::integer)
            return std::nullopt;
        return result.value;
    }

    Fast conditionValue(std::size_t index, const NameIndexResolver& resolve) const
    {
        const TreeNode& node = nodes_[index];
        if (node.kind != Kind::andAlso)
            return integerValue(index, resolve);
        const Fast a = conditionValue(node.operands[0], resolve);
        if (!a.has())
            return {};
        if (a.falsy())
            return Fast::of(0);
        const Fast b = conditionValue(node.operands[1], resolve);
        if (!b.has())
            return {};
        return Fast::truth(!b.falsy());
    }

    static Fast nameValue(const TreeNode& node, const NameIndexResolver& resolve)
    {
        const IntegerLookup found = resolve(node.nameIndex);
        if (found.found == IntegerLookup::Found::integer)
            return Fast::of(found.value);
        if (found.found == IntegerLookup::Found::nothing && node.dollar)
            return {0, Fast::State::missing};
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

    Fast integerValue(std::size_t index, const NameIndexResolver& resolve) const
    {
        const TreeNode& node = nodes_[index];
        const auto operand = [&](std::size_t k) { return operandValue(node.operands[k], resolve); };
        switch (node.kind) {
        case Kind::integer: return Fast::of(node.number);
        case Kind::text: return {};
        case Kind::name: return nameValue(node, resolve);
        case Kind::invert: {
            const Fast value = operand(0);
            return value.has() ? Fast::truth(value.falsy()) : Fast{};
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
            const bool missing = a.missing() || b.missing();
            switch (node.kind) {
            case Kind::integerOperator: {
                if (missing)
                    return {};
                const std::optional<std::int64_t> result = applyIntegerOperator(node.text, a.value, b.value);
                return result ? Fast::of(*result) : Fast{};
            }
            case Kind::compare: {
                if (missing)
                    return Fast::truth(false);
                const std::string_view op = node.text;
                const std::int64_t x = a.value;
                const std::int64_t y = b.value;
                return Fast::truth(op == "<" ? x < y : op == "<=" ? x <= y : op == ">" ? x > y : x >= y);
            }
            case Kind::equal: return Fast::truth(!missing && a.value == b.value);
            case Kind::notEqual: return Fast::truth(missing || a.value != b.value);
            case Kind::andAlso: return Fast::truth(!a.falsy() && !b.falsy());
            default: return Fast::truth(!a.falsy() || !b.falsy());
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
                matched = (!left.missing() && !element.missing() && left.value == element.value) || matched;
            }
            return Fast::truth(matched);
        }
        }
        return {};
    }

    std::vector<TreeNode> nodes_;
    std::vector<std::string_view> names_;
    std::size_t root_ = 0;
};

std::string_view withoutPrefix(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

} // namespace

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
        if (*size > static_cast<std::uint64_t>(int64Max) + 1)
            return std::nullopt;
        return static_cast<std::int64_t>(0 - *size);
    }
    if (*size > static_cast<std::uint64_t>(int64Max))
        return std::nullopt;
    return static_cast<std::int64_t>(*size);
}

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
        std::optional<Compiled> tree = Compiled::compile(*tokens);
        tokens_ = std::make_unique<Tokens>(Tokens{std::move(*tokens), std::move(tree)});
    }
}

Program::~Program() = default;
Program::Program(Program&&) noexcept = default;
Program& Program::operator=(Program&&) noexcept = default;

std::optional<Val> Program::evaluate(const Resolver& resolve) const
{
    if (!tokens_)
        return std::nullopt;
    if (tokens_->tree) {
        if (std::optional<Val> result = tokens_->tree->evaluate(resolve))
            return result;
    }
    return evaluateStepwise(resolve);
}

bool Program::condition(const IntegerResolver& integers, const Resolver& resolve) const
{
    const std::span<const std::string_view> known = names();
    const auto byIndex = [&](std::size_t index) { return integers(known[index]); };
    return conditionByIndex(byIndex, resolve);
}

std::optional<std::int64_t> Program::integer(const IntegerResolver& integers, const Resolver& resolve) const
{
    const std::span<const std::string_view> known = names();
    const auto byIndex = [&](std::size_t index) { return integers(known[index]); };
    return integerByIndex(byIndex, resolve);
}

std::span<const std::string_view> Program::names() const noexcept
{
    if (!tokens_ || !tokens_->tree)
        return {};
    return tokens_->tree->names();
}

bool Program::conditionByIndex(const NameIndexResolver& integers, const Resolver& resolve) const
{
    if (tokens_ && tokens_->tree) {
        if (const std::optional<std::int64_t> result = tokens_->tree->conditionValue(integers))
            return *result != 0;
    }
    const std::optional<Val> result = evaluate(resolve);
    return result && truthy(*result);
}

std::optional<std::int64_t> Program::integerByIndex(const NameIndexResolver& integers, const Resolver& resolve) const
{
    if (tokens_ && tokens_->tree) {
        if (const std::optional<std::int64_t> result = tokens_->tree->integerValue(integers))
            return result;
    }
    const std::optional<Val> result = evaluate(resolve);
    return result ? result->asInt() : std::nullopt;
}

std::optional<Val> Program::evaluateStepwise(const Resolver& resolve) const
{
    if (!tokens_)
        return std::nullopt;
    Evaluator evaluator(tokens_->list, resolve);
    std::optional<Val> result = evaluator.parseOr();
    if (!result || !evaluator.atEnd() || evaluator.nestedTooDeep())
        return std::nullopt;
    return result;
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
