// Rounded decimal digits of a finite double for the real-number fields.
//
// Both fields need round(|x| * 10^s), ties to even, for some s: s = d for the fixed-point field,
// s = n - 1 - e for n significant digits of a value whose leading digit has decimal exponent e.
// The result is returned as a digit run: up to max_run_digits digit characters followed by a
// count of zeros, because beyond the exact expansion of a double (at most 767 significant
// digits, 1074 decimals) every digit is zero and the zeros are only counted.
//
// Fast paths use 64/128-bit arithmetic; the exact path uses big integers and serves every case
// the fast paths decline.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "numeric/big_integer.hpp"
#include "numeric/binary_format.hpp"
#include "numeric/field_pow10.hpp"
#include "numeric/floor_log.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/uint128.hpp"

namespace recio::detail {

// |x| = significand * 2^exponent.
inline binary_value decompose(double x) {
    return decompose<binary64_format>(std::bit_cast<std::uint64_t>(x));
}

// Room for any rounded integer of the exact path: m * 5^1074 has 767 digits, and a chunked
// conversion writes whole chunks of 19.
inline constexpr int max_run_digits = 800;

// Digits d[0..count) followed by `zeros` zero digits; no leading zero (count 0 for zero).
struct digit_run {
    char digits[max_run_digits];
    int count;
    std::int64_t zeros;
};

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes v (no leading zeros, nothing for 0) ending just before `end`; returns the start.
inline char* write_u64_backwards(char* end, std::uint64_t v) {
    while (v >= 100) {
        const unsigned pair = unsigned(v % 100);
        v /= 100;
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * pair, 2);
    }
    if (v >= 10) {
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * v, 2);
    } else if (v > 0) {
        *--end = char('0' + v);
    }
    return end;
}

// Exactly `width` digits of v (v < 10^width), zero-filled on the left.
inline void write_u64_fixed(char* p, std::uint64_t v, int width) {
    char* const start = write_u64_backwards(p + width, v);
    std::memset(p, '0', std::size_t(start - p));
}

// Sets run.digits/count to the decimal digits of v.
inline void set_run_uint128(digit_run& run, uint128 v) {
    char tmp[2 * max_uint64_digits + 2];
    char* const end = tmp + sizeof tmp;
    char* start;
    if (v >> 64 == 0) {
        start = write_u64_backwards(end, std::uint64_t(v));
    } else {
        const std::uint64_t chunk = powers_of_ten[max_uint64_digits];
        const std::uint64_t low = std::uint64_t(v % chunk);
        const uint128 high = v / chunk;  // below 2^65
        write_u64_fixed(end - max_uint64_digits, low, max_uint64_digits);
        start = end - max_uint64_digits;
        if (high >> 64 == 0) {
            start = write_u64_backwards(start, std::uint64_t(high));
        } else {
            write_u64_fixed(start - max_uint64_digits, std::uint64_t(high % chunk),
                            max_uint64_digits);
            start = write_u64_backwards(start - max_uint64_digits, std::uint64_t(high / chunk));
        }
    }
    run.count = int(end - start);
    std::memcpy(run.digits, start, std::size_t(run.count));
}

// ---- Exact path -------------------------------------------------------------------------------

// m * 5^1074 has 2547 bits.
using exact_uint = big_uint<42>;

// a >>= bits; reports the highest shifted-out bit (half) and whether any lower one was set.
inline void shift_right_rounding(exact_uint& a, int bits, bool& half, bool& sticky) {
    const int half_bit = bits - 1;
    const int half_limb = half_bit / 64;
    half = half_limb < a.size && ((a.limbs[half_limb] >> (half_bit % 64)) & 1) != 0;
    sticky = false;
    for (int i = 0; i < half_limb && i < a.size; ++i) sticky = sticky || a.limbs[i] != 0;
    if (half_limb < a.size && half_bit % 64 != 0) {
        sticky = sticky || (a.limbs[half_limb] & ((limb(1) << (half_bit % 64)) - 1)) != 0;
    }
    const int whole = bits / 64, part = bits % 64;
    for (int i = 0; i < a.size; ++i) {
        const int src = i + whole;
        limb v = src < a.size ? a.limbs[src] >> part : 0;
        if (part != 0 && src + 1 < a.size) v |= a.limbs[src + 1] << (64 - part);
        a.limbs[i] = v;
    }
    a.trim();
}

