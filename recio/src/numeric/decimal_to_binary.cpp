// Correctly rounded decimal to binary32/binary64 conversion.
//
// Exact path for binary64, for small mantissas and powers of ten under round-to-nearest
// (Clinger's): w and 10^|q| both exact doubles, one IEEE multiplication or division rounds the
// exact value correctly. Taken only while the rounding mode is round-to-nearest.
//
// Dyadic values w * 10^q, q < 0, where 5^-q divides w (0.5, 12.75): the integer w / 5^-q (one
// multiplication by an inverse modulo 2^64 tells and gives it) times 2^q, rounded from its bits.
//
// Fastest integer path, for a mantissa w < 10^19 taken whole: w times the high 64 bits of the
// truncated power of five in one 64 x 64-bit product. That product is below the exact value by less
// than 2^64 units of its 128 bits, so unless the bits under the rounding position are within that
// of a rounding boundary (a chance of about 2^-9 for binary64, 2^-38 for binary32) it rounds as the
// exact value does.
//
// Fast path: the leading (up to 19) significant digits w and the power of ten q of their last
// digit give the value as w * 10^q, or as a value strictly between w * 10^q and (w + 1) * 10^q
// when nonzero digits were cut off. The product of w with a 128-bit truncated power of five
// bounds the value from below and above within a few units in the 128th bit. Rounding is
// monotonic, so when both bounds round to the same float that float is the answer.
//
// Fallback, when a rounding boundary (a midpoint between two adjacent floats) lies between
// the bounds: compare the decimal number exactly, as big integers, with each midpoint between
// the two candidate results. A midpoint of binary64 has at most 768 significant decimal digits,
// so beyond the first max_exact_digits digits only "is any further digit nonzero" matters.
//
// A mantissa below 10^19 (decimal_mantissa) goes through the short paths first, in the order
// that convert_mantissa in short_paths.hpp gives them, and from where they stop on through the
// dyadic values and the two-word bounds; a digit text, of any length, through the fastest integer
// path (where no digit was cut off) and the bounds.
//
// Apart from the exact path, which checks the mode, everything is integer arithmetic and the
// result is assembled from its bits, so the floating-point rounding mode plays no part.
#include "recio/decimal_to_binary.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cstring>
#include <limits>

#include "numeric/big_integer.hpp"
#include "numeric/binary_format.hpp"
#include "numeric/digit_groups.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/pow5_table.hpp"
#include "numeric/short_paths.hpp"
#include "numeric/uint128.hpp"

namespace recio {
namespace detail {
namespace {

// A binary format and the range of w * 10^q (1 <= w < 10^19) that can round to a nonzero finite
// value: above max_decimal the value is at least 10^(max_decimal+1), past the overflow
// threshold; below min_decimal it is under 10^(min_decimal+18), at most half the smallest
// subnormal.
template <class Format, int MaxDecimal, int MinDecimal>
struct decimal_range : Format {
    static constexpr std::int64_t max_decimal = MaxDecimal;
    static constexpr std::int64_t min_decimal = MinDecimal;
    static_assert(MaxDecimal <= pow5_max_exponent && MinDecimal >= pow5_min_exponent);
};

using binary32 = decimal_range<binary32_format, 38, -64>;
using binary64 = decimal_range<binary64_format, 308, -342>;

constexpr std::size_t max_fast_digits = max_uint64_digits;
constexpr std::size_t max_exact_digits = 800;

// Holds the exact comparison's operands: up to 10^800 * 2^64 or 2^55 * 5^1124 * 2^64.
constexpr int exact_limbs = 64;
using exact_uint = big_uint<exact_limbs>;

// Number of leading '0' characters of p[0..n).
[[gnu::always_inline]] inline std::size_t count_leading_zeros(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i + 8 <= n && load_eight(p + i) == ascii_zeros) i += 8;
    while (i < n && p[i] == '0') ++i;
    return i;
}

bool has_nonzero_digit(const char* p, std::size_t n) {
    return count_leading_zeros(p, n) != n;
}

// Value of eight ASCII digits, most significant first.
[[gnu::always_inline]] inline std::uint64_t parse_eight(const char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        return eight_digit_value(load_eight(p) - ascii_zeros);
    } else {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v * 10 + std::uint64_t(p[i] - '0');
        return v;
    }
}

// Value of n <= 19 ASCII digits.
[[gnu::always_inline]] inline std::uint64_t parse_digits(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) v = v * 100000000 + parse_eight(p + i);
    for (; i < n; ++i) v = v * 10 + std::uint64_t(p[i] - '0');
    return v;
}

