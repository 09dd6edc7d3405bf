#include "shortest_reference.hpp"

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "numeric/big_integer.hpp"

namespace recio::reference {
namespace {

using detail::big_uint;

// Limbs that hold every intermediate of the procedure: for binary32 R and S stay below 2^156,
// for binary64 below about 2^1081 (S = 2^1076 for the smallest values, times 10 per digit).
// One limb more than that, since shift_left reserves a limb for the bits shifted out on top.
constexpr int binary32_limbs = 4;
constexpr int binary64_limbs = 19;

// 8651/28738 lies just below log10(2).
constexpr int log10_2_numerator = 8651;
constexpr int log10_2_denominator = 28738;

constexpr int max_digits = sizeof(decimal_digits::digits);

// v = f * 2^e, with the properties that choose the rounding interval.
struct decomposition {
    std::uint64_t f;
    int e;
    int m;  // binary exponent of v's leading bit
    bool even;
    bool unequal_gaps;
};

// Splits the bits of an IEEE value with the given fraction width and exponent bias (sign
// ignored).
decomposition decompose(std::uint64_t bits, int fraction_bits, int bias) {
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << fraction_bits) - 1);
    const int exponent_mask = 2 * bias + 1;
    const int b = int(bits >> fraction_bits) & exponent_mask;
    decomposition x{};
    if (b != 0) {
        x.f = fraction + (std::uint64_t{1} << fraction_bits);
        x.e = b - bias - fraction_bits;
        x.m = b - bias;
        x.unequal_gaps = fraction == 0;
    } else {
        x.f = fraction;
        x.e = 1 - bias - fraction_bits;
        x.m = std::bit_width(fraction) - (bias + fraction_bits);
        x.unequal_gaps = false;
    }
    x.even = x.f % 2 == 0;
    return x;
}

template <int Limbs>
void times_ten(big_uint<Limbs>& r, big_uint<Limbs>& m_minus, big_uint<Limbs>& m_plus) {
    r.mul_small(10);
    m_minus.mul_small(10);
    m_plus.mul_small(10);
}

template <int Limbs>
decimal_digits generate(const decomposition& x) {
    using big = big_uint<Limbs>;
    // R/S = v; M-/S and M+/S are the distances to the ends of the rounding interval.
    const int gap_shift = x.unequal_gaps ? 1 : 0;
    big r(x.f), s, m_minus(1), m_plus(1);
    if (x.e >= 0) {
        r.shift_left(x.e + 1 + gap_shift);
        s.set(std::uint64_t{2} << gap_shift);
        m_minus.shift_left(x.e);
        m_plus.shift_left(x.e + gap_shift);
    } else {
        r.shift_left(1 + gap_shift);
        s.set(1);
        s.shift_left(1 + gap_shift - x.e);
        m_plus.shift_left(gap_shift);
    }

    // Estimate of the decimal exponent; C++ integer division truncates toward zero.
    const int t = x.m * log10_2_numerator / log10_2_denominator;
    int k = x.m >= 0 ? t + 1 : t;
    if (k > 0) {
        s.mul_pow10(k);
    } else if (k < 0) {
        r.mul_pow10(-k);
        m_minus.mul_pow10(-k);
        m_plus.mul_pow10(-k);
    }

    const int reach = compare_sum(r, m_plus, s);
    if (x.even ? reach < 0 : reach <= 0) {
        --k;
        times_ten(r, m_minus, m_plus);
    }

    decimal_digits out{};
    for (;;) {
        int d = 0;
        while (compare(r, s) >= 0) {
            r.sub(s);
            ++d;
        }
        const int low_cmp = compare(r, m_minus);
        const int high_cmp = compare_sum(r, m_plus, s);
        const bool low = x.even ? low_cmp <= 0 : low_cmp < 0;
        const bool high = x.even ? high_cmp >= 0 : high_cmp > 0;
        if (low && high) {
            if (compare_sum(r, r, s) >= 0) ++d;  // 2R >= S: nearer above, or an exact tie
        } else if (high) {
            ++d;
        }
        // The procedure never produces these; reaching them means the code above is wrong.
        if (d > 9 || out.count == max_digits || (out.count == 0 && d == 0)) std::abort();
        out.digits[out.count++] = char('0' + d);
        if (low || high) break;
        times_ten(r, m_minus, m_plus);
    }
    out.exponent = k;
    return out;
}

}  // namespace

decimal_digits shortest_digits_reference(float v) {
    return generate<binary32_limbs>(decompose(std::bit_cast<std::uint32_t>(v), 23, 127));
}

decimal_digits shortest_digits_reference(double v) {
    return generate<binary64_limbs>(decompose(std::bit_cast<std::uint64_t>(v), 52, 1023));
}

}  // namespace recio::reference
