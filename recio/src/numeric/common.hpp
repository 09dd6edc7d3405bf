// What the conversions share: character classes, the 128-bit integer, bit widths, floor
// logarithms of powers, the powers of ten and five as integers, and the layout of the two binary
// formats.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace recio::detail {

using uint128 = unsigned __int128;

// Characters of a text, as codes 0 to 255 (or a negative marker that matches none of them).
constexpr bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
constexpr int lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
constexpr int code_of(char c) {
    return static_cast<unsigned char>(c);
}

// The number of bits of x without its leading zeros: std::bit_width for 128 bits.
constexpr int bit_width(uint128 x) {
    const auto high = std::uint64_t(x >> 64);
    return high != 0 ? 64 + std::bit_width(high) : std::bit_width(std::uint64_t(x));
}

// floor(log10(2^q)) and floor(log10(3/4 * 2^q)) in 32-bit fixed point: 1292913986 / 2^32 lies
// within 1.2e-10 of log10(2) and 536607788 / 2^32 within 1e-10 of -log10(3/4). Exact for
// |q| <= 1100; the tests check every such q against exact powers.
constexpr int floor_log10_pow2(int q) {
    return int((std::int64_t(q) * 1292913986) >> 32);
}
constexpr int floor_log10_three_quarters_pow2(int q) {
    return int((std::int64_t(q) * 1292913986 - 536607788) >> 32);
}

// floor(log2(5^q)) and floor(log2(10^q)) = q + floor(log2(5^q)) in 32-bit fixed point:
// 9972605231 / 2^32 lies within 1e-10 of log2(5). Checked against the exact bit widths of every
// entry of the power table.
constexpr int floor_log2_pow5(int q) {
    return int((std::int64_t(q) * 9972605231) >> 32);
}
constexpr int floor_log2_pow10(int q) {
    return floor_log2_pow5(q) + q;
}

// Every number of this many decimal digits fits 64 bits: 10^19 - 1 < 2^64.
inline constexpr int max_uint64_digits = 19;

// 10^0 .. 10^19, the powers of ten below 2^64.
inline constexpr std::array<std::uint64_t, max_uint64_digits + 1> powers_of_ten = [] {
    std::array<std::uint64_t, max_uint64_digits + 1> table{};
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
    return t + (n >= powers_of_ten[t] ? 1 : 0);
}

static_assert([] {
    for (int t = 1; t < 20; ++t) {
        if (decimal_length(powers_of_ten[t] - 1) != t || decimal_length(powers_of_ten[t]) != t + 1)
            return false;
    }
    for (int b = 0; b < 64; ++b) {
        const std::uint64_t p = std::uint64_t{1} << b;
        if (powers_of_ten[decimal_length(p) - 1] > p ||
            (decimal_length(p) < 20 && powers_of_ten[decimal_length(p)] <= p))
            return false;
    }
    return true;
}());

// The table of f(i) for i from First to Last, entry i - First, for tables built at compile time.
template <int First, int Last, class F>
constexpr auto table_over(F f) {
    std::array<decltype(f(First)), std::size_t(Last - First + 1)> table{};
    for (int i = First; i <= Last; ++i) table[std::size_t(i - First)] = f(i);
    return table;
}

// 5^27 < 2^64 < 5^28, and 5^55 < 2^128 < 5^56.
inline constexpr int max_pow5_64 = 27;
inline constexpr int max_pow5_128 = 55;

// 5^0 .. 5^55, the powers of five below 2^128.
inline constexpr std::array<uint128, max_pow5_128 + 1> powers_of_five = [] {
    std::array<uint128, max_pow5_128 + 1> table{};
    uint128 p = 1;
    for (auto& entry : table) {
        entry = p;
        p *= 5;
    }
    return table;
}();

static_assert(powers_of_five[max_pow5_64] >> 64 == 0 && powers_of_five[max_pow5_64 + 1] >> 64 != 0);
static_assert(powers_of_five[max_pow5_128] * 5 / 5 != powers_of_five[max_pow5_128]);

// The layout of a binary interchange format: FractionBits stored fraction bits under an exponent
// field of ExponentBits bits. A finite value is significand * 2^exponent with the exponent the
// field less integer_bias, and for a subnormal value (field 0) min_quantum.
template <int FractionBits, int ExponentBits>
struct binary_format {
    static constexpr int fraction_bits = FractionBits;
    static constexpr int exponent_fields = 1 << ExponentBits;  // the values of the field
    static constexpr int bias = exponent_fields / 2 - 1;
    static constexpr int max_exponent = bias;  // of the largest finite values
    static constexpr int min_normal_exponent = 1 - bias;
    static constexpr int min_quantum = min_normal_exponent - fraction_bits;  // subnormal spacing
    static constexpr int integer_bias = bias + fraction_bits;
    static constexpr std::uint64_t fraction_mask = (std::uint64_t(1) << fraction_bits) - 1;
    static constexpr std::uint64_t infinity_bits = std::uint64_t(exponent_fields - 1)
                                                   << fraction_bits;
    static constexpr std::uint64_t sign_bit = std::uint64_t(1) << (fraction_bits + ExponentBits);
};

using binary32_format = binary_format<23, 8>;
using binary64_format = binary_format<52, 11>;

// The format of float and double, and the unsigned integer of their bits.
template <class Real>
using format_of =
    std::conditional_t<sizeof(Real) == sizeof(float), binary32_format, binary64_format>;
template <class Real>
using bits_of = std::conditional_t<sizeof(Real) == sizeof(float), std::uint32_t, std::uint64_t>;

// The bits of v with the sign cleared.
template <class Real>
constexpr bits_of<Real> magnitude_of(Real v) {
    return std::bit_cast<bits_of<Real>>(v) & bits_of<Real>(~format_of<Real>::sign_bit);
}

// Whether the bits of a magnitude stand for a finite value other than zero: less one, zero wraps
// round to the top and the infinities and NaN lie at or above the infinity's, so one comparison
// rules them all out.
template <class Real>
constexpr bool is_finite_nonzero(bits_of<Real> magnitude) {
    return bits_of<Real>(magnitude - 1) < bits_of<Real>(format_of<Real>::infinity_bits - 1);
}

// The value with these magnitude bits and the sign.
template <class Real>
constexpr Real with_sign(bits_of<Real> magnitude, bool negative) {
    return std::bit_cast<Real>(bits_of<Real>(magnitude | format_of<Real>::sign_bit * negative));
}

// A finite value as significand * 2^exponent, from its bits; unequal_gaps for a normal value
// with a zero fraction, whose gap below is half its gap above.
struct binary_value {
    std::uint64_t significand;
    int exponent;
    bool negative;
    bool unequal_gaps;
};

template <class Format>
constexpr binary_value decompose(std::uint64_t bits) {
    const std::uint64_t fraction = bits & Format::fraction_mask;
    const int field = int(bits >> Format::fraction_bits) & (Format::exponent_fields - 1);
    const bool negative = (bits & Format::sign_bit) != 0;
    if (field == 0) return {fraction, Format::min_quantum, negative, false};
    return {fraction | (Format::fraction_mask + 1), field - Format::integer_bias, negative,
            fraction == 0};
}

}  // namespace recio::detail
