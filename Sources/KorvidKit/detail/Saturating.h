/*
 * Each operation lets a compiler builtin detect the overflow, then picks the limit from the
 * operands' signs.
 */
#pragma once

#include <cstdint>
#include <limits>

// Position arithmetic clamps at the ends of the signed 64-bit range instead of overflowing.
namespace KorvidKit::detail {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t sum = 0;
    // Only operands of like sign can overflow, so b's sign alone tells which end was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? int64Max : int64Min;
    return sum;
}

constexpr std::int64_t saturatingSub(std::int64_t a, std::int64_t b)
{
    std::int64_t difference = 0;
    // Subtracting a negative overflows upward: 0 - int64Min gives int64Max.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? int64Max : int64Min;
    return difference;
}

constexpr std::int64_t saturatingMul(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    // A zero operand never overflows, so unlike signs here mean a negative product.
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? int64Min : int64Max;
    return product;
}

} // namespace KorvidKit::detail
