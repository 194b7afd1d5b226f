/*
 * Parses text strictly as a signed 64-bit integer, reporting bad input as an empty optional
 * instead of throwing.
 */
#include "ZephCore/Commands/DecimalInteger.h"

#include <charconv>
#include <string>

namespace ZephCore {

std::optional<std::int64_t> decimalInteger(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Rejects a lone sign, spaces and a second sign: "+-5" leaves "-5", whose dash is not a digit.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Parse with the sign attached, so the most negative value still fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error]
        = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Catches overflow: 9223372036854775808 fails here, while the same digits with a minus sign
    // fit.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return value;
}

} // namespace ZephCore