std::int64_t saturating_add(std::int64_t a, std::size_t b) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t sum;
    if (b > std::size_t(max) || __builtin_add_overflow(a, std::int64_t(b), &sum)) return max;
    return sum;
}

// x * 2^exponent <= w * 10^q < (x + 2) * 2^exponent, and x >= 2^126. Where the power of five is
// exact, w * 10^q is x * 2^exponent plus a fraction of a unit, nonzero iff low_nonzero.
struct scaled {
    uint128 x;
    int exponent;
    bool low_nonzero;
};

// w * T(q) in 192 bits, keeping the upper 128; w is first normalised so that no precision is
// lost. Relative to the exact w * 10^q the result is low by less than 2 units of x, because T(q)
// is low by less than 1 and w < 2^64.
[[gnu::always_inline]] inline scaled scale(std::uint64_t w, int q) {
    const int shift = std::countl_zero(w);
    const std::uint64_t m = w << shift;
    const pow5_entry& t = pow5_approximation(q);
    const uint128 low = uint128(m) * t.lo;
    const uint128 high = uint128(m) * t.hi;
    // high <= (2^64 - 1)^2 and low >> 64 <= 2^64 - 2, so x <= 2^128 - 2^64 - 1: x + 2 fits.
    const uint128 x = high + (low >> 64);
    return {x, pow5_binary_exponent(q) + q - shift + 64, std::uint64_t(low) != 0};
}

// Bits of the float nearest to v, ties to even, where x * 2^exponent <= v < (x + 1) * 2^exponent
// and v exceeds the lower end iff sticky. x >= 2^64 keeps that unit well below the rounding
// position, also after normalising x.
template <class F>
[[gnu::always_inline]] inline std::uint64_t round_scaled(uint128 x, int exponent, bool sticky) {
    const int lead = 128 - bit_width(x);
    x <<= lead;
    exponent -= lead;
    const int top = 127 + exponent;  // floor(log2(value))
    if (top > F::max_exponent) return F::infinity_bits;
    if (top >= F::min_normal_exponent) {
        // The kept bits and the round bit all lie in the high word.
        const std::uint64_t bits =
            round_normal<F>(std::uint64_t(x >> 64), std::uint64_t(x) | std::uint64_t(sticky), top);
        return std::min(bits, F::infinity_bits);
    }
    const int drop = F::min_quantum - exponent;
    if (drop > 128) return 0;  // below half the smallest subnormal
    if (drop == 128) {
        // Between half the smallest subnormal and the smallest subnormal; exactly half is a tie.
        return x == uint128(1) << 127 && !sticky ? 0 : 1;
    }
    const uint128 kept = x >> drop;
    const uint128 rest = x & ((uint128(1) << drop) - 1);
    const uint128 half = uint128(1) << (drop - 1);
    const bool up = rest > half || (rest == half && (sticky || (kept & 1) != 0));
    return std::uint64_t(kept) + (up ? 1 : 0);
}

// The midpoint between the finite float with the given bits and the next one up, as
// odd * 2^exponent.
struct midpoint {
    std::uint64_t odd;
    int exponent;
};

template <class F>
midpoint midpoint_above(std::uint64_t bits) {
    const std::uint64_t field = bits >> F::fraction_bits;
    const std::uint64_t fraction = bits & F::fraction_mask;
    if (field == 0) return {2 * fraction + 1, F::min_quantum - 1};
    const std::uint64_t significand = fraction | (F::fraction_mask + 1);
    return {2 * significand + 1, int(field) - 1 + F::min_quantum - 1};
}

// The integer value of p[0..n).
exact_uint to_exact(const char* p, std::size_t n) {
    exact_uint r;
    std::size_t i = 0;
    for (; i + max_fast_digits <= n; i += max_fast_digits) {
        r.mul_small(powers_of_ten[max_fast_digits]);
        r.add_small(parse_digits(p + i, max_fast_digits));
    }
    if (i < n) {
        r.mul_small(powers_of_ten[n - i]);
        r.add_small(parse_digits(p + i, n - i));
    }
    return r;
}

// Sign of (digits + sticky * epsilon) * 10^decimal_exponent - m.odd * 2^m.exponent.
int compare_with_midpoint(const exact_uint& digits, int decimal_exponent, bool sticky,
                          const midpoint& m) {
    const int c = compare_scaled(digits, decimal_exponent, exact_uint(m.odd), m.exponent);
    return c == 0 && sticky ? 1 : c;
}

