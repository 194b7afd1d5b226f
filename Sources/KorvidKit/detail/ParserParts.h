#pragma once

#include "KorvidKit/ParseError.h"
#include "KorvidKit/Parser.h"
#include "KorvidKit/detail/Saturating.h"

#include <algorithm>
#include <cstdint>
#include <string>

// What the parser's records and its field decoding share.
namespace KorvidKit::detail {

// Raised when nesting passes the limit. Unlike other failures, constructs that drop a failing
// record pass it on: the limit ends the whole parse.
class NestingTooDeep final : public ParseError {
public:
    explicit NestingTooDeep(std::int64_t offset)
        : ParseError("nesting is deeper than " + std::to_string(Parser::maxNestingDepth) + " levels", offset)
    {
    }
};

// Integers are held signed; an unsigned value past that range keeps its exact text and is
// stored as the largest signed value, so it reaches any limit like other oversized values.
inline std::int64_t clampedToSigned(std::uint64_t value)
{
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, detail::int64Max));
}

} // namespace KorvidKit::detail
