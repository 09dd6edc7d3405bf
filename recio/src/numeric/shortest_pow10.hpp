// Powers of ten as 127-bit (binary64) and 63-bit (binary32) significands rounded up, taken from
// the power table at compile time, for scaling a value's rounding interval by 10^j.
#pragma once

#include <array>
#include <cstdint>

#include "numeric/floor_log.hpp"
#include "numeric/pow5_table.hpp"
#include "numeric/table_over.hpp"
#include "numeric/uint128.hpp"

namespace recio::detail {

// 10^j = g * 2^(floor_log2_pow10(j) - 126) with g = high * 2^64 + low in [2^126, 2^127), rounded
// up: g - 1 < 10^j / 2^(...) <= g, and equal when 5^j fits in 127 bits.
struct pow10_127 {
    std::uint64_t high;
    std::uint64_t low;
};

// binary64 interval scales run from 10^-292 to 10^324.
constexpr int pow10_127_first = -292;
constexpr int pow10_127_last = 324;
constexpr int pow10_127_count = pow10_127_last - pow10_127_first + 1;

// binary32 interval scales run from 10^-31 to 10^45.
constexpr int pow10_63_first = -31;
constexpr int pow10_63_last = 45;
constexpr int pow10_63_count = pow10_63_last - pow10_63_first + 1;

static_assert(pow10_127_first >= pow5_min_exponent && pow10_127_last <= pow5_max_exponent);

// 10^j / 2^(floor_log2_pow10(j) - 126) is half the table's 128-bit truncation T of 5^j plus what
// that dropped, so it rounds up to T / 2, plus one where T is odd or inexact.
inline constexpr std::array<pow10_127, pow10_127_count> pow10_127_table =
    table_over<pow10_127_first, pow10_127_last>([](int j) {
        const pow5_entry& p = pow5_approximation(j);
        const uint128 whole = uint128(p.hi) << 64 | p.lo;
        const uint128 up = (whole >> 1) + ((whole & 1) != 0 || !pow5_is_exact(j) ? 1 : 0);
        return pow10_127{std::uint64_t(up >> 64), std::uint64_t(up)};
    });

// No entry carried out of 127 bits when rounded up.
static_assert([] {
    for (const pow10_127& e : pow10_127_table)
        if (e.high >> 62 != 1) return false;
    return true;
}());

// 10^j = g * 2^(floor_log2_pow10(j) - 62), g in [2^62, 2^63) rounded up. Rounding the 127-bit
// entry up again gives the same as rounding the exact value up once.
inline constexpr std::array<std::uint64_t, pow10_63_count> pow10_63_table =
    table_over<pow10_63_first, pow10_63_last>([](int j) {
        const pow10_127 e = pow10_127_table[std::size_t(j - pow10_127_first)];
        return e.high + (e.low != 0 ? 1 : 0);
    });

// No entry carries out of 63 bits, which would change its exponent.
static_assert([] {
    for (std::uint64_t g : pow10_63_table)
        if (g >> 62 != 1) return false;
    return true;
}());

}  // namespace recio::detail
