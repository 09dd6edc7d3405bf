// The layout of the binary32 and binary64 formats and a finite value's parts from its bits.
#pragma once

#include <bit>
#include <cstdint>
#include <type_traits>

namespace recio::detail {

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
