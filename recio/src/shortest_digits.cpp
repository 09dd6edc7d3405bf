// Shortest digits: a fixed-point method with one 128-bit (binary64) or 64-bit (binary32) power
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
// Fast method. 10^-k = g * 2^p with g rounded up to 128 bits (64 for binary32) from the table in
// shortest_pow10.hpp, and p chosen so that x * 2^s * g = 4T * 2^128 (2^64) with 1 <= s <= 4. The
// product for v takes two 64-bit multiplications (one for binary32); those for the ends differ
// from it by g * 2^(s+1) (g * 2^s for the lower end with unequal gaps), a shift. As g is rounded
// up by less than one unit, each product exceeds the exact one by less than x * 2^s < 2^60
// (2^30) units, so in units of 2^-66 of T the computed value lies within one unit (2^32 units
// for binary32) of the exact one. That decides floor(T), integrality and the comparison with
// 1/2 except when the computed fraction lies within that window of 0 (an end) or 1/2 (v). There
// the candidate is checked exactly: T is an integer, or T - 1/2 is, when the powers of two and
// five in x * 2^(e-2-k) * 5^-k (times 2 for the tie) leave no denominator. If the check fails the
// value is left to the exact methods; for v itself a fraction near 0 needs no check, since v
// then rounds to that integer whichever side of it v lies.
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

#include "shortest_log.hpp"
#include "shortest_pow10.hpp"

namespace recio {
namespace detail {
namespace {

using wide = unsigned __int128;

// 5^0 .. 5^45: binary32 scales run from 10^-45 to 10^31.
constexpr int max_pow5 = 45;
constexpr std::array<wide, max_pow5 + 1> pow5_table = [] {
    std::array<wide, max_pow5 + 1> table{};
    wide p = 1;
    for (auto& entry : table) {
        entry = p;
        p *= 5;
    }
    return table;
}();

// 5^27 is the largest power of five below 2^64.
constexpr int max_pow5_64 = 27;

constexpr int binary32_fraction_bits = 23;
constexpr int binary32_bias = 127;
constexpr int binary64_fraction_bits = 52;
constexpr int binary64_bias = 1023;

// v = f * 2^e
struct binary_value {
    std::uint64_t f;
    int e;
    bool unequal_gaps;  // normal with a zero stored fraction
};

binary_value decompose(std::uint64_t bits, int fraction_bits, int bias) {
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1);
    const int b = int(bits >> fraction_bits) & (2 * bias + 1);
    if (b == 0) return {fraction, 1 - bias - fraction_bits, false};
    return {fraction | (std::uint64_t{1} << fraction_bits), b - bias - fraction_bits,
            fraction == 0};
}

// "00" "01" ... "99"
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = char('0' + i / 10);
        pairs[2 * i + 1] = char('0' + i % 10);
    }
    return pairs;
}();

// Digits and exponent of n * 10^scale, 0 < n < 10^9 without trailing zeros.
decimal_digits to_decimal_digits(std::uint64_t n, int scale) {
    // 1233 / 4096 is just below log10(2): t is the decimal length of n or one less.
    const int t = (std::bit_width(n) * 1233) >> 12;
    const int count = t + (n >= std::uint64_t(pow5_table[t] << t) ? 1 : 0);
    // Ten digits with leading zeros, then the last count of them.
    char all[20] = {};
    for (int i = 8; i >= 0; i -= 2, n /= 100) std::memcpy(all + i, &digit_pairs[2 * (n % 100)], 2);
    decimal_digits out{};
    std::memcpy(out.digits, all + 10 - count, 10);
    out.count = count;
    out.exponent = scale + count - 1;
    return out;
}

// x * u / 10^k for a multiple x of u = 2^(e-2), as a quotient and a remainder. For k >= 0 it is
// x * 2^(e-2-k) / 5^k, for k < 0 it is x * 5^-k / 2^(2-e+k).
struct binary32_scaled {
    std::uint64_t quotient;
    wide remainder;
    wide divisor;
};

