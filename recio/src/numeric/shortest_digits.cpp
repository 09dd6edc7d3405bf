// Shortest digits: a fixed-point method with one 127-bit (binary64) or 63-bit (binary32) power
// of ten per value, with exact methods behind it for the rare values it cannot decide.
//
// With u = 2^(e-2), v = f * 2^e and the ends of its rounding interval are the integers 4f,
// 4f - 2 (4f - 1 with unequal gaps) and 4f + 2 times u. Let 10^k be the largest power of ten not
// above the interval's width (2^e, or 3/4 of it with unequal gaps). The interval then holds at
// least one multiple of 10^k and at most one multiple of 10^(k+1), so the result is that multiple
// of 10^(k+1) if there is one (its trailing zeros dropped), else the nearer inside of the two
// multiples of 10^k around v, a tie taking the upper one. That is the shortest, nearest choice
// with ties going up. All it needs of the three scaled values T = x * u / 10^k is floor(T), and
// whether T is an integer (the ends) or how its fraction compares with 1/2 (v itself).
//
// Fast method. 10^-k = g * 2^p with g rounded up to 127 bits (63 for binary32) from the table in
// shortest_pow10.hpp, and p chosen so that x * 2^s * g = T * 2^128 (2^64) with 0 <= s <= 3: the
// integer part of T in the high word, its fraction in the low one. The product for v takes two
// 64-bit multiplications (one for binary32); those for the ends differ from it by g * 2^(s+1)
// (half that for the lower end with unequal gaps), a shift. As g is rounded up by less than one
// unit, each product exceeds the exact one by less than x * 2^s < 2^58 (2^29) units, so the
// computed fraction lies less than 1/64 of a unit above (one unit below, from the dropped low
// word) the exact one, and within 2^32 units for binary32. That decides floor(T), integrality
// and the comparison with 1/2 except when the computed fraction is 0 or 1/2 (lies in that window
// above them for binary32). There the candidate is checked exactly: T is an integer, or T - 1/2
// is, when the powers of two and five in x * 2^(e-2-k) * 5^-k (times 2 for the tie) leave no
// denominator. If the check fails the value is left to the exact methods (across all binary32
// values that happens once); for v itself a fraction near 0 needs no check, since v then rounds to
// that integer whichever side of it v lies.
//
// Both formats go first through a shorter form of it, inline for list output: one power per
// stored exponent (64 bits with 32 fraction bits for binary32 in shortest_binary32.hpp, 128 bits
// with 64 fraction bits for binary64 in shortest_binary64.hpp), the ends by adding and taking
// away the half gap, no branch on the digits, and only normal values with equal gaps away from
// the windows; the rest takes the method above (checked_binary32 and checked_binary64 below).
//
// The digits: for binary64 n is scaled to 17 digits, so its leading digit comes first without a
// variable shift, and its trailing zeros are found among the digits; the 16 after the first are
// converted with SSE2 (or two 64-bit words elsewhere), in digits_of. For binary32 n is scaled to
// nine digits in the multiplication that starts its conversion, three digits at a time
// (nine_digits).
//
// Exact methods, for what the fast one leaves undecided.
//
// binary32: the same choice, with x * u / 10^k as an exact quotient and remainder for the three
// integers x, which takes one 192-bit product (k < 0) or one 128-bit division (k >= 0) each.
//
// binary64: exact products would need about 1100 bits, so the digits come from std::to_chars in
// shortest scientific form. That is exact: the shortest digits that read back as v under round
// to nearest, ties to even, and of those the nearest to v. It differs from the list output rule
// in two places only:
// - An exact tie (v halfway between two candidates of the shortest length) goes to the even
//   digit there and to the larger digit here. Both candidates lie inside the rounding interval
//   whenever the lower one does (the gap above v is never smaller than the gap below), so the
//   result differs exactly when to_chars returned the lower one, and is then D + 1. The check
//   v = (D + 1/2) * 10^q is exact integer arithmetic on the significand and D. D + 1 never
//   carries: to_chars' D ends in an even digit at a tie.
// - The smallest normal value is given half the gap below that it has above, where to_chars
//   uses the true (equal) gaps. The narrower lower half of the interval changes nothing: the
//   nearest 17-digit candidate, 2.2250738585072014E-308, lies above v, where the interval is
//   unchanged, and no shorter candidate lies inside the wider interval either. The tests compare
//   the value against the exact reference.
#include "recio/shortest_digits.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/binary_format.hpp"
#include "numeric/floor_log.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/shortest_binary32.hpp"
#include "numeric/shortest_binary64.hpp"
#include "numeric/shortest_decimal.hpp"
#include "numeric/shortest_pow10.hpp"
#include "numeric/uint128.hpp"

