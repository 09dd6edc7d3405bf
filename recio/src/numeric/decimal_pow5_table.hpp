// 128-bit approximations of the powers of five, computed at compile time.
//
// For each q in [pow5_min_exponent, pow5_max_exponent] the entry holds the 128-bit integer
// T = floor(5^q / 2^p) with 2^127 <= T < 2^128, where p = pow5_binary_exponent(q). For
// 0 <= q <= pow5_exact_max the power fits in 128 bits and T is exact; for every other q the
// truncation error is strictly between 0 and 1 unit of T.
#pragma once

#include <array>
#include <cstdint>

namespace recio::detail {

inline constexpr int pow5_min_exponent = -342;
inline constexpr int pow5_max_exponent = 308;
inline constexpr int pow5_exact_max = 55;  // 5^55 < 2^128 < 5^56

struct pow5_entry {
    std::uint64_t hi;
    std::uint64_t lo;
};

// floor(q * log2(5)) - 127, from a 32-bit fixed-point log2(5); checked against the table below.
constexpr int pow5_binary_exponent(int q) {
    constexpr std::int64_t log2_5_fixed32 = 9972605231;  // round(log2(5) * 2^32)
    return int((q * log2_5_fixed32) >> 32) - 127;
}

namespace pow5_generation {

// Little-endian limbs wide enough for 2^1024 and for 5^308 (under 2^716).
constexpr int limbs = 17;
using number = std::array<std::uint64_t, limbs>;

struct top_bits {
    pow5_entry entry;
    int bit_length;
};

// The leading 128 bits of a non-zero number (shifted up when it is shorter) and its bit length.
constexpr top_bits leading_128(const number& n) {
    int top = limbs - 1;
    while (n[top] == 0) --top;
    int length = 64 * top;
    for (std::uint64_t v = n[top]; v != 0; v >>= 1) ++length;
    // Bit i of the result is bit (i + length - 128) of n.
    auto bit = [&](int i) -> std::uint64_t {
        const int j = i + length - 128;
        if (j < 0) return 0;
        return (n[j / 64] >> (j % 64)) & 1;
    };
    pow5_entry e{0, 0};
    for (int i = 127; i >= 64; --i) e.hi = (e.hi << 1) | bit(i);
    for (int i = 63; i >= 0; --i) e.lo = (e.lo << 1) | bit(i);
    return {e, length};
}

constexpr int table_size = pow5_max_exponent - pow5_min_exponent + 1;

struct generated {
    std::array<pow5_entry, table_size> entries{};
    bool exponents_match = true;  // pow5_binary_exponent agrees with every entry
};

constexpr generated generate() {
    generated g;
    // 5^q exactly, for q = 0, 1, 2, ...
    number power{};
    power[0] = 1;
    for (int q = 0; q <= pow5_max_exponent; ++q) {
        const top_bits t = leading_128(power);
        g.entries[q - pow5_min_exponent] = t.entry;
        g.exponents_match &= t.bit_length - 128 == pow5_binary_exponent(q);
        std::uint64_t carry = 0;
        for (auto& limb : power) {
            const unsigned __int128 p = (unsigned __int128)limb * 5 + carry;
            limb = std::uint64_t(p);
            carry = std::uint64_t(p >> 64);
        }
    }
    // floor(2^1024 / 5^n) by repeated exact division: floor(floor(a / b) / c) = floor(a / (b c)).
    number reciprocal{};
    reciprocal[limbs - 1] = 1;
    for (int n = 1; n <= -pow5_min_exponent; ++n) {
        unsigned __int128 rem = 0;
        for (int i = limbs - 1; i >= 0; --i) {
            const unsigned __int128 cur = (rem << 64) | reciprocal[i];
            reciprocal[i] = std::uint64_t(cur / 5);
            rem = cur % 5;
        }
        const top_bits t = leading_128(reciprocal);
        g.entries[-n - pow5_min_exponent] = t.entry;
        g.exponents_match &= t.bit_length - 128 - 1024 == pow5_binary_exponent(-n);
    }
    return g;
}

inline constexpr generated table = generate();
static_assert(table.exponents_match, "pow5_binary_exponent disagrees with the generated table");

}  // namespace pow5_generation

// The entry for 5^q, pow5_min_exponent <= q <= pow5_max_exponent.
constexpr const pow5_entry& pow5_approximation(int q) {
    return pow5_generation::table.entries[q - pow5_min_exponent];
}

}  // namespace recio::detail
