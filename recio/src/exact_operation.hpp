// Clinger's exact path from a decimal mantissa to binary64, inline for list input as well as the
// conversion functions: one IEEE operation where it rounds the exact value; and binary32 by way of
// it, where that rounds the exact value too.
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "branch_free.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#else
#include <cfenv>
#endif

namespace recio::detail {

// Clinger's exact path for binary64: where w <= 2^53 and |q| <= 22, w and 10^|q| are exact
// doubles and one IEEE multiplication or division rounds the exact value. Taken only under
// round-to-nearest, so that the result does not depend on the rounding mode, and only where
// double arithmetic is done in double (FLT_EVAL_METHOD 0: SSE on x86-64). binary32 has no such
// path: its one integer product almost never needs a second word.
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

inline constexpr std::array<double, exact_power_max + 1> exact_powers = [] {
    std::array<double, exact_power_max + 1> p{};
    double v = 1;
    for (double& x : p) {
        x = v;
        v *= 10;
    }
    return p;
}();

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
    const double power = exact_powers[std::size_t(q < 0 ? -q : q)];
    const double product = x * power;
    const double quotient = x / power;
    bits = select(q >= 0, std::bit_cast<std::uint64_t>(product),
                  std::bit_cast<std::uint64_t>(quotient));
    return true;
}

// The bits of the binary32 value nearest w * 10^q, from the binary64 value d nearest it (the path
// above). Every midpoint between two binary32 values of the range (at least 10^-22 and below
// 2^53 * 10^22, all normal) is a binary64 value, so none lies strictly between the exact value
// and d; where d is not itself a midpoint, rounding d to binary32 (under round-to-nearest, which
// the path above ensures) rounds the exact value. False where d is a midpoint or the path does not
// apply.
[[gnu::always_inline]] inline bool exact_operation_bits32(std::uint64_t w, std::int64_t q,
                                                          std::uint32_t& bits) {
    constexpr std::uint64_t dropped = (std::uint64_t(1) << 29) - 1;  // binary64 bits not kept
    constexpr std::uint64_t midpoint = std::uint64_t(1) << 28;
    std::uint64_t d;
    if (!exact_operation_bits(w, q, d) || (d & dropped) == midpoint) return false;
    bits = std::bit_cast<std::uint32_t>(static_cast<float>(std::bit_cast<double>(d)));
    return true;
}

// to_binary64 and to_binary32 of the number (-1)^negative * digits * 10^exponent, with digits
// below 10^19: the same conversions, their parts passed in registers, for a caller that tried the
// paths above first.
double mantissa_to_binary64(std::uint64_t digits, std::int64_t exponent, bool negative);
float mantissa_to_binary32(std::uint64_t digits, std::int64_t exponent, bool negative);

}  // namespace recio::detail