namespace recio {
namespace detail {
namespace {

// binary32 scales run from 10^-45 to 10^31: their powers of five are exact in 128 bits.
static_assert(45 <= max_pow5_128);

// n * 10^scale with 0 < n < 10^9, the result of the checked and exact methods.
struct binary32_decimal {
    std::uint32_t n;
    std::int32_t scale;
};

// x * u / 10^k for a multiple x of u = 2^(e-2), as a quotient and a remainder. For k >= 0 it is
// x * 2^(e-2-k) / 5^k, for k < 0 it is x * 5^-k / 2^(2-e+k).
struct binary32_scaled {
    std::uint64_t quotient;
    uint128 remainder;
    uint128 divisor;
};

// Case k >= 0: x * 2^shift < 2^27 * 2^72 fits in 128 bits; shift < 0 only with k = 0. 5^k is at
// most two divisors below 2^64: with n = q1 * b1 + r1 and q1 = q * c + r2,
// n = q * (b1 * c) + (r2 * b1 + r1).
binary32_scaled divide_scale(std::uint64_t x, int k, int shift) {
    if (shift < 0) {
        const std::uint64_t b = std::uint64_t{1} << -shift;
        return {x >> -shift, x & (b - 1), b};
    }
    uint128 n = uint128(x) << shift;
    uint128 low_remainder = 0, low_divisor = 1;
    int rest = k;
    if (k > max_pow5_64) {
        const std::uint64_t b1 = std::uint64_t(powers_of_five[max_pow5_64]);
        const uint128 q1 = n / b1;
        low_remainder = n - q1 * b1;
        low_divisor = b1;
        n = q1;
        rest = k - max_pow5_64;
    }
    const std::uint64_t c = std::uint64_t(powers_of_five[rest]);
    const std::uint64_t q = std::uint64_t(n / c);
    return {q, (n - uint128(q) * c) * low_divisor + low_remainder, powers_of_five[k]};
}

// Case k < 0: x * 5^j < 2^27 * 5^45 < 2^132, formed in 192 bits, then divided by 2^shift,
// 0 < shift < 128.
binary32_scaled multiply_scale(std::uint64_t x, int j, int shift) {
    const uint128 m = powers_of_five[j];
    const uint128 low = uint128(x) * std::uint64_t(m);
    const uint128 high = uint128(x) * std::uint64_t(m >> 64);
    const uint128 middle = (low >> 64) + std::uint64_t(high);
    const uint128 bottom = (middle << 64) | std::uint64_t(low);  // product mod 2^128
    const std::uint64_t top = std::uint64_t(high >> 64) + std::uint64_t(middle >> 64);
    const uint128 b = uint128(1) << shift;
    return {std::uint64_t((bottom >> shift) | (uint128(top) << (128 - shift))), bottom & (b - 1),
            b};
}

binary32_decimal exact_choice(std::uint32_t magnitude) {
    const binary_value x = decompose<binary32_format>(magnitude);
    const bool even = x.significand % 2 == 0;
    const std::uint64_t center = 4 * x.significand;
    const int k =
        x.unequal_gaps ? floor_log10_three_quarters_pow2(x.exponent) : floor_log10_pow2(x.exponent);
    // Each end is scaled on its own: u / 10^k lies between 1/4 and 10/3, so the ends can be
    // several units of 10^k away from v.
    const auto scale = [&](std::uint64_t y) {
        return k < 0 ? multiply_scale(y, -k, 2 - x.exponent + k)
                     : divide_scale(y, k, x.exponent - 2 - k);
    };
    const binary32_scaled s = scale(center);
    const binary32_scaled low = scale(center - (x.unequal_gaps ? 1 : 2));
    const binary32_scaled high = scale(center + 2);

    // Whether the multiple n of 10^k lies inside, the ends themselves counting for an even v.
    const auto inside = [&](std::uint64_t n) {
        const bool above_low =
            n > low.quotient || (n == low.quotient && even && low.remainder == 0);
        const bool below_high =
            n < high.quotient || (n == high.quotient && (even || high.remainder != 0));
        return above_low && below_high;
    };

    const std::uint64_t below = s.quotient;  // the multiple of 10^k at or below v
    const std::uint64_t tens = below / 10 * 10;
    std::uint64_t n = inside(tens) ? tens : inside(tens + 10) ? tens + 10 : 0;
    if (n != 0) return {std::uint32_t(n), k};
    // v lies below below + 1/2 exactly when twice the remainder is below the divisor.
    const bool take_below = inside(below) && (!inside(below + 1) || 2 * s.remainder < s.divisor);
    return {std::uint32_t(take_below ? below : below + 1), k};
}

// Whether f * 2^e = (d + 1/2) * 10^q exactly, that is f * 2^(e+1) = (2d + 1) * 5^q * 2^q.
// 2d + 1 and the powers of five are odd, so the powers of two must match alone and then the
// odd parts.
bool is_exact_tie(binary_value x, std::uint64_t d, int q) {
    const int zeros = std::countr_zero(x.significand);
    if (x.exponent + 1 + zeros != q) return false;
    const uint128 f_odd = x.significand >> zeros;
    const uint128 twice_d_plus_one = uint128(d) * 2 + 1;
    // f_odd < 2^53 and 2d + 1 < 2^58 bound the powers of five that can occur.
    if (q >= 0) return q <= max_pow5_64 && f_odd == twice_d_plus_one * powers_of_five[q];
    return -q <= max_pow5_64 && f_odd * powers_of_five[-q] == twice_d_plus_one;
}

// Room for the longest form, "d.dddddddddddddddde-308".
constexpr int chars_buffer_size = 32;

[[gnu::noinline, gnu::cold]] decimal_digits shortest_binary64_exact(double v) {
    char buffer[chars_buffer_size];
    const char* const end =
        std::to_chars(buffer, buffer + chars_buffer_size, v, std::chars_format::scientific).ptr;

    // "d.ddde+xx", "de+xx", or with three exponent digits
    const int exponent_digits = end[-4] == 'e' ? 2 : 3;
    const char* const e_mark = end - exponent_digits - 2;
    decimal_digits out{};
    out.count = e_mark == buffer + 1 ? 1 : int(e_mark - buffer) - 1;
    out.digits[0] = buffer[0];
    std::memcpy(out.digits + 1, buffer + 2, std::size_t(out.count - 1));
    int exponent = 0;
    for (const char* p = e_mark + 2; p != end; ++p) exponent = exponent * 10 + (*p - '0');
    out.exponent = e_mark[1] == '-' ? -exponent : exponent;

    const binary_value x = decompose<binary64_format>(std::bit_cast<std::uint64_t>(v));
    const int q = out.exponent - out.count + 1;
    if (x.exponent + 1 + std::countr_zero(x.significand) != q)
        return out;  // cheap test that rules out a tie
    std::uint64_t d = 0;
    for (int i = 0; i < out.count; ++i) d = d * 10 + std::uint64_t(out.digits[i] - '0');
    if (is_exact_tie(x, d, q)) ++out.digits[out.count - 1];
    return out;
}

// ---------------------------------------------------------------------------------------------
// Fast method

// The scaled interval: v * 10^-k = T lies between s and s + 1, and the multiples of 10^k inside
// the interval are the integers from first to last.
struct scaled_interval {
    std::uint64_t s;
    std::uint64_t first;
    std::uint64_t last;
    bool s_nearer;  // T - s < 1/2
};

// The shortest, nearest choice (see the top of the file): n * 10^scale.
struct choice {
    std::uint64_t n;
    int scale;
};

[[gnu::always_inline]] inline choice choose(const scaled_interval& t, int k) {
    // At most one multiple of 10^(k+1) lies inside, and if any it is the last one at or below
    // last. Its trailing zeros go when the digits are written.
    const std::uint64_t tens = t.last / 10;
    if (tens * 10 >= t.first) return {tens, k + 1};
    // s <= T cannot lie above the upper end nor s + 1 > T below the lower one, so each needs
    // one test; a tie (not s_nearer) takes s + 1.
    const bool take_s = t.s >= t.first && (t.s + 1 > t.last || t.s_nearer);
    return {take_s ? t.s : t.s + 1, k};
}

// Scale choice: 10^k is the largest power of ten not above the interval's width, and
// x * 2^shift * g = T * 2^128 (2^64 for binary32), shift = e + floor(log2(10^-k)) in [0, 3].
constexpr int decimal_scale(int e, bool unequal_gaps) {
    return unequal_gaps ? floor_log10_three_quarters_pow2(e) : floor_log10_pow2(e);
}
constexpr int product_shift(int e, int k) {
    return e + floor_log2_pow10(-k);
}

// The exponents e of v = f * 2^e from the smallest subnormal to the largest finite value.
template <class Format>
constexpr int min_value_exponent = Format::min_quantum;
template <class Format>
constexpr int max_value_exponent = Format::max_exponent - Format::fraction_bits;

static_assert([] {
    for (int e = min_value_exponent<binary64_format>; e <= max_value_exponent<binary64_format>;
         ++e) {
        for (bool unequal : {false, true}) {
            const int k = decimal_scale(e, unequal);
            const int s = product_shift(e, k);
            if (s < 0 || s > 3 || -k < pow10_127_first || -k > pow10_127_last) return false;
            if (e >= min_value_exponent<binary32_format> &&
                e <= max_value_exponent<binary32_format> &&
                (-k < pow10_63_first || -k > pow10_63_last))
                return false;
        }
    }
    return true;
}());

// The integers first and last of the scaled interval from the floors of its ends, given whether
// each end is an integer itself; the ends count as inside for an even significand.
[[gnu::always_inline]] inline void set_bounds(scaled_interval& t, std::uint64_t low, bool low_exact,
                                              std::uint64_t high, bool high_exact, bool even) {
    t.first = low + (low_exact && even ? 0 : 1);
    t.last = high - (high_exact && !even ? 1 : 0);
}

// The digits of binary64 v as n * 10^scale by the checked method, or false when v is left
// undecided.
bool binary64_checked_choice(double v, choice& c) {
    const binary_value x = decompose<binary64_format>(std::bit_cast<std::uint64_t>(v));
    const int k = decimal_scale(x.exponent, x.unequal_gaps);
    const pow10_127 g = pow10_127_table[-k - pow10_127_first];
    const int shift = product_shift(x.exponent, k);
    const std::uint64_t center = 4 * x.significand;

    // center * 2^shift * g = T * 2^128 as a 128-bit y (integer part of T in the high word, its
    // fraction in the low one) and the word below it.
    const std::uint64_t scaled = center << shift;
    const uint128 a = uint128(scaled) * g.high;
    const uint128 b = uint128(scaled) * g.low;
    const std::uint64_t below = std::uint64_t(b);
    const uint128 y = a + (b >> 64);
    // The ends differ from it by g * 2^(shift+1), or half that for the lower end with unequal
    // gaps: d in the same units as y, with the word below it.
    const int up = shift + 1;  // 1 to 4
    const std::uint64_t up_top = g.high >> (64 - up);
    const std::uint64_t up_middle = g.high << up | g.low >> (64 - up);
    const std::uint64_t up_below = g.low << up;
    const uint128 d_up = uint128(up_top) << 64 | up_middle;
    const uint128 d_down = x.unequal_gaps ? d_up >> 1 : d_up;
    const std::uint64_t down_below = x.unequal_gaps ? up_below >> 1 | up_middle << 63 : up_below;
    const uint128 high = y + d_up + (below + up_below < below ? 1 : 0);
    const uint128 low = y - d_down - (below < down_below ? 1 : 0);

    // A zero fraction may be an integer or either side of one: an exact check decides.
    scaled_interval t;
    const bool low_exact = std::uint64_t(low) == 0;
    const bool high_exact = std::uint64_t(high) == 0;
    if (low_exact && !is_integer(center - (x.unequal_gaps ? 1 : 2), x.exponent - 2 - k, -k))
        return false;
    if (high_exact && !is_integer(center + 2, x.exponent - 2 - k, -k)) return false;
    const bool even = x.significand % 2 == 0;
    set_bounds(t, std::uint64_t(low >> 64), low_exact, std::uint64_t(high >> 64), high_exact, even);

    // Likewise a fraction of exactly 1/2; a tie takes s + 1.
    const std::uint64_t fraction = std::uint64_t(y);
    constexpr std::uint64_t one_half = std::uint64_t{1} << 63;
    if (fraction == one_half && !is_odd_integer(center, x.exponent - 1 - k, -k)) return false;
    t.s = std::uint64_t(y >> 64);
    t.s_nearer = fraction < one_half;

    c = choose(t, k);
    return true;
}

}  // namespace

namespace {

// The scale, the 63-bit power of ten and the shift of the fast method with 64 fraction bits
// (see the top of the file), one entry per stored exponent and whether the gaps are unequal, at
// 2 * (stored exponent) + unequal.
struct binary32_scale {
    std::uint64_t g;
    std::int32_t k;
    std::int32_t shift;
};

constexpr int binary32_scale_count = 2 * (binary32_format::exponent_fields - 1);

constexpr std::array<binary32_scale, binary32_scale_count> binary32_wide_scales = [] {
    std::array<binary32_scale, binary32_scale_count> table{};
    for (int b = 0; b <= 2 * binary32_format::bias; ++b) {
        const int e = (b == 0 ? 1 : b) - binary32_format::integer_bias;
        for (const bool unequal : {false, true}) {
            const int k = decimal_scale(e, unequal);
            table[std::size_t(2 * b + (unequal ? 1 : 0))] = {pow10_63_table[-k - pow10_63_first], k,
                                                             product_shift(e, k)};
        }
    }
    return table;
}();

}  // namespace

// 10^-k = h * 2^(floor_log2_pow10(-k) - 126) with h the 127-bit entry, rounded up, so
// 2^(e+60) * 10^-k = h * 2^(shift - 66) with shift = e + floor_log2_pow10(-k) in [0, 3]; h is
// shifted down by 66 - shift and rounded up again, which rounds the exact value up once.
constexpr std::array<std::uint64_t, binary32_format::exponent_fields> binary32_powers = [] {
    std::array<std::uint64_t, binary32_format::exponent_fields> table{};
    for (int b = 1; b <= 2 * binary32_format::bias; ++b) {
        const int e = b - binary32_format::integer_bias;
        const int k = decimal_scale(e, false);
        const pow10_127 h = pow10_127_table[-k - pow10_127_first];
        const int down = 66 - product_shift(e, k);  // 63 to 66
        const uint128 whole = uint128(h.high) << 64 | h.low;
        const uint128 kept = whole >> down;
        table[std::size_t(b)] = std::uint64_t(kept) + ((kept << down) != whole ? 1 : 0);
    }
    return table;
}();

// The smallest upper end of the binade, for f = 2^23, is at least 2^23 * (G - 1) / 2^60 and gives
// the length.
constexpr std::array<binary32_entry, binary32_format::exponent_fields> binary32_entries = [] {
    std::array<binary32_entry, binary32_format::exponent_fields> table{};
    for (int b = 1; b <= 2 * binary32_format::bias; ++b) {
        binary32_entry& entry = table[std::size_t(b)];
        entry.k = std::int8_t(decimal_scale(b - binary32_format::integer_bias, false));
        const std::uint64_t g = binary32_powers[std::size_t(b)];
        const std::uint32_t smallest =
            std::uint32_t((uint128(g - 1) << binary32_format::fraction_bits) >> 60);
        entry.length = std::int8_t(decimal_length(smallest));
        entry.exponent = std::int8_t(entry.k + entry.length - 1);
        entry.longer = std::uint32_t(powers_of_ten[std::size_t(entry.length)]);
        entry.multipliers[0] = digit_multipliers[std::size_t(entry.length)];
        entry.multipliers[1] =
            digit_multipliers[std::size_t(entry.length < 9 ? entry.length + 1 : 9)];
    }
    return table;
}();

// Every power lies in [2^60, 10 * 2^60), so f * G stays below 2^88 and G below 2^64; every upper
// end of a binade, below (2^24 + 1) * G / 2^60, has length or length + 1 digits, at most nine.
static_assert([] {
    for (int b = 1; b <= 2 * binary32_format::bias; ++b) {
        const binary32_entry& entry = binary32_entries[std::size_t(b)];
        const std::uint64_t g = binary32_powers[std::size_t(b)];
        if (g < std::uint64_t{1} << 60 || g / 10 >= std::uint64_t{1} << 60) return false;
        const std::uint64_t largest = std::uint64_t((uint128(g) * ((1 << 24) + 1)) >> 60);
        const int length = decimal_length(std::uint32_t(largest));
        if (length > 9 || length > entry.length + 1) return false;
    }
    return true;
}());

namespace {

// The shortest, nearest choice (see the top of the file) from the multiples first to last of
// 10^k inside the interval and s <= T < s + 1. At most one multiple of 10^(k+1) lies inside, and
// if any it is the last one at or below last. Else s or s + 1: s <= T cannot lie above the upper
// end nor s + 1 > T below the lower one, so each needs one test; a tie (T - s not below 1/2)
// takes s + 1.
binary32_decimal choose_binary32(std::uint32_t first, std::uint32_t last, std::uint32_t s,
                                 bool below_half, int k) {
    const std::uint32_t tens = last / 10 * 10;
    if (tens >= first) return {tens, k};
    const bool take_s = s >= first && (s + 1 > last || below_half);
    return {take_s ? s : s + 1, k};
}

// The fast method with 64 fraction bits, its windows checked exactly; false when a check fails.
bool checked_choice(std::uint32_t magnitude, binary32_decimal& out) {
    const binary_value x = decompose<binary32_format>(magnitude);
    const binary32_scale& scale =
        binary32_wide_scales[2 * (magnitude >> binary32_format::fraction_bits) +
                             (x.unequal_gaps ? 1 : 0)];
    const int k = scale.k;
    const std::uint64_t center = 4 * x.significand;
    const std::uint64_t lower_end = center - (x.unequal_gaps ? 1 : 2);
    const uint128 y = uint128(center << scale.shift) * scale.g;
    const uint128 high = uint128((center + 2) << scale.shift) * scale.g;
    const uint128 low = uint128(lower_end << scale.shift) * scale.g;
    constexpr std::uint64_t window = std::uint64_t{1} << 32;

    // A fraction within the window above an integer may be that integer or either side of it:
    // an exact check decides. Likewise within the window above 1/2.
    const bool low_exact = std::uint64_t(low) < window;
    const bool high_exact = std::uint64_t(high) < window;
    if (low_exact && !is_integer(lower_end, x.exponent - 2 - k, -k)) return false;
    if (high_exact && !is_integer(center + 2, x.exponent - 2 - k, -k)) return false;
    const std::uint64_t fraction = std::uint64_t(y);
    constexpr std::uint64_t one_half = std::uint64_t{1} << 63;
    if (fraction - one_half < window && !is_odd_integer(center, x.exponent - 1 - k, -k))
        return false;

    // The ends count as inside for an even significand.
    const bool even = x.significand % 2 == 0;
    const std::uint32_t first = std::uint32_t(low >> 64) + (low_exact && even ? 0 : 1);
    const std::uint32_t last = std::uint32_t(high >> 64) - (high_exact && !even ? 1 : 0);
    out = choose_binary32(first, last, std::uint32_t(y >> 64), fraction < one_half, k);
    return true;
}

}  // namespace

[[gnu::noinline, gnu::cold]] binary32_digits checked_binary32(std::uint32_t magnitude) {
    binary32_decimal d;
    if (!checked_choice(magnitude, d)) d = exact_choice(magnitude);
    const int length = decimal_length(d.n);
    return {d.n * digit_multipliers[std::size_t(length)], d.scale + length - 1};
}

// 10^-k = h * 2^(floor_log2_pow10(-k) - 126) with h the 127-bit entry, rounded up, so
// 2^(e+120) * 10^-k = h * 2^(shift - 6) with shift = e + floor_log2_pow10(-k) in [0, 3]; h is
// shifted down by 6 - shift and rounded up again, which rounds the exact value up once.
constexpr std::array<binary64_power, binary64_format::exponent_fields> binary64_powers = [] {
    std::array<binary64_power, binary64_format::exponent_fields> table{};
    for (int b = 1; b < binary64_format::exponent_fields - 1; ++b) {
        const int e = b - binary64_format::integer_bias;
        const int k = decimal_scale(e, false);
        const pow10_127 h = pow10_127_table[-k - pow10_127_first];
        const int down = 6 - product_shift(e, k);  // 3 to 6
        const uint128 whole = uint128(h.high) << 64 | h.low;
        const uint128 kept = (whole >> down) + ((whole >> down << down) != whole ? 1 : 0);
        table[std::size_t(b)] = {std::uint64_t(kept >> 64), std::uint64_t(kept)};
    }
    return table;
}();

// Every power lies in [2^120, 10 * 2^120), so f * 2^8 * G stays below 2^185 and the upper end
// below 2^121.
static_assert([] {
    for (int b = 1; b < binary64_format::exponent_fields - 1; ++b) {
        const binary64_power g = binary64_powers[std::size_t(b)];
        if (g.high < std::uint64_t{1} << 56 || g.high / 10 >= std::uint64_t{1} << 56) return false;
    }
    return true;
}());

[[gnu::noinline, gnu::cold]] binary64_digits checked_binary64(std::uint64_t magnitude) {
    const double v = std::bit_cast<double>(magnitude);
    choice c;
    if (binary64_checked_choice(v, c)) {
        const int length = decimal_length(c.n);
        return {c.n * powers_of_ten[std::size_t(17 - length)], c.scale + length - 1};
    }
    const decimal_digits x = shortest_binary64_exact(v);
    std::uint64_t aligned = 0;
    for (int i = 0; i < 17; ++i)
        aligned = aligned * 10 + std::uint64_t(i < x.count ? x.digits[i] - '0' : 0);
    return {aligned, x.exponent};
}

[[gnu::cold]] decimal_significand checked_decimal(std::uint64_t binary64_magnitude) {
    if (!is_finite_nonzero<double>(binary64_magnitude)) return {0, 0};
    // Seventeen digits from 10^16 on: at most sixteen trailing zeros.
    const binary64_digits d = checked_binary64(binary64_magnitude);
    return without_zeros(d.aligned, d.exponent - 16);
}

[[gnu::cold]] decimal_significand checked_decimal(std::uint32_t binary32_magnitude) {
    if (!is_finite_nonzero<float>(binary32_magnitude)) return {0, 0};
    binary32_decimal d;
    if (!checked_choice(binary32_magnitude, d)) return exact_decimal(binary32_magnitude);
    return without_zeros(d.n, std::int64_t(d.scale));
}

decimal_significand exact_decimal(std::uint64_t binary64_magnitude) {
    const decimal_digits x = shortest_binary64_exact(std::bit_cast<double>(binary64_magnitude));
    std::uint64_t n = 0;
    for (int i = 0; i < x.count; ++i) n = n * 10 + std::uint64_t(x.digits[i] - '0');
    return {n, std::int64_t(x.exponent) - x.count + 1};
}

decimal_significand exact_decimal(std::uint32_t binary32_magnitude) {
    const binary32_decimal d = exact_choice(binary32_magnitude);
    return without_zeros(d.n, std::int64_t(d.scale));
}

}  // namespace detail

decimal_digits shortest_digits(float v) {
    decimal_digits out{};
    const std::uint32_t magnitude = detail::magnitude_of(v);
    if (!detail::is_finite_nonzero<float>(magnitude)) return out;
    detail::binary32_digits d;
    if (!detail::fast_binary32(magnitude, d)) d = detail::checked_binary32(magnitude);
    const detail::digit_text text = detail::nine_digits(d.scaled);
    // The digits and the '0' bytes after them.
    const std::uint64_t words[2] = {text.low, text.tail >> 16 | 0x3030303030303000};
    static_assert(sizeof out.digits == sizeof words + 1);
    std::memcpy(out.digits, words, sizeof words);
    out.digits[16] = '0';
    out.count = int(detail::digits_after_first(text)) + 1;
    out.exponent = int(d.exponent);
    return out;
}

decimal_digits shortest_digits(double v) {
    decimal_digits out{};
    const std::uint64_t magnitude = detail::magnitude_of(v);
    if (!detail::is_finite_nonzero<double>(magnitude)) return out;
    detail::binary64_digits d;
    if (!detail::fast_binary64(magnitude, d)) d = detail::checked_binary64(magnitude);
    const detail::seventeen_digits text = detail::digits_of(d.aligned);
    out.digits[0] = char(text.first);
    static_assert(sizeof out.digits == 17);
    detail::store_rest(out.digits + 1, text);
    out.count = int(text.count);
    out.exponent = int(d.exponent);
    return out;
}

}  // namespace recio
