// The short paths from a decimal mantissa below 10^19 to binary64 and binary32, and the one order
// in which they are tried, inline for list input as well as the conversion functions: Clinger's
// exact path for binary64, one IEEE operation where it rounds the exact value; binary32 from one
// binary64 product, where that product is close enough to decide the rounding; and the one 64-bit
// integer product with a truncated power of five, where it decides the rounding. What they leave
// goes on out of line (decimal_to_binary.cpp) from where they stopped.
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "numeric/binary_format.hpp"
#include "numeric/branch_free.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/pow5_table.hpp"
#include "numeric/uint128.hpp"
#include "recio/decimal_to_binary.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#else
#include <cfenv>
#endif

namespace recio::detail {

// Clinger's exact path for binary64: where w <= 2^53 and |q| <= 22, w and 10^|q| are exact
// doubles and one IEEE multiplication or division rounds the exact value. Taken only under
// round-to-nearest, so that the result does not depend on the rounding mode, and only where
// double arithmetic is done in double (FLT_EVAL_METHOD 0: SSE on x86-64).
#if FLT_EVAL_METHOD == 0
inline constexpr bool use_exact_operation = true;
#else
inline constexpr bool use_exact_operation = false;
#endif

// True when double arithmetic rounds to nearest. With GCC or Clang on x86-64 that is found by
// rounding itself: 1 + 3/4 ulp becomes 1 + ulp and -1 - 3/4 ulp becomes -1 - ulp under
// round-to-nearest alone (upward keeps -1, downward and toward zero keep 1). Two additions on a
// value the compiler cannot see cost less than reading MXCSR, which waits for the floating-point
// work before it. Elsewhere MXCSR's rounding control (bits 13 and 14, zero for to-nearest) or
// fegetround is read.
[[gnu::always_inline]] inline bool rounding_to_nearest() {
#if defined(__x86_64__) && defined(__GNUC__)
    constexpr double three_quarters_ulp = 0x1.8p-53;  // of 1
    // Both additions in one: (1, -1) + (3/4 ulp, -3/4 ulp). The pair is opaque, and volatile
    // so that it stays where it is: computed at run time, in the current rounding mode.
    __m128d ones = _mm_set_pd(-1.0, 1.0);
    asm volatile("" : "+x"(ones));
    const __m128d sums = _mm_add_pd(ones, _mm_set_pd(-three_quarters_ulp, three_quarters_ulp));
    // 1 + ulp and -1 - ulp have the lowest significand bit set, 1 and -1 have it clear; shifted
    // up, that bit is what movmskpd takes from each.
    return _mm_movemask_pd(_mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(sums), 63))) == 3;
#elif defined(_M_X64)
    constexpr unsigned rounding_control = 0x6000;
    return (_mm_getcsr() & rounding_control) == 0;
#else
    return std::fegetround() == FE_TONEAREST;
#endif
}

inline constexpr int exact_power_max = 22;  // 5^22 < 2^53
inline constexpr std::uint64_t exact_integer_max = std::uint64_t(1) << 53;

inline constexpr int nearest_power_min = -64;
inline constexpr int nearest_power_max = 38;

// The doubles nearest 10^q for q in [nearest_power_min, nearest_power_max], from the compiler's
// correctly rounded reading of the literals; from 10^0 to 10^22 they are 10^q exactly.
inline constexpr std::array<double, nearest_power_max - nearest_power_min + 1>
    nearest_powers_of_ten = {
        1e-64, 1e-63, 1e-62, 1e-61, 1e-60, 1e-59, 1e-58, 1e-57, 1e-56, 1e-55, 1e-54, 1e-53, 1e-52,
        1e-51, 1e-50, 1e-49, 1e-48, 1e-47, 1e-46, 1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39,
        1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31, 1e-30, 1e-29, 1e-28, 1e-27, 1e-26,
        1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13,
        1e-12, 1e-11, 1e-10, 1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,
        1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
        1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,
        1e27,  1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38};

[[gnu::always_inline]] constexpr double nearest_power_of_ten(std::int64_t q) {
    return nearest_powers_of_ten[std::size_t(q - nearest_power_min)];
}

static_assert([] {
    double exact = 1;
    for (int q = 0; q <= exact_power_max; ++q, exact *= 10)
        if (nearest_power_of_ten(q) != exact) return false;
    return true;
}());

