// Shortest digits of a binary64 value as a 17-digit integer and a decimal exponent, and the digits
// of that integer as bytes, inline for list output as well as shortest_digits. The method is
// described at the top of shortest_digits.cpp and at fast_binary64; the table and the checked and
// exact methods for the values that fast_binary64 leaves undecided live in shortest_digits.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "numeric/binary_format.hpp"
#include "numeric/digit_groups.hpp"
#include "numeric/floor_log.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/uint128.hpp"

namespace recio::detail {

// The digits of a binary64 value: 10^16 <= aligned < 10^17 holds them, then zeros, and is
// counted in units of 10^(exponent - 16).
struct binary64_digits {
    std::uint64_t aligned;
    std::int64_t exponent;  // 64 bits wide: it indexes a table at once
};

// For a normal value with stored exponent b, v = f * 2^e with e = b - 1075 and k the scale of its
// rounding interval with equal gaps (the largest power of ten not above 2^e):
// G = ceil(2^(e+120) * 10^-k), which lies in [2^120, 10 * 2^120). Entries 0 and 2047 are zero.
struct binary64_power {
    std::uint64_t high;
    std::uint64_t low;
};

inline constexpr int binary64_power_shift = 56;  // f * G / 2^56 is T * 2^64 for T = v / 10^k
extern const std::array<binary64_power, binary64_format::exponent_fields> binary64_powers;

// The candidates of a binary64 value that the fast method chooses between, scaled by 10^-k: the
// multiple of 10 at or below the upper end, over 10 (tens), the integer nearest to T, a mask of all
// ones when the multiple of 10 is the choice, and the upper end's integer part, which gives the
// length.
struct binary64_candidates {
    std::uint64_t tens;
    std::uint64_t nearest;
    std::uint64_t take_tens;
    std::uint64_t last;
    std::int64_t k;
};

// fast_binary64_candidates finds them for the value with these bits (sign clear), or returns
// false when the value is left undecided.
//
// T = v / 10^k = f * 2^e / 10^k lies in [2^52, 10 * 2^53) and the ends of the interval
// (f -+ 1/2) * 2^e / 10^k lie H = 2^(e-1) / 10^k in [1/2, 5) from it. The scaled values are kept
// with 64 fraction bits: t = floor((f * 2^8) * G / 2^64), one 64 by 128-bit product, lies in
// (T' - 1, T' + 1/8) for T' = T * 2^64, as G exceeds the exact value by less than one and
// f * 2^8 < 2^61; the half gap h = floor(G / 2^57) in (H' - 1, H' + 2^-57). So the upper end
// t + h lies in (U' - 2, U' + 1/8 + 2^-57) of the exact one and the lower end t - h in
// (L' - 1 - 2^-57, L' + 9/8). An end whose fraction word is not within the window (-2 to 0 for
// the upper end, -1 to 1 for the lower) lies strictly between the integers around it, and a t
// whose fraction is neither 1/2 nor one unit below it lies on the same side of 1/2 as T; rounding
// t / 2^64 to the nearest integer then rounds T (near an integer, both round to it). Values with
// an end or T in those windows are left to checked_binary64, and so are those with unequal gaps
// (a zero fraction) and subnormal values (entry 0 of the table puts the lower end at 0). Entries 0
// and 2047 leave zero, the infinities and NaN undecided as well, so callers need not test for
// them first.
//
// With equal gaps each end lies at least 1/2 from T, so the integer nearest to T is inside the
// interval: it is the choice unless a multiple of 10 is inside (see the top of
// shortest_digits.cpp), and of those there is at most one, the last one at or below the upper end
// U. Either has the length of U: the multiple of 10 as it has all of U's digits but the last, the
// nearest integer as a shorter one would leave 10^(length - 1), a multiple of 10, inside. U lies
// in (2^52, 10 * 2^53 + 5), so that length is 16 or 17 for every exponent.
[[gnu::always_inline]] inline bool fast_binary64_candidates(std::uint64_t magnitude,
                                                            binary64_candidates& out) {
    const std::uint64_t stored = magnitude >> binary64_format::fraction_bits;
    const std::uint64_t fraction = magnitude & binary64_format::fraction_mask;
    const std::uint64_t f = fraction | std::uint64_t{1} << binary64_format::fraction_bits;
    // A zero fraction goes first, so that fraction is not kept through the products.
    if (fraction == 0) [[unlikely]]
        return false;
    const binary64_power g = binary64_powers[stored];
    const std::int64_t k = floor_log10_pow2(int(stored) - binary64_format::integer_bias);

    // f * G / 2^56 with 64 fraction bits: the product's bits from 64 up. The rest is kept in
    // 64-bit words, the integer parts and the fraction words apart, with the carries between
    // them, which leaves the compiler nothing to spill.
    const std::uint64_t scaled = f << (64 - binary64_power_shift);
    const uint128 t = uint128(scaled) * g.high + std::uint64_t((uint128(scaled) * g.low) >> 64);
    const auto t_whole = std::uint64_t(t >> 64);
    const auto t_fraction = std::uint64_t(t);
    // The half gap G / 2^57: G < 10 * 2^120, so its integer part is g.high >> 57 < 5.
    constexpr int gap_shift = binary64_power_shift + 1;
    const std::uint64_t gap_whole = g.high >> gap_shift;
    const std::uint64_t gap_fraction = g.high << (64 - gap_shift) | g.low >> gap_shift;
    const std::uint64_t low_fraction = t_fraction - gap_fraction;
    const std::uint64_t high_fraction = t_fraction + gap_fraction;
    // One test each, so that each is one compare-and-branch.
    if (low_fraction + 1 < 3) [[unlikely]]
        return false;
    if (high_fraction + 2 < 3) [[unlikely]]
        return false;
    if (t_fraction - (std::uint64_t{1} << 63) + 1 < 2) [[unlikely]]
        return false;
    // The integers inside are those above below up to last; a multiple of 10 is among them when
    // the last one at or below last lies above below. Which candidate wins depends on the digits
    // and is not predictable: a mask, not a branch.
    const std::uint64_t below = t_whole - gap_whole - (t_fraction < gap_fraction ? 1 : 0);
    out.last = t_whole + gap_whole + (high_fraction < t_fraction ? 1 : 0);
    out.tens = out.last / 10;
    out.nearest = t_whole + (t_fraction >> 63);
    out.take_tens = -std::uint64_t(out.tens * 10 > below ? 1 : 0);
    out.k = k;
    return true;
}

// The digits of the binary64 value with these bits (sign clear) aligned to 17, or false when the
// value is left undecided.
[[gnu::always_inline]] inline bool fast_binary64(std::uint64_t magnitude, binary64_digits& out) {
    binary64_candidates c;
    if (!fast_binary64_candidates(magnitude, c)) return false;
    const std::uint64_t n = (c.tens * 10 & c.take_tens) | (c.nearest & ~c.take_tens);
    // 17 digits, or 16 made 17 by a zero: arithmetic on the comparison, not a branch, as lengths
    // mix in a binade across 10^16.
    const std::uint64_t longer = c.last >= powers_of_ten[16] ? 1 : 0;
    out = {n * (10 - 9 * longer), c.k + 15 + std::int64_t(longer)};
    return true;
}

// What fast_binary64 leaves undecided (finite, non-zero values only): the checked method, else
// the exact one.
binary64_digits checked_binary64(std::uint64_t magnitude);

// The eight digits of n < 10^8 with leading zeros, as one word whose lowest byte is the first
// digit, each byte the value of its digit. The four-digit halves go into 32-bit lanes, their
// two-digit quarters into 16-bit lanes and the single digits into bytes; each split divides by 100
// or by 10 with a multiplication that is exact over the lane's range, and the masks drop what
// spills over from the lane above.
constexpr std::uint64_t eight_digit_values(std::uint32_t n) {
    const std::uint64_t halves = (n / 10000) | (std::uint64_t(n % 10000) << 32);
    const std::uint64_t hundreds = ((halves * 5243) >> 19) & 0x0000007f0000007f;
    const std::uint64_t quarters = hundreds | ((halves - hundreds * 100) << 16);
    const std::uint64_t tens = ((quarters * 103) >> 10) & 0x000f000f000f000f;
    return tens | ((quarters - tens * 10) << 8);
}

// The same bytes in ASCII.
constexpr std::uint64_t eight_digits(std::uint32_t n) {
    return eight_digit_values(n) | ascii_zeros;
}

static_assert(std::endian::native == std::endian::little, "the digit words order bytes for it");

static_assert([] {
    // The lanes work apart, so every half value in both halves covers them.
    for (std::uint32_t h = 0; h < 10000; ++h) {
        for (const std::uint32_t n : {h * 10000 + h, h * 10000 + 9999 - h}) {
            std::uint64_t expected = 0;
            std::uint32_t rest = n;
            for (int i = 7; i >= 0; --i, rest /= 10)
                expected |= std::uint64_t('0' + rest % 10) << (8 * i);
            if (eight_digits(n) != expected) return false;
        }
    }
    return true;
}());

// The seventeen digits of 10^16 <= n < 10^17 in ASCII: the first as a character, the other
// sixteen in memory order in rest (the second to ninth also in low, the second in its lowest
// byte), and the number of digits without the trailing zeros.
struct seventeen_digits {
    std::uint64_t first;
    std::uint64_t low;
#if defined(__SSE2__)
    __m128i rest;  // stored as it is: taking it apart into words would cost more than the store
#else
    std::uint64_t rest[2];
#endif
    std::int64_t count;
};

// Stores the sixteen digits after the first at p.
[[gnu::always_inline]] inline void store_rest(char* p, const seventeen_digits& d) {
#if defined(__SSE2__)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), d.rest);
#else
    std::memcpy(p, d.rest, sizeof d.rest);
#endif
}

#if defined(__SSE2__)
// x as an operand the compiler cannot see into, so that a multiplication by it stays one
// multiplication rather than becoming a chain of shifts and additions.
[[gnu::always_inline]] inline __m128i opaque(__m128i x) {
    asm("" : "+x"(x));
    return x;
}
#endif

[[gnu::always_inline]] inline seventeen_digits digits_of(std::uint64_t n) {
    // The first digit and the first nine apart, so that the two divisions do not wait on each
    // other.
    constexpr std::uint64_t ten_8 = 100000000;
    const std::uint64_t first = n / powers_of_ten[16];
    const std::uint64_t nine = n / ten_8;
    const std::uint32_t upper = std::uint32_t(nine - first * ten_8);
    const std::uint32_t lower = std::uint32_t(n - nine * ten_8);
    seventeen_digits out;
    out.first = '0' + first;
#if defined(__SSE2__)
    // The splits of eight_digits on both halves at once, with one 64-bit lane per half: the
    // four-digit quarters in 32-bit lanes, the two-digit parts in 16-bit lanes, the digits in
    // bytes. x / 10^4 = (x * 3518437209) >> 45 for x < 10^8, x / 100 = (x * 5243) >> 19 for
    // x < 10^4 and x / 10 = (x * 6592) >> 16 for x < 100.
    const __m128i halves = _mm_set_epi64x(lower, upper);
    const __m128i q4 = _mm_srli_epi64(_mm_mul_epu32(halves, _mm_set1_epi32(int(3518437209u))), 45);
    const __m128i r4 = _mm_sub_epi64(halves, _mm_mul_epu32(q4, _mm_set1_epi32(10000)));
    const __m128i quarters = _mm_or_si128(q4, _mm_slli_epi64(r4, 32));
    const __m128i q2 = _mm_srli_epi16(_mm_mulhi_epu16(quarters, _mm_set1_epi32(5243)), 3);
    const __m128i r2 = _mm_sub_epi16(quarters, _mm_mullo_epi16(q2, opaque(_mm_set1_epi16(100))));
    const __m128i pairs = _mm_or_si128(q2, _mm_slli_epi32(r2, 16));
    const __m128i q1 = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6592));
    const __m128i r1 = _mm_sub_epi16(pairs, _mm_mullo_epi16(q1, opaque(_mm_set1_epi16(10))));
    const __m128i text = _mm_or_si128(_mm_or_si128(q1, _mm_slli_epi16(r1, 8)), _mm_set1_epi8('0'));
    out.low = std::uint64_t(_mm_cvtsi128_si64(text));
    out.rest = text;
    const std::uint32_t significant =
        std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('0')))) ^ 0xffff;
    // One more than the highest set bit of 2 significant + 1 (never zero: no test for it),
    // computed in 64 bits, so that it needs no extension.
    out.count =
        std::int64_t(64 - std::uint64_t(__builtin_clzll(std::uint64_t(significant) * 2 + 1)));
#else
    out.low = eight_digits(upper);
    out.rest[0] = out.low;
    out.rest[1] = eight_digits(lower);
    // The digit values without '0', their top bits clear: the highest byte that is not zero is the
    // last significant digit.
    const std::uint64_t low_values = out.low ^ ascii_zeros;
    const std::uint64_t high_values = out.rest[1] ^ ascii_zeros;
    out.count = 1 + (high_values != 0 ? 8 + (std::bit_width(high_values) + 7) / 8
                                      : (std::bit_width(low_values) + 7) / 8);
#endif
    return out;
}

}  // namespace recio::detail