// Case k >= 0: x * 2^shift < 2^27 * 2^72 fits in 128 bits; shift < 0 only with k = 0. 5^k is at
// most two divisors below 2^64: with n = q1 * b1 + r1 and q1 = q * c + r2,
// n = q * (b1 * c) + (r2 * b1 + r1).
binary32_scaled divide_scale(std::uint64_t x, int k, int shift) {
    if (shift < 0) {
        const std::uint64_t b = std::uint64_t{1} << -shift;
        return {x >> -shift, x & (b - 1), b};
    }
    wide n = wide(x) << shift;
    wide low_remainder = 0, low_divisor = 1;
    int rest = k;
    if (k > max_pow5_64) {
        const std::uint64_t b1 = std::uint64_t(pow5_table[max_pow5_64]);
        const wide q1 = n / b1;
        low_remainder = n - q1 * b1;
        low_divisor = b1;
        n = q1;
        rest = k - max_pow5_64;
    }
    const std::uint64_t c = std::uint64_t(pow5_table[rest]);
    const std::uint64_t q = std::uint64_t(n / c);
    return {q, (n - wide(q) * c) * low_divisor + low_remainder, pow5_table[k]};
}

// Case k < 0: x * 5^j < 2^27 * 5^45 < 2^132, formed in 192 bits, then divided by 2^shift,
// 0 < shift < 128.
binary32_scaled multiply_scale(std::uint64_t x, int j, int shift) {
    const wide m = pow5_table[j];
    const wide low = wide(x) * std::uint64_t(m);
    const wide high = wide(x) * std::uint64_t(m >> 64);
    const wide middle = (low >> 64) + std::uint64_t(high);
    const wide bottom = (middle << 64) | std::uint64_t(low);  // product mod 2^128
    const std::uint64_t top = std::uint64_t(high >> 64) + std::uint64_t(middle >> 64);
    const wide b = wide(1) << shift;
    return {std::uint64_t((bottom >> shift) | (wide(top) << (128 - shift))), bottom & (b - 1), b};
}