// The bits of w * 10^q by one double operation on exact operands under round-to-nearest; the
// result is then normal (at least 10^-22, below 2^53 * 10^22). False where the path does not
// apply.
[[gnu::always_inline]] inline bool exact_operation_bits(std::uint64_t w, std::int64_t q,
                                                        std::uint64_t& bits) {
    if (!use_exact_operation || w > exact_integer_max || q < -exact_power_max ||
        q > exact_power_max || !rounding_to_nearest())
        return false;
    const auto x = static_cast<double>(static_cast<std::int64_t>(w));
    // Both, then a choice: the sign of q follows no pattern in a table of short numbers.
    const double power = nearest_power_of_ten(q < 0 ? -q : q);
    const double product = x * power;
    const double quotient = x / power;
    bits = select(q >= 0, std::bit_cast<std::uint64_t>(product),
                  std::bit_cast<std::uint64_t>(quotient));
    return true;
}

// binary32 from one binary64 product: for 0 < w < 2^63 and q in [-64, 38], d = x * P with x the
// double of w (exact below 2^53) and P the double nearest 10^q. Each of the three roundings (w,
// 10^q, the product) is within one unit in the last place in any rounding mode, so d lies within
// 3 * 2^-52 of the exact value relatively: within 7 units of d's last place, since a value of
// d's binade is at most twice its lowest. The midpoints between binary32 values of d's binade are
// the doubles whose 29 dropped bits are 2^28; where d's dropped bits are at least 8 from that, no
// midpoint lies between d and the exact value (nor one of a neighbouring binade, which lie 2^27
// units away at least), and the exact value rounds to the binary32 value that d rounds to. That
// is taken from d's bits by integer arithmetic, so the result does not depend on the rounding
// mode: the dropped bits rounded into the kept ones, the exponent rebiased. False where d is too
// close to a midpoint, the result is not a normal binary32 value, or the path does not apply.
// (A d just below 2^-126 that rounds up to it is right: the exact value then lies within 2^-150
// of 2^-126, where binary32 values are 2^-149 apart.)
[[gnu::always_inline]] inline bool binary64_product_bits32(std::uint64_t w, std::int64_t q,
                                                           std::uint32_t& bits) {
    constexpr int dropped_bits = binary64_format::fraction_bits - binary32_format::fraction_bits;
    constexpr std::uint64_t dropped = (std::uint64_t(1) << dropped_bits) - 1;
    constexpr std::uint64_t midpoint = std::uint64_t(1) << (dropped_bits - 1);
    constexpr std::uint64_t window = 8;  // units of d's last place around a midpoint
    constexpr std::uint64_t rebias = std::uint64_t(binary64_format::bias - binary32_format::bias)
                                     << binary32_format::fraction_bits;
    constexpr std::uint64_t smallest_normal = binary32_format::fraction_mask + 1;
    constexpr std::uint64_t infinity = binary32_format::infinity_bits;
    if (!use_exact_operation || w - 1 >= (std::uint64_t(1) << 63) - 1 ||
        std::uint64_t(q) - std::uint64_t(nearest_power_min) >
            std::uint64_t(nearest_power_max - nearest_power_min))
        return false;
    const double d = static_cast<double>(static_cast<std::int64_t>(w)) * nearest_power_of_ten(q);
    const auto b = std::bit_cast<std::uint64_t>(d);
    const std::uint64_t rounded = ((b + midpoint) >> dropped_bits) - rebias;
    if ((b & dropped) - (midpoint - window + 1) < 2 * window - 1 ||
        rounded - smallest_normal >= infinity - smallest_normal)
        return false;
    bits = static_cast<std::uint32_t>(rounded);
    return true;
}

// The bits of the normal value word * 2^(top - 63) rounded to the nearest float, ties to even:
// word has its top bit set (the implicit bit), and the value exceeds it where below, the bits
// under the word, are not all zero. The significand carries the implicit bit into the exponent
// field, as does a round-up; a round-up out of the largest binade gives the infinity's bits.
template <class F>
[[gnu::always_inline]] inline std::uint64_t round_normal(std::uint64_t word, std::uint64_t below,
                                                         int top) {
    constexpr int drop = 64 - 1 - F::fraction_bits;
    constexpr std::uint64_t below_mask = (std::uint64_t(1) << (drop - 1)) - 1;
    const std::uint64_t kept = word >> drop;  // with the implicit bit
    const std::uint64_t round_bit = (word >> (drop - 1)) & 1;
    const std::uint64_t up =
        round_bit & (std::uint64_t(((word & below_mask) | below) != 0) | (kept & 1));
    return (std::uint64_t(top - F::min_normal_exponent) << F::fraction_bits) + kept + up;
}

