/*
 * Holds three ways of evaluating one arbitrary expression against each other: the program read
 * once, the stepwise evaluator and the shortcuts that work on integers. Any difference aborts; the
 * integer and byte-token readers at the end run for crashes only.
 */
#include "KorvidKit/ByteTokens.h"
#include "KorvidKit/Expression.h"

#include <cstdlib>
#include <string_view>

using namespace KorvidKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Expression::Resolver resolve = [](std::string_view name) -> std::optional<ExprValue> {
        // The length is made signed before the subtraction, so short names give negative numbers:
        // "i" is -3, "iabc" is 0.
        if (name.starts_with('i'))
            return std::int64_t(name.size()) - 4;
        if (name.starts_with('s'))
            return std::string(name.substr(1));
        return std::nullopt;
    };
    // The tree read once and the token-by-token evaluator must agree on every text.
    const Expression::Program program(text);
    if (program.evaluate(resolve) != program.evaluateStepwise(resolve))
        std::abort();
    // Worked out on integers alone where it can, the same reading as a condition and an integer.
    const Expression::IntegerResolver integers = [&](std::string_view name) -> Expression::IntegerLookup {
        using Found = Expression::IntegerLookup::Found;
        const std::optional<ExprValue> value = resolve(name);
        if (!value)
            return { Found::nothing };
        // A string is reported as other, not as nothing, so that the integer path can tell a value
        // of another type from a missing name.
        const auto* number = std::get_if<std::int64_t>(&*value);
        return number ? Expression::IntegerLookup { Found::integer, *number }
                      : Expression::IntegerLookup { Found::other };
    };
    const std::optional<Expression::Val> general = program.evaluate(resolve);
    // A missing result, or one with no reading as a boolean, has to count as false.
    if (program.condition(integers, resolve) != (general && general->asBool().value_or(false))
        || program.integer(integers, resolve) != (general ? general->asInt() : std::nullopt))
        std::abort();
    Expression::integer(text, resolve);
    expectedBytes(text);
    expectedBytesFromHex(text);
    return 0;
}
