/*
 * Evaluates arbitrary bytes as an expression in two ways and aborts when the results differ. The
 * resolver makes up integers, strings and missing names; the integer and byte-token readers then
 * run on the same text for crashes only.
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
        // The name's length sets the value: "i" gives -3, "iabcd" gives 1.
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
    Expression::integer(text, resolve);
    expectedBytes(text);
    expectedBytesFromHex(text);
    return 0;
}