// 5^q for 0 <= q <= max_pow5_64 fits in 64 bits: the high word of its table entry is exact.
static_assert(pow5_approximation(max_pow5_64).lo == 0 &&
              pow5_approximation(max_pow5_64 + 1).lo != 0);

// The bits of w * 10^q (0 < w < 2^64, q in the table's range) from one 64-bit product, when that
// product decides the rounding and the result is a normal finite value or infinity by rounding
// up; false otherwise, for the two-word bounds of the full conversion (decimal_to_binary.cpp).
//
// With m = w * 2^s normalised and t the high word of T(q), the exact value is (m t + m d) * 2^e
// for some 0 <= d < 1 (d = 0 when 5^q fits the word): m t is low by less than 2^64, or 2^65
// after the product is normalised so that its top bit is set. Its high word therefore rises by
// at most 2, so while the bits under the round bit stay at most their maximum less 2, the exact
// value has the same kept bits and round bit, and lies strictly above the product's truncation
// unless the product's bits under the round bit are all zero.
template <class F>
[[gnu::always_inline]] inline bool one_product_bits(std::uint64_t w, int q, std::uint64_t& bits) {
    const int shift = std::countl_zero(w);
    const std::uint64_t m = w << shift;
    const pow5_entry& t = pow5_approximation(q);
    uint128 product = uint128(m) * t.hi;
    const int lead = int(std::uint64_t(product >> 127) ^ 1);  // m, t >= 2^63: product >= 2^126
    product <<= lead;
    const int top = 127 + pow5_binary_exponent(q) + q - shift + 64 - lead;  // floor(log2(value))
    if (top < F::min_normal_exponent || top > F::max_exponent) return false;
    constexpr int drop = 64 - 1 - F::fraction_bits;
    constexpr std::uint64_t below_mask = (std::uint64_t(1) << (drop - 1)) - 1;
    const auto hi = std::uint64_t(product >> 64);
    const auto lo = std::uint64_t(product);
    const std::uint64_t below = hi & below_mask;
    const bool nonzero_below = (below | lo) != 0;
    const bool exact = q >= 0 && q <= max_pow5_64;
    if (!exact && (!nonzero_below || below > below_mask - 2)) return false;
    bits = round_normal<F>(hi, lo, top);
    return true;
}

// The conversion of (-1)^negative * digits * 10^exponent, digits below 10^19, from where
// convert_mantissa's short paths stop: for binary64 after Clinger's path and, where digits is not
// zero and the power lies in the table, the one 64-bit product; for binary32 after the one
// binary64 product. Out of line: the short paths decide almost every number of a table.
double binary64_after_short_paths(std::uint64_t digits, std::int64_t exponent, bool negative);
float binary32_after_short_paths(std::uint64_t digits, std::int64_t exponent, bool negative);

// The nearest float or double to the number: the short paths in their order, then the rest.
// List input's scanner and to_binary32 and to_binary64 of a decimal_mantissa all convert here.
template <typename Real>
[[gnu::always_inline]] inline Real convert_mantissa(const decimal_mantissa& number) {
    const std::uint64_t w = number.digits;
    const std::int64_t q = number.exponent;
    if constexpr (sizeof(Real) == sizeof(float)) {
        if (std::uint32_t bits; binary64_product_bits32(w, q, bits))
            return with_sign<float>(bits, number.negative);
        return binary32_after_short_paths(w, q, number.negative);
    } else {
        if (std::uint64_t bits; exact_operation_bits(w, q, bits))
            return with_sign<double>(bits, number.negative);
        // Longer mantissas (16 and 17 digits) and larger powers.
        if (std::uint64_t bits; w != 0 && q >= pow5_min_exponent && q <= pow5_max_exponent &&
                                one_product_bits<binary64_format>(w, static_cast<int>(q), bits))
            return with_sign<double>(bits, number.negative);
        return binary64_after_short_paths(w, q, number.negative);
    }
}

}  // namespace recio::detail
