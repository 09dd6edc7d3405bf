// Shortest digits of a binary32 value as an integer and a decimal exponent, and the digits of the
// integer as bytes, inline for list output as well as shortest_digits. The method is described
// at the top of shortest_digits.cpp and at fast_binary32; the tables and the checked and exact
// methods for the values that fast_binary32 leaves undecided live in shortest_digits.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "numeric/binary_format.hpp"
#include "numeric/branch_free.hpp"
#include "numeric/digit_groups.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/uint128.hpp"

namespace recio::detail {

// The digits of a binary32 value: 0 < n < 10^9, of decimal length length, times
// 10^(exponent - length + 1), with n given as n * digit_multipliers[length], the form in which
// nine_digits takes it. n may end in zeros.
struct binary32_digits {
    std::uint64_t scaled;
    std::int64_t exponent;  // 64 bits wide: it indexes a table at once
};

// Whether x * 2^a * 5^b is an integer, for x > 0. Powers of five beyond 5^27 divide no x below
// 2^62.
inline bool is_integer(std::uint64_t x, int a, int b) {
    if (a + std::countr_zero(x) < 0) return false;
    return b >= 0 || (-b <= max_pow5_64 && x % std::uint64_t(powers_of_five[std::size_t(-b)]) == 0);
}

// Whether x * 2^a * 5^b is an odd integer, for x > 0.
inline bool is_odd_integer(std::uint64_t x, int a, int b) {
    if (a + std::countr_zero(x) != 0) return false;
    return b >= 0 || (-b <= max_pow5_64 && x % std::uint64_t(powers_of_five[std::size_t(-b)]) == 0);
}

// The three digits of 0 .. 999 in ASCII, the first in the lowest byte.
inline constexpr std::array<std::uint32_t, 1000> digit_triples = [] {
    std::array<std::uint32_t, 1000> triples{};
    for (int i = 0; i < 1000; ++i) {
        triples[std::size_t(i)] =
            std::uint32_t(('0' + i / 100) | ('0' + i / 10 % 10) << 8 | ('0' + i % 10) << 16);
    }
    return triples;
}();

// The digits of 0 < n < 10^9 of decimal length length in ASCII, in their order: the first eight
// in low, '0' after the last of them; tail has the seventh to ninth in its three lowest bytes
// (the other bytes zero), so tail >> 16 is the ninth alone.
//
// They come from y = n * M with M = digit_multipliers[length], 2^54 * 10^(3 - length) rounded
// up: y holds n * 10^(9-length) / 10^6 with 54 fraction bits, its integer part the first three
// digits. Each multiplication of the fraction by 1000 brings the next three into the integer
// part; y and the products stay below 1000 * 2^54 + 10^9 < 2^64. M exceeds the exact multiplier
// by less than 1, so y exceeds the exact value by less than n < 10^9 units of 2^-54, under
// 5.6e-8 in all. The exact fraction is a multiple of 10^-6 below 1 and the error grows by 1000
// with each step as its steps do: 5.6e-5 against 10^-3, then under 0.056 above an exact integer.
// No group comes out too large.
struct digit_text {
    std::uint64_t low;
    std::uint64_t tail;
};

inline constexpr std::array<std::uint64_t, 10> digit_multipliers = [] {
    std::array<std::uint64_t, 10> table{};
    for (int length = 1; length <= 9; ++length) {
        std::uint64_t m = std::uint64_t{1} << 54, divisor = 1;
        for (int i = length; i < 3; ++i) m *= 10;
        for (int i = 3; i < length; ++i) divisor *= 10;
        table[std::size_t(length)] = (m + divisor - 1) / divisor;
    }
    return table;
}();

static_assert([] {
    std::uint64_t largest = 9;
    for (int length = 1; length <= 9; ++length, largest = largest * 10 + 9)
        if (uint128(largest) * digit_multipliers[std::size_t(length)] >> 64 != 0) return false;
    return true;
}());

[[gnu::always_inline]] inline digit_text nine_digits(std::uint64_t y) {
    constexpr int fraction_bits = 54;
    constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
    const std::uint64_t a = digit_triples[y >> fraction_bits];
    const std::uint64_t b = digit_triples[((y & fraction_mask) * 1000) >> fraction_bits];
    // The fraction after the second group from y * 1000 directly: the integer part's multiple of
    // 1000 has no bits under the fraction's, so the mask leaves the same bits.
    const std::uint64_t c = digit_triples[(((y * 1000) & fraction_mask) * 1000) >> fraction_bits];
    return {a | b << 24 | c << 48, c};
}

// The number of digits without the trailing zeros less one, or least - 1 if that is larger, for
// least up to 8 given as least_mark(least) (0 for none). The values of the first eight digits
// (low without its '0's, the first digit never zero) have their highest set bit in the byte of
// the last of them other than zero; the mark sets a bit in the byte of the least-th digit, so
// that one count is the larger of the two. A ninth digit other than zero makes it 8 at once.
constexpr std::uint64_t least_mark(int least) {
    return least < 2 ? 0 : std::uint64_t{1} << (8 * (least - 1));
}

[[gnu::always_inline]] inline std::int64_t digits_after_first(const digit_text& text,
                                                              std::uint64_t mark = 0) {
    const std::uint64_t values = (text.low ^ ascii_zeros) | mark;
    const auto last = std::int64_t(std::uint32_t(63 - __builtin_clzll(values)) >> 3);
    return select((text.tail >> 16) != '0', std::int64_t{8}, last);
}

// For a normal value with stored exponent b, v = f * 2^e with e = b - 150: the scale 10^k of its
// rounding interval with equal gaps (the largest power of ten not above 2^e) and
// G = ceil(2^(e+60) * 10^-k), which lies in [2^60, 10 * 2^60): f * G / 2^28 is T * 2^32 for
// T = v / 10^k, rounded up by less than f / 2^28 < 1/16 unit. The upper ends of the intervals of
// the binade lie within a factor of two, so their integer parts have length or length + 1 digits,
// the longer from 10^length on, and the digits chosen have the length of the upper end's
// integer part (see fast_binary32). Indexed by b; entries 0 and 255 are all
// zero, G included.
struct binary32_entry {
    std::uint64_t multipliers[2];  // digit_multipliers for length and length + 1
    std::uint32_t longer;          // 10^length
    std::int8_t k;
    std::int8_t length;
    std::int8_t exponent;  // k + length - 1, the decimal exponent of a first digit
};

inline constexpr int binary32_power_shift = 28;
extern const std::array<std::uint64_t, binary32_format::exponent_fields> binary32_powers;  // G
extern const std::array<binary32_entry, binary32_format::exponent_fields> binary32_entries;

// The candidates of a binary32 value that the fast method chooses between, scaled by 10^-k: the
// multiple of 10 at or below the upper end, over 10 (tens), the integer nearest to T, whether
// the multiple of 10 is the choice, the upper end's integer part, which gives the length, and the
// entry of the value's stored exponent.
struct binary32_candidates {
    std::uint64_t tens;
    std::uint64_t nearest;
    bool take_tens;
    std::uint32_t last;
    const binary32_entry* entry;
};

// fast_binary32_candidates finds them for the value with these bits (sign clear), or returns
// false when the value is left undecided.
//
// The scaled values are kept with 32 fraction bits: t = floor(f * G / 2^28) for v and the half
// gap floor(G / 2^29) added and taken away for the ends. t / 2^32 lies in (T - 2^-32, T + 2^-36);
// each end in (E - 2^-31, E + 2^-36) of the exact end E. So an end whose 32-bit fraction is not
// within one unit of 0 lies strictly between the integers around it, and a T whose fraction is
// neither 1/2 nor one unit below it lies on the same side of 1/2 as t; rounding t / 2^32 to the
// nearest integer then rounds T (near an integer, both round to it). Values with an end or T in
// those windows are left to checked_binary32, and so are those with unequal gaps (a zero
// fraction) and subnormal values (entry 0 of the table puts the lower end at 0). Entries 0 and
// 255 leave zero, the infinities and NaN undecided as well, so callers need not test for them
// first.
//
// With equal gaps each end lies at least 1/2 from T, so the integer nearest to T is inside the
// interval: it is the choice unless a multiple of 10 is inside (see the top of
// shortest_digits.cpp), and of those there is at most one, the last one at or below the upper end
// U. Either has the length of U: the multiple of 10 as it has all of U's digits but the last, the
// nearest integer as a shorter one would leave 10^(length - 1), a multiple of 10, inside.
[[gnu::always_inline]] inline bool fast_binary32_candidates(std::uint32_t magnitude,
                                                            binary32_candidates& out) {
    const std::uint32_t stored = magnitude >> binary32_format::fraction_bits;
    const auto fraction = std::uint32_t(magnitude & binary32_format::fraction_mask);
    // A zero fraction goes first, so that fraction is not kept through the product.
    if (fraction == 0) [[unlikely]]
        return false;
    const std::uint64_t f = fraction | 1u << binary32_format::fraction_bits;
    const std::uint64_t g = binary32_powers[stored];

    // f * G / 2^28 as the high word of a product, with no shift after it.
    const std::uint64_t t = std::uint64_t((uint128(f << (64 - binary32_power_shift)) * g) >> 64);
    const std::uint64_t half_gap = g >> (binary32_power_shift + 1);
    const std::uint64_t high = t + half_gap;
    const std::uint64_t low = t - half_gap;
    // One test each, so that each is one compare-and-branch.
    if (std::uint32_t(low + 1) < 3) [[unlikely]]
        return false;
    if (std::uint32_t(high + 1) < 3) [[unlikely]]
        return false;
    if (std::uint32_t(t) - 0x7fffffffu < 2) [[unlikely]]
        return false;
    // The integers inside are those above below up to last; a multiple of 10 is among them when
    // the last one at or below last lies above below. Which candidate wins depends on the digits
    // and is not predictable: a conditional move, not a branch.
    const std::uint32_t below = std::uint32_t(low >> 32);
    out.last = std::uint32_t(high >> 32);
    out.tens = out.last / 10;
    out.nearest = std::uint32_t((t + 0x80000000u) >> 32);
    out.take_tens = out.tens * 10 > below;
    out.entry = &binary32_entries[stored];
    return true;
}

// The digits of the binary32 value with these bits (sign clear) in the form that nine_digits
// takes, or false when the value is left undecided.
[[gnu::always_inline]] inline bool fast_binary32(std::uint32_t magnitude, binary32_digits& out) {
    binary32_candidates c;
    if (!fast_binary32_candidates(magnitude, c)) return false;
    const std::uint64_t n = select(c.take_tens, c.tens * 10, c.nearest);
    const std::size_t longer = c.last >= c.entry->longer ? 1 : 0;
    out = {n * c.entry->multipliers[longer], c.entry->exponent + std::int64_t(longer)};
    return true;
}

// What fast_binary32 leaves undecided: the fraction windows checked exactly, else the exact
// method.
binary32_digits checked_binary32(std::uint32_t magnitude);

static_assert(std::endian::native == std::endian::little, "the digit field orders bytes for it");

}  // namespace recio::detail