// round(m * 2^q * 10^s), ties to even, for s <= max(0, -q): above that bound the product is an
// integer ending in zeros, which the callers count instead.
inline exact_uint round_scaled_exact(std::uint64_t m, int q, int s) {
    exact_uint a(m);
    bool up = false;
    if (s >= 0) {
        a.mul_pow5(s);
        const int t = q + s;
        if (t >= 0) {
            a.shift_left(t);
        } else {
            bool half = false, sticky = false;
            shift_right_rounding(a, -t, half, sticky);
            up = half && (sticky || (a.limbs[0] & 1) != 0);
        }
    } else {
        // Divide the integer part by 10^-s; what the division drops, and the fraction, decide.
        bool sticky = false;
        if (q >= 0) {
            a.shift_left(q);
        } else {
            bool half = false, below = false;
            shift_right_rounding(a, -q, half, below);
            sticky = half || below;
        }
        int n = -s - 1;
        for (; n >= max_uint64_digits; n -= max_uint64_digits) {
            sticky = a.divmod_small(powers_of_ten[max_uint64_digits]) != 0 || sticky;
        }
        if (n > 0) sticky = a.divmod_small(powers_of_ten[n]) != 0 || sticky;
        const std::uint64_t digit = a.divmod_small(10);
        up = digit > 5 || (digit == 5 && (sticky || (a.limbs[0] & 1) != 0));
    }
    if (up) a.add_small(1);
    return a;
}

// Sets run.digits/count to the decimal digits of a.
inline void set_run_exact(digit_run& run, exact_uint a) {
    char tmp[max_run_digits + max_uint64_digits];
    char* const end = tmp + sizeof tmp;
    char* p = end;
    while (a.size > 1 || (a.size == 1 && a.limbs[0] >= powers_of_ten[max_uint64_digits])) {
        p -= max_uint64_digits;
        write_u64_fixed(p, a.divmod_small(powers_of_ten[max_uint64_digits]), max_uint64_digits);
    }
    if (a.size == 1) p = write_u64_backwards(p, a.limbs[0]);
    run.count = int(end - p);
    std::memcpy(run.digits, p, std::size_t(run.count));
}

// Sign of m * 2^q * 10^s - (n + 1/2), exactly: of m * 10^s - (2n + 1) * 2^-(q + 1).
inline int compare_with_half(std::uint64_t m, int q, int s, std::uint64_t n) {
    exact_uint b(n);
    b.mul_small(2);
    b.add_small(1);
    return compare_scaled(exact_uint(m), s, b, -(q + 1));
}

// The smallest s at which v * 10^s is an integer.
inline int exact_scale(const binary_value& v) {
    return v.exponent < 0 ? -v.exponent : 0;
}

// ---- Fixed-point digits: round(v * 10^d) ------------------------------------------------------

// 10^22 < 2^74, so m * 10^d fits 128 bits for every double mantissa up to d = 22.
inline constexpr int fixed_fast_max_decimals = 22;

inline uint128 pow10_uint128(int n) {
    return n <= max_uint64_digits
               ? uint128(powers_of_ten[n])
               : uint128(powers_of_ten[max_uint64_digits]) * powers_of_ten[n - max_uint64_digits];
}

// round(v * 10^d) in 128-bit arithmetic; false when it does not apply.
inline bool fixed_digits_fast(const binary_value& v, std::int64_t d, digit_run& run) {
    if (d > fixed_fast_max_decimals) return false;
    const int q = v.exponent;
    if (q >= 0) {
        if (std::bit_width(v.significand) + q > 64) return false;
        set_run_uint128(run, v.significand << q);
        run.zeros = d;
        return true;
    }
    const uint128 p = uint128(v.significand) * pow10_uint128(int(d));
    uint128 r = 0;
    if (-q < 128) {  // otherwise p < 2^127 is below half a unit
        const int sh = -q;
        r = p >> sh;
        const uint128 rem = p & ((uint128(1) << sh) - 1);
        const uint128 half = uint128(1) << (sh - 1);
        if (rem > half || (rem == half && (r & 1) != 0)) ++r;
    }
    set_run_uint128(run, r);
    run.zeros = 0;
    return true;
}

inline void fixed_digits_exact(const binary_value& v, std::int64_t d, digit_run& run) {
    const int s = d < exact_scale(v) ? int(d) : exact_scale(v);
    set_run_exact(run, round_scaled_exact(v.significand, v.exponent, s));
    run.zeros = run.count == 0 ? 0 : d - s;
}

// ---- Significant digits: n digits of v and the decimal exponent of the leading one ------------

// n digits of a 64-bit result: 10^n must leave room for a first try one digit too long.
inline constexpr int significant_fast_max_digits = 18;

// v * 10^s >> sh stays within 64..181 bits for the ranges the fast path admits.
inline constexpr int fast_min_shift = 64;
inline constexpr int fast_max_shift = 181;

// (hi, lo) <=> (hi2, lo2) as one 192-bit number.
inline int compare_192(uint128 hi, std::uint64_t lo, uint128 hi2, std::uint64_t lo2) {
    if (hi != hi2) return hi < hi2 ? -1 : 1;
    if (lo != lo2) return lo < lo2 ? -1 : 1;
    return 0;
}