// The correctly rounded result of digits p[0..n) (first digit nonzero) times 10^exponent,
// known to lie between the bits low and high.
template <class F>
std::uint64_t resolve_exactly(const char* p, std::size_t n, std::int64_t exponent,
                              std::uint64_t low, std::uint64_t high) {
    const std::size_t kept = std::min(n, max_exact_digits);
    const exact_uint digits = to_exact(p, kept);
    const bool sticky = n > kept && has_nonzero_digit(p + kept, n - kept);
    // The value is within a few ulps of a finite float and the kept digits are below 10^800,
    // so this lies roughly in [-1124, 309].
    const int decimal_exponent = int(saturating_add(exponent, n - kept));
    for (std::uint64_t bits = low; bits < high; ++bits) {
        const int c =
            compare_with_midpoint(digits, decimal_exponent, sticky, midpoint_above<F>(bits));
        if (c < 0) return bits;
        if (c == 0) return bits + (bits & 1);
    }
    return high;
}

// The bits of w * 10^q (or of a value strictly above it and below (w + 1) * 10^q when
// truncated) for 0 < w < 10^19, when the fast bounds decide it; otherwise the bounds' two
// results, for the exact comparison to choose between.
struct bounded_bits {
    std::uint64_t low;
    std::uint64_t high;
};

// The two-word bounds, for w * 10^q in the format's range.
template <class F>
[[gnu::always_inline]] inline bounded_bits two_word_bits(std::uint64_t w, int q, bool truncated) {
    const scaled low = scale(w, q);
    if (!truncated && pow5_is_exact(q)) {
        const std::uint64_t bits = round_scaled<F>(low.x, low.exponent, low.low_nonzero);
        return {bits, bits};
    }
    const std::uint64_t low_bits = round_scaled<F>(low.x, low.exponent, false);
    // Upper bound: (w + 1) * 10^q when digits were cut off, else w * 10^q; plus the error of T.
    const scaled high = truncated ? scale(w + 1, q) : low;
    const std::uint64_t high_bits = round_scaled<F>(high.x + 2, high.exponent, false);
    return {low_bits, high_bits};
}

template <class F>
[[gnu::always_inline]] inline bounded_bits fast_bits(std::uint64_t w, std::int64_t q,
                                                     bool truncated) {
    if (q > F::max_decimal) return {F::infinity_bits, F::infinity_bits};
    if (q < F::min_decimal) return {0, 0};
    if (std::uint64_t bits; !truncated && one_product_bits<F>(w, int(q), bits)) return {bits, bits};
    return two_word_bits<F>(w, int(q), truncated);
}

template <class F>
std::uint64_t magnitude_bits(const decimal_text& number) {
    const std::size_t zeros = count_leading_zeros(number.digits, number.count);
    const char* p = number.digits + zeros;
    const std::size_t n = number.count - zeros;
    if (n == 0) return 0;

    const std::size_t fast = std::min(n, max_fast_digits);
    const std::uint64_t w = parse_digits(p, fast);
    std::int64_t q = number.exponent;
    bool truncated = false;
    if (n > fast) {
        q = saturating_add(q, n - fast);
        truncated = has_nonzero_digit(p + fast, n - fast);
    }
    const bounded_bits b = fast_bits<F>(w, q, truncated);
    if (b.low == b.high) return b.low;
    return resolve_exactly<F>(p, n, number.exponent, b.low, b.high);
}

// For 0 <= k <= 27 (5^k < 2^64): the inverse of 5^k modulo 2^64, and the largest multiple of
// 5^k below 2^64 divided by 5^k. w is a multiple of 5^k exactly when w times the inverse (modulo
// 2^64) is at most that quotient, and the product is then w / 5^k.
struct pow5_divisibility {
    std::array<std::uint64_t, max_pow5_64 + 1> inverse{};
    std::array<std::uint64_t, max_pow5_64 + 1> max_quotient{};
};

