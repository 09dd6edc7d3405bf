// Shortest digits: exact integer arithmetic for binary32, std::to_chars plus a tie correction for
// binary64.
//
// binary32. With u = 2^(e-2), v and the ends of its rounding interval are the integers 4f,
// 4f - 2 (4f - 1 with unequal gaps) and 4f + 2 times u. Let 10^k be the largest power of ten not
// above the interval's width (2^e, or 3/4 of it with unequal gaps). The interval then holds at
// least one multiple of 10^k and at most one multiple of 10^(k+1), so the result is that multiple
// of 10^(k+1) if there is one (its trailing zeros dropped), else the nearer inside of the two
// multiples of 10^k around v, a tie taking the upper one. Every test is a comparison of an integer
// with x * u / 10^k for an integer x; for binary32 both sides fit in 192 bits, so each test is a
// few exact multiplications. This is faster than std::to_chars for binary32.
//
// binary64. Exact products would need about 1100 bits, so the digits come from std::to_chars in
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

// x * u / 10^k for a binary32 value as x * a / b, with the quotient and remainder of center * a
// / b: b is 5^k and a a power of two for k >= 0, a is 5^-k and b a power of two for k < 0.
struct binary32_scale {
    wide a;
    wide b;
    std::uint64_t quotient;
    wide remainder;
};

// The scale for k >= 0, where a = 2^shift when shift >= 0 and b = 2^-shift (k = 0) otherwise.
// center * a < 2^27 * 2^72 fits in 128 bits, and 5^k is at most two divisors below 2^64:
// with a = q1 * b1 + r1 and q1 = q * c + r2, a = q * (b1 * c) + (r2 * b1 + r1).
binary32_scale divide_scale(std::uint64_t center, int k, int shift) {
    if (shift < 0) {
        const std::uint64_t b = std::uint64_t{1} << -shift;
        return {1, b, center >> -shift, center & (b - 1)};
    }
    const wide a = wide(1) << shift;
    wide n = wide(center) << shift;
    wide low_remainder = 0, low_divisor = 1;
    if (k > max_pow5_64) {
        const std::uint64_t b1 = std::uint64_t(pow5_table[max_pow5_64]);
        const wide q1 = n / b1;
        low_remainder = n - q1 * b1;
        low_divisor = b1;
        n = q1;
    }
    const std::uint64_t c = std::uint64_t(pow5_table[k - (k > max_pow5_64 ? max_pow5_64 : 0)]);
    const std::uint64_t q = std::uint64_t(n / c);
    return {a, pow5_table[k], q, (n - wide(q) * c) * low_divisor + low_remainder};
}

// The scale for k < 0: center * 5^j < 2^27 * 5^45 < 2^132, formed in 192 bits and divided by
// 2^shift, 0 < shift < 128.
binary32_scale multiply_scale(std::uint64_t center, int j, int shift) {
    const wide m = pow5_table[j];
    const wide low = wide(center) * std::uint64_t(m);
    const wide high = wide(center) * std::uint64_t(m >> 64);
    const wide middle = (low >> 64) + std::uint64_t(high);
    const wide bottom = (middle << 64) | std::uint64_t(low);  // product mod 2^128
    const std::uint64_t top = std::uint64_t(high >> 64) + std::uint64_t(middle >> 64);
    const wide b = wide(1) << shift;
    return {m, b, std::uint64_t((bottom >> shift) | (wide(top) << (128 - shift))),
            bottom & (b - 1)};
}

// floor(x / 10^k) for a multiple x of u, and whether it is exact.
struct scaled {
    std::uint64_t quotient;
    bool exact;
};

// (center + delta) * u / 10^k for |delta * u| below 10^k, from the quotient and remainder for
// center.
scaled offset(const binary32_scale& s, int delta) {
    if (delta < 0) {
        const wide down = s.a * unsigned(-delta);
        if (s.remainder >= down) return {s.quotient, s.remainder == down};
        return {s.quotient - 1, false};
    }
    const wide r = s.remainder + s.a * unsigned(delta);
    if (r >= s.b) return {s.quotient + 1, r == s.b};
    return {s.quotient, r == 0};
}

decimal_digits shortest_binary32(float v) {
    const binary_value x =
        decompose(std::bit_cast<std::uint32_t>(v), binary32_fraction_bits, binary32_bias);
    const bool even = x.f % 2 == 0;
    const std::uint64_t center = 4 * x.f;
    const int k = x.unequal_gaps ? floor_log10_three_quarters_pow2(x.e) : floor_log10_pow2(x.e);
    const binary32_scale s =
        k < 0 ? multiply_scale(center, -k, 2 - x.e + k) : divide_scale(center, k, x.e - 2 - k);

    // Ends of the rounding interval in units of 10^k; u / 10^k is at most 1/3 (unequal gaps) or
    // 1/4, so the offsets stay within one unit.
    const scaled low = offset(s, x.unequal_gaps ? -1 : -2);
    const scaled high = offset(s, 2);
    // Whether the multiple n of 10^k lies inside, the ends themselves counting for an even v.
    const auto inside = [&](std::uint64_t n) {
        const bool above_low = n > low.quotient || (n == low.quotient && even && low.exact);
        const bool below_high = n < high.quotient || (n == high.quotient && (even || !high.exact));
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
    const bool take_below = inside(below) && (!inside(below + 1) || 2 * s.remainder < s.b);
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

decimal_digits shortest_binary64(double v) {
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

}  // namespace
}  // namespace detail

decimal_digits shortest_digits(float v) {
    v = std::fabs(v);
    if (!std::isfinite(v) || v == 0) return {};
    return detail::shortest_binary32(v);
}

decimal_digits shortest_digits(double v) {
    v = std::fabs(v);
    if (!std::isfinite(v) || v == 0) return {};
    return detail::shortest_binary64(v);
}

}  // namespace recio