// n significant digits of v (v > 0, n <= 18) from a 128-bit power of ten. The product m * p is
// exact; when p is truncated the true value lies in [m p, m p + m) in units of 2^-sh, so the
// rounding is decided there unless half a unit falls inside that interval, where an exact
// comparison takes over. False when the table or shift range does not cover v.
inline bool significant_digits_fast(const binary_value& v, int n, std::uint64_t& digits,
                                    int& exponent) {
    const std::uint64_t m = v.significand;
    const int q = v.exponent;
    int e = floor_log10_pow2(q + std::bit_width(m) - 1);  // e or e - 1
    for (int attempt = 0; attempt < 2; ++attempt, ++e) {
        const int s = n - 1 - e;
        if (s < pow10_min || s > pow10_max) return false;
        const pow10_entry& p = pow10_at(s);
        const int sh = -(q + p.binary_exponent);
        if (sh < fast_min_shift || sh > fast_max_shift) return false;
        const uint128 low = uint128(m) * p.low;
        const uint128 high = uint128(m) * p.high + (low >> 64);
        const std::uint64_t z0 = std::uint64_t(low);
        const int a = sh - 64;
        std::uint64_t r = std::uint64_t(high >> a);
        if (r >= powers_of_ten[n]) continue;  // e was one too small

        const uint128 frac_high = a == 0 ? 0 : high & ((uint128(1) << a) - 1);
        const uint128 half_high = a == 0 ? 0 : uint128(1) << (a - 1);
        const std::uint64_t half_low = a == 0 ? std::uint64_t(1) << 63 : 0;
        const int c = compare_192(frac_high, z0, half_high, half_low);
        bool up;
        if (p.exact) {
            up = c > 0 || (c == 0 && (r & 1) != 0);
        } else if (c >= 0) {
            up = true;  // the true value is above m p, hence above half
        } else {
            const std::uint64_t end_low = z0 + m;
            const uint128 end_high = frac_high + (end_low < z0 ? 1 : 0);
            if (compare_192(end_high, end_low, half_high, half_low) <= 0) {
                up = false;
            } else {
                const int exact = compare_with_half(m, q, s, r);
                up = exact > 0 || (exact == 0 && (r & 1) != 0);
            }
        }
        if (up) ++r;
        if (r == powers_of_ten[n]) {
            r = powers_of_ten[n - 1];
            ++e;
        }
        if (r < powers_of_ten[n - 1]) return false;  // the estimate of e was off; be exact
        digits = r;
        exponent = e;
        return true;
    }
    return false;
}

// n significant digits of v (v > 0, n <= 18) when v has a fraction (q < 0) and the scale s is
// 0 to 19, as for the usual values of the fields: then m * 10^s < 2^53 * 10^19 < 2^117 is exact
// in 128 bits, and v * 10^s = m * 10^s / 2^-q is rounded from its quotient and remainder, ties
// to even, with no error to bound. False when that does not apply or the estimate of the
// leading digit's exponent is off; significant_digits_fast then decides.
inline bool significant_digits_scaled(const binary_value& v, int n, std::uint64_t& digits,
                                      int& exponent) {
    const std::uint64_t m = v.significand;
    const int shift = -v.exponent;
    if (shift <= 0 || shift >= 128) return false;
    int e = floor_log10_pow2(v.exponent + std::bit_width(m) - 1);  // e or e - 1
    for (int attempt = 0; attempt < 2; ++attempt, ++e) {
        const int s = n - 1 - e;
        if (s < 0 || s > max_uint64_digits) return false;
        const uint128 scaled = uint128(m) * powers_of_ten[s];
        const uint128 quotient = scaled >> shift;
        if (quotient >= powers_of_ten[n]) continue;  // e was one too small
        std::uint64_t r = std::uint64_t(quotient);
        const uint128 remainder = scaled & ((uint128(1) << shift) - 1);
        const uint128 half = uint128(1) << (shift - 1);
        if (remainder > half || (remainder == half && (r & 1) != 0)) ++r;
        if (r == powers_of_ten[n]) {
            r = powers_of_ten[n - 1];
            ++e;
        }
        if (r < powers_of_ten[n - 1]) return false;
        digits = r;
        exponent = e;
        return true;
    }
    return false;
}

// n significant digits of v (v > 0, any n >= 1) exactly; sets the run (count + zeros == n) and
// the decimal exponent of the leading digit. A result of n + 1 digits means e was too small, or
// the rounding carried to 10^n; in both cases the next e gives the answer (1 and zeros after a
// carry).
inline void significant_digits_exact(const binary_value& v, std::int64_t n, digit_run& run,
                                     int& exponent) {
    int e = floor_log10_pow2(v.exponent + std::bit_width(v.significand) - 1);  // e or e - 1
    for (;;) {
        const std::int64_t s = n - 1 - e;
        const int scale = s < exact_scale(v) ? int(s) : exact_scale(v);
        set_run_exact(run, round_scaled_exact(v.significand, v.exponent, scale));
        if (run.count + (s - scale) <= n) {
            run.zeros = s - scale;
            exponent = e;
            return;
        }
        ++e;
    }
}

}  // namespace recio::detail