constexpr pow5_divisibility divisibility = [] {
    pow5_divisibility d;
    // Newton's iteration for the inverse of 5: each step doubles the bits that are right.
    std::uint64_t inverse5 = 5;
    for (int i = 0; i < 5; ++i) inverse5 *= 2 - 5 * inverse5;
    std::uint64_t inverse = 1;
    for (int k = 0; k <= max_pow5_64; ++k) {
        d.inverse[std::size_t(k)] = inverse;
        d.max_quotient[std::size_t(k)] =
            ~std::uint64_t(0) / std::uint64_t(powers_of_five[std::size_t(k)]);
        inverse *= inverse5;
    }
    return d;
}();
static_assert(divisibility.inverse[1] * 5 == 1 &&
              divisibility.inverse[max_pow5_64] * std::uint64_t(powers_of_five[max_pow5_64]) == 1);

// The bits of w * 10^q for -27 <= q < 0 when 5^-q divides w (0.5, 12.75): the value is then the
// integer w / 5^-q times 2^q, normal (at least 2^-27, below 2^64) and rounded from its bits alone.
// Such values lie exactly on a float or a midpoint, where one_product_bits cannot decide. False
// when 5^-q does not divide w.
template <class F>
[[gnu::always_inline]] inline bool dyadic_bits(std::uint64_t w, int q, std::uint64_t& bits) {
    const auto k = std::size_t(-q);
    const std::uint64_t r = w * divisibility.inverse[k];
    if (r > divisibility.max_quotient[k]) return false;
    const int shift = std::countl_zero(r);
    const std::uint64_t m = r << shift;
    const int top = 63 - shift + q;  // floor(log2(value))
    bits = round_normal<F>(m, 0, top);
    return true;
}

// The bits of w * 10^q for 0 < w < 10^19 and q in the format's range, by the two-word bounds
// and, where those leave a choice, the exact comparison. Out of line: the paths before it decide
// almost every call.
template <class F>
[[gnu::noinline]] std::uint64_t bounded_magnitude_bits(std::uint64_t w, int q) {
    const bounded_bits b = two_word_bits<F>(w, q, false);
    if (b.low == b.high) return b.low;
    // Rare: a rounding boundary lies between the bounds. The exact comparison works on the
    // digits as text.
    char text[max_fast_digits];
    std::size_t n = 0;
    for (std::uint64_t v = w; v != 0; v /= 10) text[max_fast_digits - 1 - n++] = char('0' + v % 10);
    return resolve_exactly<F>(text + max_fast_digits - n, n, q, b.low, b.high);
}

// The bits of w * 10^q for w below 10^19 after the short paths: for binary64 the one 64-bit
// product was tried wherever w is not zero and q lies in the format's range, which lies in the
// table's; for binary32 it comes first here. Then a dyadic value w * 10^q with q < 0 (5^-q
// divides w: 0.5, 12.75), which the truncated reciprocal of 5^-q places just below its exact
// bits, and the bounds.
template <class F>
std::uint64_t magnitude_bits_after_short_paths(std::uint64_t w, std::int64_t q) {
    static_assert(F::min_decimal >= pow5_min_exponent && F::max_decimal <= pow5_max_exponent);
    if (w == 0 || q < F::min_decimal) return 0;
    if (q > F::max_decimal) return F::infinity_bits;
    std::uint64_t bits;
    if constexpr (F::fraction_bits == binary32::fraction_bits) {
        if (one_product_bits<F>(w, int(q), bits)) return bits;
    }
    if (q < 0 && q >= -max_pow5_64 && dyadic_bits<F>(w, int(q), bits)) return bits;
    return bounded_magnitude_bits<F>(w, int(q));
}

template <class Real>
Real to_binary(const decimal_text& number) {
    using range = std::conditional_t<sizeof(Real) == sizeof(float), binary32, binary64>;
    return with_sign<Real>(bits_of<Real>(magnitude_bits<range>(number)), number.negative);
}

}  // namespace
}  // namespace detail

float to_binary32(const decimal_text& number) {
    return detail::to_binary<float>(number);
}

double to_binary64(const decimal_text& number) {
    return detail::to_binary<double>(number);
}

float to_binary32(const decimal_mantissa& number) {
    return detail::convert_mantissa<float>(number);
}

double to_binary64(const decimal_mantissa& number) {
    return detail::convert_mantissa<double>(number);
}

double detail::binary64_after_short_paths(std::uint64_t digits, std::int64_t exponent,
                                          bool negative) {
    return with_sign<double>(magnitude_bits_after_short_paths<binary64>(digits, exponent),
                             negative);
}

float detail::binary32_after_short_paths(std::uint64_t digits, std::int64_t exponent,
                                         bool negative) {
    return with_sign<float>(
        std::uint32_t(magnitude_bits_after_short_paths<binary32>(digits, exponent)), negative);
}

}  // namespace recio