decimal_digits shortest_binary32_exact(float v) {
    const binary_value x =
        decompose(std::bit_cast<std::uint32_t>(v), binary32_fraction_bits, binary32_bias);
    const bool even = x.f % 2 == 0;
    const std::uint64_t center = 4 * x.f;
    const int k = x.unequal_gaps ? floor_log10_three_quarters_pow2(x.e) : floor_log10_pow2(x.e);
    // Each end is scaled on its own: u / 10^k lies between 1/4 and 10/3, so the ends can be
    // several units of 10^k away from v.
    const auto scale = [&](std::uint64_t y) {
        return k < 0 ? multiply_scale(y, -k, 2 - x.e + k) : divide_scale(y, k, x.e - 2 - k);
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
    if (n != 0) {
        int exponent = k;
        for (; n % 10 == 0; n /= 10) ++exponent;
        return to_decimal_digits(n, exponent);
    }
    // v lies below below + 1/2 exactly when twice the remainder is below the divisor.
    const bool take_below = inside(below) && (!inside(below + 1) || 2 * s.remainder < s.divisor);
    return to_decimal_digits(take_below ? below : below + 1, k);
}

// Whether f * 2^e = (d + 1/2) * 10^q exactly, that is f * 2^(e+1) = (2d + 1) * 5^q * 2^q.
// 2d + 1 and the powers of five are odd, so the powers of two must match alone and then the
// odd parts.
bool is_exact_tie(binary_value x, std::uint64_t d, int q) {
    const int zeros = std::countr_zero(x.f);
    if (x.e + 1 + zeros != q) return false;
    const wide f_odd = x.f >> zeros;
    const wide twice_d_plus_one = wide(d) * 2 + 1;
    // f_odd < 2^53 and 2d + 1 < 2^58 bound the powers of five that can occur.
    if (q >= 0) return q <= max_pow5_64 && f_odd == twice_d_plus_one * pow5_table[q];
    return -q <= max_pow5_64 && f_odd * pow5_table[-q] == twice_d_plus_one;
}

// Room for the longest form, "d.dddddddddddddddde-308".
constexpr int chars_buffer_size = 32;

decimal_digits shortest_binary64_exact(double v) {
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

    const binary_value x =
        decompose(std::bit_cast<std::uint64_t>(v), binary64_fraction_bits, binary64_bias);
    const int q = out.exponent - out.count + 1;
    if (x.e + 1 + std::countr_zero(x.f) != q) return out;  // cheap test that rules out a tie
    std::uint64_t d = 0;
    for (int i = 0; i < out.count; ++i) d = d * 10 + std::uint64_t(out.digits[i] - '0');
    if (is_exact_tie(x, d, q)) ++out.digits[out.count - 1];
    return out;
}

// ---------------------------------------------------------------------------------------------
// Fast method

// 10^0 .. 10^19
constexpr std::array<std::uint64_t, 20> pow10_64 = [] {
    std::array<std::uint64_t, 20> table{};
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
    return t + (n >= pow10_64[t] ? 1 : 0);
}

static_assert([] {
    for (int t = 1; t < 20; ++t) {
        if (decimal_length(pow10_64[t] - 1) != t || decimal_length(pow10_64[t]) != t + 1)
            return false;
    }
    for (int b = 0; b < 64; ++b) {
        const std::uint64_t p = std::uint64_t{1} << b;
        if (pow10_64[decimal_length(p) - 1] > p ||
            (decimal_length(p) < 20 && pow10_64[decimal_length(p)] <= p))
            return false;
    }
    return true;
}());

// Four digits of n < 10^4, eight of n < 10^8, with leading zeros.
inline void write4(char* p, std::uint32_t n) {
    std::memcpy(p, &digit_pairs[2 * (n / 100)], 2);
    std::memcpy(p + 2, &digit_pairs[2 * (n % 100)], 2);
}
inline void write8(char* p, std::uint32_t n) {
    write4(p, n / 10000);
    write4(p + 4, n % 10000);
}

// Digits and exponent of n * 10^scale, 0 < n < 10^17 without trailing zeros. The digits are
// written right-aligned in 17 places and the significant ones moved to the front; the bytes after
// them are zero.
decimal_digits write_digits(std::uint64_t n, int scale) {
    constexpr int places = 17;
    char all[2 * places];
    std::memset(all + places, 0, places);
    const std::uint64_t upper = n / 100000000;
    all[0] = char('0' + upper / 100000000);
    write8(all + 1, std::uint32_t(upper % 100000000));
    write8(all + 9, std::uint32_t(n % 100000000));
    const int count = decimal_length(n);
    decimal_digits out;
    std::memcpy(out.digits, all + places - count, places);
    out.count = count;
    out.exponent = scale + count - 1;
    return out;
}

// The same for 0 < n < 10^9.
decimal_digits write_digits_short(std::uint32_t n, int scale) {
    constexpr int places = 9;
    char all[places + 17];
    std::memset(all + places, 0, 17);
    all[0] = char('0' + n / 100000000);
    write8(all + 1, n % 100000000);
    const int count = decimal_length(n);
    decimal_digits out;
    std::memcpy(out.digits, all + places - count, 17);
    out.count = count;
    out.exponent = scale + count - 1;
    return out;
}

// n * 10^scale with n's trailing zeros (at most 15) moved into the scale.
template <class Write>
decimal_digits without_trailing_zeros(std::uint64_t n, int scale, Write write) {
    if (n % 100000000 == 0) {
        n /= 100000000;
        scale += 8;
    }
    if (n % 10000 == 0) {
        n /= 10000;
        scale += 4;
    }
    if (n % 100 == 0) {
        n /= 100;
        scale += 2;
    }
    if (n % 10 == 0) {
        n /= 10;
        scale += 1;
    }
    return write(n, scale);
}

// Whether x * 2^a * 5^b is an integer, for x > 0. Powers of five beyond 5^27 divide no x below
// 2^62.
bool is_integer(std::uint64_t x, int a, int b) {
    if (a + std::countr_zero(x) < 0) return false;
    return b >= 0 || (-b <= max_pow5_64 && x % std::uint64_t(pow5_table[-b]) == 0);
}

// Whether x * 2^a * 5^b is an odd integer, for x > 0.
bool is_odd_integer(std::uint64_t x, int a, int b) {
    if (a + std::countr_zero(x) != 0) return false;
    return b >= 0 || (-b <= max_pow5_64 && x % std::uint64_t(pow5_table[-b]) == 0);
}

// An end of the rounding interval scaled by 10^-k: the integer n at or below it, and whether it
// is n itself.
struct scaled_end {
    std::uint64_t n;
    bool exact;
};

// Where v scaled by 10^-k lies between its floor s and s + 1.
enum class half_side { below, tie, above };

// The shortest, nearest choice (see the top of the file) from the scaled interval.
template <class Write>
decimal_digits choose(scaled_end low, scaled_end high, std::uint64_t s, half_side side, bool even,
                      int k, Write write) {
    // Whether the multiple m of 10^k lies inside, the ends themselves counting for an even v.
    const auto inside = [&](std::uint64_t m) {
        const bool above_low = m > low.n || (m == low.n && even && low.exact);
        const bool below_high = m < high.n || (m == high.n && (even || !high.exact));
        return above_low && below_high;
    };
    const std::uint64_t tens = s / 10;
    if (inside(tens * 10)) return without_trailing_zeros(tens, k + 1, write);
    if (inside(tens * 10 + 10)) return without_trailing_zeros(tens + 1, k + 1, write);
    const bool take_below = inside(s) && (!inside(s + 1) || side == half_side::below);
    return write(take_below ? s : s + 1, k);
}

// Scale choice: 10^k is the largest power of ten not above the interval's width, and
// x * 2^s * g is 4T in units of 2^-64 per bit of g, s = e + floor(log2(10^-k)) + 1 in [1, 4].
constexpr int decimal_scale(int e, bool unequal_gaps) {
    return unequal_gaps ? floor_log10_three_quarters_pow2(e) : floor_log10_pow2(e);
}
constexpr int product_shift(int e, int k) {
    return e + floor_log2_pow10(-k) + 1;
}

static_assert([] {
    for (int e = -1074; e <= 971; ++e) {
        for (bool unequal : {false, true}) {
            const int k = decimal_scale(e, unequal);
            const int s = product_shift(e, k);
            if (s < 1 || s > 4 || -k < pow10_128_first || -k > pow10_128_last) return false;
            if (e >= -149 && e <= 104 && (-k < pow10_64_first || -k > pow10_64_last)) return false;
        }
    }
    return true;
}());

constexpr int fraction_bits = 66;  // of 4T * 2^64: T = n + r / 2^66
constexpr wide fraction_mask = (wide(1) << fraction_bits) - 1;
constexpr wide one_half = wide(1) << (fraction_bits - 1);

// binary64, or false when a value is left undecided.
bool fast_binary64(double v, decimal_digits& out) {
    const binary_value x =
        decompose(std::bit_cast<std::uint64_t>(v), binary64_fraction_bits, binary64_bias);
    const int k = decimal_scale(x.e, x.unequal_gaps);
    const pow10_128 g = pow10_128_table[-k - pow10_128_first];
    const int shift = product_shift(x.e, k);
    const std::uint64_t center = 4 * x.f;

    // center * 2^shift * g as high * 2^64 + low, then the ends by adding or subtracting g shifted
    // left by shift + 1 (shift for the lower end with unequal gaps). Only the high 128 bits are
    // kept: in units of 2^-66 of T they lie within one unit of the exact value.
    const std::uint64_t scaled = center << shift;
    const wide a = wide(scaled) * g.high;
    const wide b = wide(scaled) * g.low;
    const std::uint64_t low_word = std::uint64_t(b);
    const wide mid = a + (b >> 64);
    const auto shifted = [&](int by, std::uint64_t& word) {
        word = g.low << by;
        return (wide(g.high) << by) | (g.low >> (64 - by));
    };
    std::uint64_t up_word = 0, down_word = 0;
    const wide up = shifted(shift + 1, up_word);
    const wide down = shifted(x.unequal_gaps ? shift : shift + 1, down_word);
    const wide top = mid + up + (low_word + up_word < low_word ? 1 : 0);
    const wide bottom = mid - down - (low_word < down_word ? 1 : 0);

    const auto end = [&](wide y, std::uint64_t x_end, scaled_end& result) {
        result = {std::uint64_t(y >> fraction_bits), false};
        if ((y & fraction_mask) != 0) return true;
        result.exact = true;
        return is_integer(x_end, x.e - 2 - k, -k);
    };
    scaled_end low{}, high{};
    if (!end(bottom, center - (x.unequal_gaps ? 1 : 2), low)) return false;
    if (!end(top, center + 2, high)) return false;

    const wide r = mid & fraction_mask;
    half_side side = r < one_half ? half_side::below : half_side::above;
    if (r == one_half) {
        if (!is_odd_integer(center, x.e - 1 - k, -k)) return false;
        side = half_side::tie;
    }
    out =
        choose(low, high, std::uint64_t(mid >> fraction_bits), side, x.f % 2 == 0, k, write_digits);
    return true;
}

// binary32, or false when a value is left undecided.
bool fast_binary32(float v, decimal_digits& out) {
    const binary_value x =
        decompose(std::bit_cast<std::uint32_t>(v), binary32_fraction_bits, binary32_bias);
    const int k = decimal_scale(x.e, x.unequal_gaps);
    const wide g = pow10_64_table[-k - pow10_64_first];
    const int shift = product_shift(x.e, k);
    const std::uint64_t center = 4 * x.f;

    // 4T * 2^64 for v and the ends; each lies within scaled < 2^30 units above the exact value.
    const wide mid = wide(center << shift) * g;
    const wide top = mid + (g << (shift + 1));
    const wide bottom = mid - (g << (x.unequal_gaps ? shift : shift + 1));
    constexpr wide window = wide(1) << 32;

    const auto end = [&](wide y, std::uint64_t x_end, scaled_end& result) {
        result = {std::uint64_t(y >> fraction_bits), false};
        if ((y & fraction_mask) >= window) return true;
        result.exact = true;
        return is_integer(x_end, x.e - 2 - k, -k);
    };
    scaled_end low{}, high{};
    if (!end(bottom, center - (x.unequal_gaps ? 1 : 2), low)) return false;
    if (!end(top, center + 2, high)) return false;

    const wide r = mid & fraction_mask;
    half_side side = r < one_half ? half_side::below : half_side::above;
    if (r - one_half < window) {
        if (!is_odd_integer(center, x.e - 1 - k, -k)) return false;
        side = half_side::tie;
    }
    const auto write = [](std::uint64_t n, int scale) {
        return write_digits_short(std::uint32_t(n), scale);
    };
    out = choose(low, high, std::uint64_t(mid >> fraction_bits), side, x.f % 2 == 0, k, write);
    return true;
}

}  // namespace
}  // namespace detail

decimal_digits shortest_digits(float v) {
    v = std::fabs(v);
    if (!std::isfinite(v) || v == 0) return {};
    decimal_digits out;
    if (detail::fast_binary32(v, out)) return out;
    return detail::shortest_binary32_exact(v);
}

decimal_digits shortest_digits(double v) {
    v = std::fabs(v);
    if (!std::isfinite(v) || v == 0) return {};
    decimal_digits out;
    if (detail::fast_binary64(v, out)) return out;
    return detail::shortest_binary64_exact(v);
}

}  // namespace recio
