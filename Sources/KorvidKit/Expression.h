#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace KorvidKit {

// What a resolver returns for a name: an integer or a text.
using ExprValue = std::variant<std::int64_t, std::string>;

// The small expression language of format specs: conditions, computed values and lengths.
// Evaluation never throws; every syntax, type or range error ends in no value.
namespace Expression {

// A `$`-prefixed name that the resolver did not know.
struct Missing {
    bool operator==(const Missing&) const = default;
};

struct Val {
    std::variant<std::int64_t, std::string, bool, Missing> value;

    // Texts read as a decimal integer (optional sign, ASCII digits only, within 64 bits).
    std::optional<std::int64_t> asInt() const;
    // Integers are true when non-zero, texts when not empty; `missing` has no reading.
    std::optional<bool> asBool() const;

    bool operator==(const Val&) const = default;
};

// Called with a name without its leading "$", once per identifier evaluated, left to right.
using Resolver = std::function<std::optional<ExprValue>(std::string_view name)>;
// What a resolver has for a name, told without making a value: an integer, something else, or
// nothing.
struct IntegerLookup {
    enum class Found : std::uint8_t { integer, other, nothing };
    Found found = Found::nothing;
    std::int64_t value = 0;
};
// The resolver's answer as an IntegerLookup, for evaluations that can stay on integers.
using IntegerResolver = std::function<IntegerLookup(std::string_view name)>;

// The same asked by a name's place in Program::names(), so that a caller can find what each
// name stands for once instead of at every evaluation. It refers to the callable it is made
// from, which must outlive it.
class NameIndexResolver {
public:
    template <typename Callable>
    requires(!std::is_same_v<std::remove_cvref_t<Callable>, NameIndexResolver>)
        NameIndexResolver(const Callable& callable)
    noexcept
        : callable_(&callable)
        , call_([](const void* target, std::size_t index) {
            return (*static_cast<const Callable*>(target))(index);
        })
    {
    }

    IntegerLookup operator()(std::size_t index) const { return call_(callable_, index); }

private:
    const void* callable_;
    IntegerLookup (*call_)(const void*, std::size_t);
};

// An expression text read once into tokens, so evaluating it again skips the reading. It views
// the text, which must outlive it.
class Program {
public:
    explicit Program(std::string_view text);
    ~Program();
    Program(Program&&) noexcept;
    Program& operator=(Program&&) noexcept;

    // `value` of the text, the same in every case; where an operand has no value the resolver
    // may be asked for a name twice.
    std::optional<Val> evaluate(const Resolver& resolve) const;
    // The same through the token-by-token evaluator alone, which `evaluate` skips where it can;
    // for checks that the two agree.
    std::optional<Val> evaluateStepwise(const Resolver& resolve) const;
    // `evaluate` read as a condition (no value is false) and as an integer. Where every operand
    // is an integer they are worked out on integers alone, asking `integers`; otherwise through
    // `evaluate` with `resolve`.
    bool condition(const IntegerResolver& integers, const Resolver& resolve) const;
    std::optional<std::int64_t> integer(const IntegerResolver& integers, const Resolver& resolve) const;

    // The names the integer evaluation asks about, each once, without a leading "$"; empty when
    // the text is evaluated token by token alone.
    std::span<const std::string_view> names() const noexcept;
    // condition and integer with the integers asked by the name's index in names().
    bool conditionByIndex(const NameIndexResolver& integers, const Resolver& resolve) const;
    std::optional<std::int64_t> integerByIndex(
        const NameIndexResolver& integers, const Resolver& resolve) const;

private:
    struct Tokens;
    std::unique_ptr<Tokens> tokens_; // none after a lexical error
};

// Trims spaces and tabs, drops a "when:" and then an "expr:" prefix, and evaluates the rest.
// Both operands of "&&" and "||" are always evaluated.
std::optional<Val> value(std::string_view text, const Resolver& resolve);
// `value` read as a condition; no value is false. ("bool" is a C++ keyword.)
bool boolean(std::string_view text, const Resolver& resolve);
// `value` read as an integer. ("int" is a C++ keyword.)
std::optional<std::int64_t> integer(std::string_view text, const Resolver& resolve);

} // namespace Expression

} // namespace KorvidKit
