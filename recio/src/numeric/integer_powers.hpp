// The powers of ten below 2^64 and of five below 2^128 as integers, and decimal lengths.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "numeric/uint128.hpp"

namespace recio::detail {

// Every number of this many decimal digits fits 64 bits: 10^19 - 1 < 2^64.
inline constexpr int max_uint64_digits = 19;

// 10^0 .. 10^19, the powers of ten below 2^64.
inline constexpr std::array<std::uint64_t, max_uint64_digits + 1> powers_of_ten = [] {
    std::array<std::uint64_t, max_uint64_digits + 1> table{};
    std::uint64_t p = 1;
    for (auto& entry : table) {
        entry = p;
        p *= 10;
    }
    return table;
}();

// Number of decimal digits of n > 0. 1233 / 4096 is just below log10(2): t is the decimal length
// of n or one less.
constexpr int decimal_length(std::uint64_t n) {
    const int t = (std::bit_width(n) * 1233) >> 12;
    return t + (n >= powers_of_ten[t] ? 1 : 0);
}

static_assert([] {
    for (int t = 1; t < 20; ++t) {
        if (decimal_length(powers_of_ten[t] - 1) != t || decimal_length(powers_of_ten[t]) != t + 1)
            return false;
    }
    for (int b = 0; b < 64; ++b) {
        const std::uint64_t p = std::uint64_t{1} << b;
        if (powers_of_ten[decimal_length(p) - 1] > p ||
            (decimal_length(p) < 20 && powers_of_ten[decimal_length(p)] <= p))
            return false;
    }
    return true;
}());

// 5^27 < 2^64 < 5^28, and 5^55 < 2^128 < 5^56.
inline constexpr int max_pow5_64 = 27;
inline constexpr int max_pow5_128 = 55;

// 5^0 .. 5^55, the powers of five below 2^128.
inline constexpr std::array<uint128, max_pow5_128 + 1> powers_of_five = [] {
    std::array<uint128, max_pow5_128 + 1> table{};
    uint128 p = 1;
    for (auto& entry : table) {
        entry = p;
        p *= 5;
    }
    return table;
}();

static_assert(powers_of_five[max_pow5_64] >> 64 == 0 && powers_of_five[max_pow5_64 + 1] >> 64 != 0);
static_assert(powers_of_five[max_pow5_128] * 5 / 5 != powers_of_five[max_pow5_128]);

}  // namespace recio::detail
