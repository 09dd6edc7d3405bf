// The powers of five as 128-bit truncations, computed at compile time from exact integers: the
// one table that every scaled power of ten (or of five) of the conversions is taken from.
//
// For each q in [pow5_min_exponent, pow5_max_exponent] the entry holds the 128-bit integer
// T = floor(5^q / 2^p) with 2^127 <= T < 2^128, where p = pow5_binary_exponent(q). For
// 0 <= q <= max_pow5_128 the power fits in 128 bits and T is exact; for every other q the
// truncation error is strictly between 0 and 1 unit of T. As 10^q = 5^q * 2^q, T is also 10^q
// truncated to 128 bits, with the binary exponent p + q.
#pragma once

#include <array>
#include <cstdint>

#include "numeric/big_integer.hpp"
#include "numeric/floor_log.hpp"
#include "numeric/integer_powers.hpp"

namespace recio::detail {

// Decimal to binary needs 5^q from 10^-342 (under half the smallest binary64 subnormal for any
// mantissa of 19 digits) to 10^308; the exponent field's digits need 10^s up to 10^342.
inline constexpr int pow5_min_exponent = -342;
inline constexpr int pow5_max_exponent = 342;

struct pow5_entry {
    std::uint64_t hi;
    std::uint64_t lo;
};

constexpr int pow5_binary_exponent(int q) {
    return floor_log2_pow5(q) - 127;
}

namespace pow5_generation {

// 2^1024 and 5^342 (under 2^795) fit; floor(2^1024 / 5^342) keeps more than 128 bits.
constexpr int limbs = 17;
constexpr int reciprocal_bits = 1024;
using number = big_uint<limbs>;

constexpr int table_size = pow5_max_exponent - pow5_min_exponent + 1;

struct generated {
    std::array<pow5_entry, table_size> entries{};
    bool exponents_match = true;  // pow5_binary_exponent agrees with every entry
};

constexpr generated generate() {
    generated g;
    // 5^q exactly, for q = 0, 1, 2, ...
    number power(1);
    for (int q = 0; q <= pow5_max_exponent; ++q) {
        const leading_bits t = leading_128(power);
        g.entries[std::size_t(q - pow5_min_exponent)] = {t.high, t.low};
        g.exponents_match &= t.width - 128 == pow5_binary_exponent(q);
        power.mul_small(5);
    }
    // floor(2^1024 / 5^n) by repeated exact division: floor(floor(a / b) / c) = floor(a / (b c)).
    number reciprocal(1);
    reciprocal.shift_left(reciprocal_bits);
    for (int n = 1; n <= -pow5_min_exponent; ++n) {
        reciprocal.divmod_small(5);
        const leading_bits t = leading_128(reciprocal);
        g.entries[std::size_t(-n - pow5_min_exponent)] = {t.high, t.low};
        g.exponents_match &= t.width - 128 - reciprocal_bits == pow5_binary_exponent(-n);
    }
    return g;
}

inline constexpr generated table = generate();
static_assert(table.exponents_match, "pow5_binary_exponent disagrees with the generated table");

}  // namespace pow5_generation

// The entry for 5^q, pow5_min_exponent <= q <= pow5_max_exponent.
constexpr const pow5_entry& pow5_approximation(int q) {
    return pow5_generation::table.entries[std::size_t(q - pow5_min_exponent)];
}

// Whether the entry for 5^q is 5^q itself.
constexpr bool pow5_is_exact(int q) {
    return q >= 0 && q <= max_pow5_128;
}

}  // namespace recio::detail
