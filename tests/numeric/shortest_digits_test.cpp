#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <recio/shortest_digits.hpp>
#include <string>
#include <type_traits>

#include "mismatch_report.hpp"
#include "numeric/big_integer.hpp"
#include "numeric/floor_log.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/shortest_binary32.hpp"
#include "numeric/shortest_binary64.hpp"
#include "numeric/shortest_decimal.hpp"
#include "numeric/shortest_pow10.hpp"
#include "numeric/uint128.hpp"
#include "shortest_reference.hpp"

namespace {

using recio::decimal_digits;
using recio::shortest_digits;
using recio::reference::shortest_digits_reference;

// Sanitizers slow the reference down by an order of magnitude.
#if defined(__SANITIZE_ADDRESS__)
constexpr int random_float_count = 200'000;
constexpr int random_double_count = 50'000;
constexpr int per_binade = 20;
constexpr int per_class = 100;
#else
constexpr int random_float_count = 6'000'000;
constexpr int random_double_count = 3'000'000;
constexpr int per_binade = 300;
constexpr int per_class = 2000;
#endif

constexpr int mismatches_shown = 10;

// "D e k", readable in failure messages.
std::string text(const decimal_digits& x) {
    return std::string(x.digits, x.count) + "e" + std::to_string(x.exponent);
}

// The same form for a significand and the exponent of its last digit.
std::string text(const recio::detail::decimal_significand& x) {
    const std::string digits = std::to_string(x.significand);
    return digits + "e" + std::to_string(x.exponent + std::int64_t(digits.size()) - 1);
}

template <class T>
std::string describe(T v) {
    char buffer[64];
    if constexpr (std::is_same_v<T, float>) {
        std::snprintf(buffer, sizeof buffer, "%a (bits %08x)", double(v),
                      unsigned(std::bit_cast<std::uint32_t>(v)));
    } else {
        std::snprintf(buffer, sizeof buffer, "%a (bits %016llx)", v,
                      static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    }
    return buffer;
}

// Compares the fast digits with the reference for many values and reports the first few
// disagreements.
class agreement_check {
  public:
    template <class T>
    void check(T v) {
        const std::string fast = text(shortest_digits(v));
        const std::string exact = text(shortest_digits_reference(v));
        report_.count(fast == exact,
                      [&] { return describe(v) + ": fast " + fast + ", reference " + exact; });
        const std::string integer = text(recio::detail::shortest_decimal(v));
        report_.count(integer == exact, [&] {
            return describe(v) + ": as an integer " + integer + ", reference " + exact;
        });
    }
    void expect_none() const { report_.expect_none(); }

  private:
    mismatch_report report_;
};

template <class T>
struct example {
    T value;
    const char* digits;
    int exponent;
};

const example<float> float_examples[] = {
    {17.0f / 1024, "16601563", -2},  // exact tie: the larger last digit
    {1.0f / 3, "33333334", -1},
    {std::numeric_limits<float>::max(), "34028235", 38},
    {std::numeric_limits<float>::denorm_min(), "1", -45},
    {0.04f, "4", -2},
    {0.5f, "5", -1},
    {1.0f, "1", 0},
    {627.0f, "627", 2},
    {123.456f, "123456", 2},
    {1e6f, "1", 6},
    {9999999.0f, "9999999", 6},
    {1e7f, "1", 7},
    {12345678.0f, "12345678", 7},
    {1e10f, "1", 10},
    {16777216.0f, "16777216", 7},
    {1e-5f, "1", -5},
    {1e-6f, "1", -6},
    {1e-7f, "1", -7},
    {1.5e-10f, "15", -10},
    {1e23f, "1", 23},
};

const example<double> double_examples[] = {
    {1000000000000000.25, "10000000000000003", 15},  // exact tie: the larger last digit
    {1e23, "1", 23},  // the interval reaches 10^23 although the value lies below it
    {1.0 / 3, "3333333333333333", -1},
    {std::numeric_limits<double>::max(), "17976931348623157", 308},
    {std::numeric_limits<double>::denorm_min(), "5", -324},
    {double(0.04f), "3999999910593033", -2},
    {0.04, "4", -2},
    {0.1, "1", -1},
    {0.5, "5", -1},
    {1.0, "1", 0},
    {627.0, "627", 2},
    {123.456, "123456", 2},
    {1e6, "1", 6},
    {9999999.0, "9999999", 6},
    {1e7, "1", 7},
    {12345678.0, "12345678", 7},
    {1e10, "1", 10},
    {16777216.0, "16777216", 7},
    {1e-5, "1", -5},
    {1e-6, "1", -6},
    {1e-7, "1", -7},
    {1.5e-10, "15", -10},
};

template <class T, std::size_t N>
void expect_examples(const example<T> (&examples)[N]) {
    for (const auto& x : examples) {
        const std::string expected = std::string(x.digits) + "e" + std::to_string(x.exponent);
        EXPECT_EQ(text(shortest_digits(x.value)), expected) << describe(x.value);
        EXPECT_EQ(text(shortest_digits(-x.value)), expected) << describe(-x.value);
        EXPECT_EQ(text(recio::detail::shortest_decimal(-x.value)), expected) << describe(x.value);
        EXPECT_EQ(text(shortest_digits_reference(x.value)), expected) << describe(x.value);
    }
}

TEST(ShortestDigits, Binary32Examples) {
    expect_examples(float_examples);
}
TEST(ShortestDigits, Binary64Examples) {
    expect_examples(double_examples);
}

// The exact methods on their own, on values that take each of their branches. binary32: the
// scaled division with a shift below zero, with a power of five past one word and the usual one,
// and the multiplication, each ending in the multiple of 10 (or the one above it) and in the
// nearer of the two integers around v (below, above). binary64: digits of one or many, a
// two- or three-digit exponent, no tie possible, a tie that moves to the larger digit and a
// candidate that only looks like one. Every binary32 value's digits were sent through the
// library: one, 0x670442d3, is left to the exact method, by shortest_decimal; of 166 million
// binary64 values, including the hard families, none.
TEST(ShortestDigits, ExactMethodsAgreeWithTheReference) {
    using recio::detail::exact_decimal;
    const std::uint32_t floats[] = {
        0x4b189680, 0x4b18967f,                          // divided, shift < 0: 10^7, 9999999
        0x7b382a63, 0x7a3b3e62, 0x7eea77b7, 0x7f7fffff,  // divided by 5^k past 64 bits
        0x7a000012,  // there, the remainder below the first divisor decides
        0x501502f9, 0x670442d3, 0x4c000001, 0x78dbd1b4,  // divided
        0x3f000000, 0x3d23d70a, 0x3eaaaaab, 0x3c880000,  // multiplied: 0.5, 0.04, 1/3, 17/1024
        0x00000001, 0x00800000,                          // the least subnormal and normal
        0x00000008,  // the lower end is a multiple of 10^k, inside for an even significand
        0x0c000000,  // a power of two, the gap below half the one above
    };
    for (const std::uint32_t bits : floats) {
        const float v = std::bit_cast<float>(bits);
        EXPECT_EQ(text(exact_decimal(bits)), text(shortest_digits_reference(v))) << describe(v);
    }
    const std::uint64_t doubles[] = {
        0x3fd5555555555555, 0x44b52d02c7e14af6,  // 1/3, 10^23
        0x7fefffffffffffff, 0x0000000000000001,  // the largest, the least subnormal
        0x430c6bf526340002,                      // 1000000000000000.25, a tie: ...03
        0x4300000000000006,                      // its cheap test passes, but no tie
    };
    for (const std::uint64_t bits : doubles) {
        const double v = std::bit_cast<double>(bits);
        EXPECT_EQ(text(exact_decimal(bits)), text(shortest_digits_reference(v))) << describe(v);
    }
    agreement_check left_to_the_exact_method;
    left_to_the_exact_method.check(std::bit_cast<float>(std::uint32_t{0x670442d3}));
    left_to_the_exact_method.expect_none();
}

using exact_big = recio::detail::big_uint<40>;

// Sign of left * 10^k - right * 2^q, exactly.
int compare_scaled(exact_big left, int k, exact_big right, int q) {
    if (k >= 0)
        left.mul_pow10(k);
    else
        right.mul_pow10(-k);
    if (q >= 0)
        right.shift_left(q);
    else
        left.shift_left(-q);
    return recio::detail::compare(left, right);
}

// Sign of a * 10^k - b * 2^q, exactly.
int compare_powers(std::uint64_t a, int k, std::uint64_t b, int q) {
    return compare_scaled(exact_big(a), k, exact_big(b), q);
}

TEST(ShortestDigits, DecimalExponentsOfBinaryPowers) {
    using recio::detail::floor_log10_pow2;
    using recio::detail::floor_log10_three_quarters_pow2;
    for (int q = -1100; q <= 1100; ++q) {
        const int k = floor_log10_pow2(q);
        EXPECT_TRUE(compare_powers(1, k, 1, q) <= 0 && compare_powers(1, k + 1, 1, q) > 0) << q;
        // 3/4 * 2^q against 10^k, both sides times 4
        const int k34 = floor_log10_three_quarters_pow2(q);
        EXPECT_TRUE(compare_powers(4, k34, 3, q) <= 0 && compare_powers(4, k34 + 1, 3, q) > 0) << q;
    }
}

TEST(ShortestDigits, OutsideTheDomainGivesNoDigits) {
    const double values[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    for (double v : values) {
        EXPECT_EQ(shortest_digits(v).count, 0) << v;
        EXPECT_EQ(shortest_digits(float(v)).count, 0) << v;
        EXPECT_EQ(recio::detail::shortest_decimal(v).significand, 0u) << v;
        EXPECT_EQ(recio::detail::shortest_decimal(float(v)).significand, 0u) << v;
    }
}

TEST(ShortestDigits, RandomBinary32BitPatterns) {
    std::mt19937 rng(20240611);
    agreement_check agreement;
    for (int i = 0; i < random_float_count; ++i) {
        const float v = std::bit_cast<float>(std::uint32_t(rng()));
        if (std::isfinite(v) && v != 0) agreement.check(v);
    }
    agreement.expect_none();
}

TEST(ShortestDigits, RandomBinary64BitPatterns) {
    std::mt19937_64 rng(20240611);
    agreement_check agreement;
    for (int i = 0; i < random_double_count; ++i) {
        const double v = std::bit_cast<double>(std::uint64_t(rng()));
        if (std::isfinite(v) && v != 0) agreement.check(v);
    }
    agreement.expect_none();
}

// Each power of two and its two neighbours: the unequal-gap case, the smallest normal included.
template <class T>
void check_powers_of_two() {
    agreement_check agreement;
    const int lowest = std::numeric_limits<T>::min_exponent - std::numeric_limits<T>::digits;
    for (int i = lowest; i < std::numeric_limits<T>::max_exponent; ++i) {
        const T v = std::ldexp(T(1), i);
        agreement.check(v);
        agreement.check(std::nextafter(v, T(0)) != 0 ? std::nextafter(v, T(0)) : v);
        agreement.check(std::nextafter(v, std::numeric_limits<T>::infinity()));
    }
    agreement.expect_none();
}

TEST(ShortestDigits, Binary32PowersOfTwo) {
    check_powers_of_two<float>();
}
TEST(ShortestDigits, Binary64PowersOfTwo) {
    check_powers_of_two<double>();
}

// The first and last values of the subnormal range, the smallest normals and the largest finite
// values, by bit pattern.
template <class T>
void check_range_ends() {
    using bits_type = std::conditional_t<std::is_same_v<T, float>, std::uint32_t, std::uint64_t>;
    constexpr int count = 2000;
    const bits_type smallest_normal = std::bit_cast<bits_type>(std::numeric_limits<T>::min());
    const bits_type largest = std::bit_cast<bits_type>(std::numeric_limits<T>::max());
    agreement_check agreement;
    for (bits_type i = 0; i < count; ++i) {
        agreement.check(std::bit_cast<T>(bits_type(1 + i)));
        agreement.check(std::bit_cast<T>(bits_type(smallest_normal - 1 - i)));
        agreement.check(std::bit_cast<T>(bits_type(smallest_normal + i)));
        agreement.check(std::bit_cast<T>(bits_type(largest - i)));
    }
    agreement.expect_none();
}

TEST(ShortestDigits, Binary32RangeEnds) {
    check_range_ends<float>();
}
TEST(ShortestDigits, Binary64RangeEnds) {
    check_range_ends<double>();
}

// The value nearest to 10^i reads back from "1Ei", so its digits are 1 with exponent i; its
// neighbours a few steps away agree with the reference.
template <class T>
void check_powers_of_ten(int lowest, int highest) {
    constexpr int steps = 3;
    agreement_check agreement;
    for (int i = lowest; i <= highest; ++i) {
        const std::string decimal = "1e" + std::to_string(i);
        const T v = std::is_same_v<T, float> ? T(std::strtof(decimal.c_str(), nullptr))
                                             : T(std::strtod(decimal.c_str(), nullptr));
        EXPECT_EQ(text(shortest_digits(v)), "1e" + std::to_string(i)) << describe(v);
        EXPECT_EQ(text(recio::detail::shortest_decimal(v)), "1e" + std::to_string(i))
            << describe(v);
        T down = v, up = v;
        for (int s = 0; s < steps; ++s) {
            down = std::nextafter(down, T(0));
            up = std::nextafter(up, std::numeric_limits<T>::infinity());
            if (down != 0) agreement.check(down);
            if (std::isfinite(up)) agreement.check(up);
        }
        agreement.check(v);
    }
    agreement.expect_none();
}

TEST(ShortestDigits, Binary32PowersOfTen) {
    check_powers_of_ten<float>(-45, 38);
}
TEST(ShortestDigits, Binary64PowersOfTen) {
    check_powers_of_ten<double>(-323, 308);
}

// n + 1/4 where the gap is 1/4 lies halfway between n.2 and n.3, with no shorter form inside its
// interval; the tie takes n.3 (the even n.2 is what ties-to-even would give). n + 3/4 takes n.8.
template <class T>
void check_quarter_ties(std::uint64_t first, std::uint64_t last, std::uint64_t stride) {
    for (std::uint64_t n = first; n < last; n += stride) {
        const std::string whole = std::to_string(n);
        const int exponent = int(whole.size()) - 1;
        EXPECT_EQ(text(shortest_digits(T(n) + T(0.25))), whole + "3e" + std::to_string(exponent))
            << n;
        EXPECT_EQ(text(shortest_digits(T(n) + T(0.75))), whole + "8e" + std::to_string(exponent))
            << n;
    }
}

TEST(ShortestDigits, Binary32QuarterTies) {
    check_quarter_ties<float>(std::uint64_t{1} << 21, std::uint64_t{1} << 22, 97);
}
TEST(ShortestDigits, Binary64QuarterTies) {
    check_quarter_ties<double>(std::uint64_t{1} << 49, std::uint64_t{1} << 50,
                               (std::uint64_t{1} << 49) / 20011);
}

// Ties need v = w * 2^j with w odd and j negative and few significant bits in w: short
// dyadic fractions over the binades where they occur, and beyond.
template <class T>
void check_short_dyadics(int lowest_power, int highest_power, int odd_limit) {
    agreement_check agreement;
    for (int j = lowest_power; j <= highest_power; ++j) {
        for (int w = 1; w < odd_limit; w += 2) agreement.check(std::ldexp(T(w), j));
    }
    agreement.expect_none();
}

TEST(ShortestDigits, Binary32ShortDyadicFractions) {
    check_short_dyadics<float>(-40, 2, 1 << 14);
}
TEST(ShortestDigits, Binary64ShortDyadicFractions) {
    check_short_dyadics<double>(-70, 2, 1 << 12);
}

// Each table entry g and its exponent p: g * 2^p >= 10^j > (g - 1) * 2^p, g with exactly the
// given number of bits.
void expect_power_of_ten(int j, std::uint64_t high, std::uint64_t low, int bits, int p) {
    using big = recio::detail::big_uint<40>;
    const auto scaled = [&](std::uint64_t h, std::uint64_t l) {
        big g(h);
        g.shift_left(64);
        g.add(big(l));
        big ten(1);
        if (p >= 0)
            g.shift_left(p);
        else
            ten.shift_left(-p);
        if (j >= 0)
            ten.mul_pow10(j);
        else
            g.mul_pow10(-j);
        return recio::detail::compare(g, ten);  // sign of g * 2^p - 10^j
    };
    EXPECT_GE(scaled(high, low), 0) << j;
    const std::uint64_t borrow = low == 0 ? 1 : 0;
    EXPECT_LT(scaled(high - borrow, low - 1), 0) << j;
    const int top = bits > 64 ? std::bit_width(high) + 64 : std::bit_width(low);
    EXPECT_EQ(top, bits) << j;
}

TEST(ShortestDigits, PowerOfTenTables) {
    using namespace recio::detail;
    for (int j = pow10_127_first; j <= pow10_127_last; ++j) {
        const pow10_127 e = pow10_127_table[j - pow10_127_first];
        expect_power_of_ten(j, e.high, e.low, 127, floor_log2_pow10(j) - 126);
    }
    for (int j = pow10_63_first; j <= pow10_63_last; ++j) {
        expect_power_of_ten(j, 0, pow10_63_table[j - pow10_63_first], 63, floor_log2_pow10(j) - 62);
    }
}

// The binary32 tables of the inline method, against exact powers: for each stored exponent b
// (v = f * 2^e, e = b - 150) the scale k = floor(log10(2^e)), G = ceil(2^(e+60) * 10^-k), and a
// length such that the upper ends of the binade's intervals, from (2^23 + 1/2) * 2^e to
// (2^24 - 1/2) * 2^e, have integer parts (times 10^-k) of length or length + 1 digits; and the
// digit multipliers ceil(2^54 * 10^(3 - length)).
TEST(ShortestDigits, Binary32InlineTables) {
    using namespace recio::detail;
    for (int b = 1; b <= 254; ++b) {
        const int e = b - 150;
        const std::uint64_t g = binary32_powers[std::size_t(b)];
        const binary32_entry& entry = binary32_entries[std::size_t(b)];
        const int k = entry.k;
        EXPECT_EQ(k, floor_log10_pow2(e)) << b;
        EXPECT_GE(compare_powers(g, k, 1, e + 60), 0) << b;
        EXPECT_LT(compare_powers(g - 1, k, 1, e + 60), 0) << b;
        // Upper ends times 2 / 2^e: 2^24 + 1 and 2^25 - 1.
        const int length = entry.length;
        EXPECT_LE(compare_powers(1, length - 1 + k, (1 << 24) + 1, e - 1), 0) << b;
        EXPECT_GT(compare_powers(1, length + 1 + k, (1 << 25) - 1, e - 1), 0) << b;
        EXPECT_EQ(compare_powers(1, length, entry.longer, 0), 0) << b;
        EXPECT_EQ(entry.multipliers[0], digit_multipliers[std::size_t(length)]) << b;
        if (length < 9) {
            EXPECT_EQ(entry.multipliers[1], digit_multipliers[std::size_t(length + 1)]) << b;
        }
    }
    // Subnormal values, zero, infinities and NaN leave the inline method at once.
    EXPECT_EQ(binary32_powers[0], 0u);
    EXPECT_EQ(binary32_powers[255], 0u);
    for (int length = 1; length <= 9; ++length) {
        const std::uint64_t m = digit_multipliers[std::size_t(length)];
        EXPECT_GE(compare_powers(m, length - 3, 1, 54), 0) << length;
        EXPECT_LT(compare_powers(m - 1, length - 3, 1, 54), 0) << length;
    }
}

// Sign of (high * 2^64 + low) * 10^k - 2^q, exactly.
int compare_wide_power(std::uint64_t high, std::uint64_t low, int k, int q) {
    exact_big left(high);
    left.shift_left(64);
    left.add(exact_big(low));
    return compare_scaled(left, k, exact_big(1), q);
}

// The binary64 table of the inline method, against exact powers: for each stored exponent b
// (v = f * 2^e, e = b - 1075) and k = floor(log10(2^e)), G = ceil(2^(e+120) * 10^-k).
TEST(ShortestDigits, Binary64InlineTable) {
    using namespace recio::detail;
    for (int b = 1; b <= 2046; ++b) {
        const int e = b - 1075;
        const int k = floor_log10_pow2(e);
        const binary64_power g = binary64_powers[std::size_t(b)];
        EXPECT_GE(compare_wide_power(g.high, g.low, k, e + 120), 0) << b;
        const std::uint64_t borrow = g.low == 0 ? 1 : 0;
        EXPECT_LT(compare_wide_power(g.high - borrow, g.low - 1, k, e + 120), 0) << b;
    }
    // Subnormal values, zero, infinities and NaN leave the inline method at once.
    for (const std::size_t b : {std::size_t{0}, std::size_t{2047}}) {
        EXPECT_EQ(binary64_powers[b].high, 0u);
        EXPECT_EQ(binary64_powers[b].low, 0u);
    }
}

// 2^(k - 1) <= 10^j < 2^k with k - 1 = floor_log2_pow10(j), for every j the tables cover and more.
TEST(ShortestDigits, BinaryExponentsOfDecimalPowers) {
    using recio::detail::floor_log2_pow10;
    for (int j = -400; j <= 400; ++j) {
        const int q = floor_log2_pow10(j);
        EXPECT_TRUE(compare_powers(1, j, 1, q) >= 0 && compare_powers(1, j, 1, q + 1) < 0) << j;
    }
}

template <class T>
struct format_traits;
template <>
struct format_traits<float> {
    using bits = std::uint32_t;
    static constexpr int fraction_bits = 23;
    static constexpr int bias = 127;
    static constexpr int max_biased = 254;
};
template <>
struct format_traits<double> {
    using bits = std::uint64_t;
    static constexpr int fraction_bits = 52;
    static constexpr int bias = 1023;
    static constexpr int max_biased = 2046;
};

// f * 2^e for a significand of fraction_bits + 1 bits (or fewer, subnormal with e at its least).
template <class T>
T from_parts(std::uint64_t f, int e) {
    using tr = format_traits<T>;
    const int biased = f >> tr::fraction_bits == 0 ? 0 : e + tr::bias + tr::fraction_bits;
    const std::uint64_t fraction = f & ((std::uint64_t{1} << tr::fraction_bits) - 1);
    return std::bit_cast<T>(
        typename tr::bits((std::uint64_t(biased) << tr::fraction_bits) | fraction));
}

// Random fractions in every binade, subnormals included: every power of ten in the tables.
template <class T>
void check_every_binade() {
    using tr = format_traits<T>;
    std::mt19937_64 rng(77);
    agreement_check agreement;
    for (int b = 0; b <= tr::max_biased; ++b) {
        for (int i = 0; i < per_binade; ++i) {
            const std::uint64_t fraction =
                i == 0 ? 0 : rng() & ((std::uint64_t{1} << tr::fraction_bits) - 1);
            const T v = std::bit_cast<T>(
                typename tr::bits((std::uint64_t(b) << tr::fraction_bits) | fraction));
            if (v != 0) agreement.check(v);
        }
    }
    agreement.expect_none();
}

TEST(ShortestDigits, Binary32EveryBinade) {
    check_every_binade<float>();
}
TEST(ShortestDigits, Binary64EveryBinade) {
    check_every_binade<double>();
}

// The exact methods over every binade with random significands: each power of ten they divide or
// multiply by.
template <class T>
void check_exact_method_in_every_binade() {
    using tr = format_traits<T>;
    std::mt19937_64 rng(29);
    mismatch_report report;
    for (int b = 0; b <= tr::max_biased; ++b) {
        for (int i = 0; i < 4; ++i) {
            const auto fraction = rng() & ((std::uint64_t{1} << tr::fraction_bits) - 1);
            const auto bits = typename tr::bits(std::uint64_t(b) << tr::fraction_bits | fraction);
            if (bits == 0) continue;
            const T v = std::bit_cast<T>(bits);
            const std::string exact = text(recio::detail::exact_decimal(bits));
            const std::string reference = text(shortest_digits_reference(v));
            report.count(exact == reference, [&] {
                return describe(v) + ": exact method " + exact + ", reference " + reference;
            });
        }
    }
    report.expect_none();
}

TEST(ShortestDigits, ExactMethodsInEveryBinade) {
    check_exact_method_in_every_binade<float>();
    check_exact_method_in_every_binade<double>();
}

// Values whose rounding interval has an end at an exact multiple of 10^k, k the scale of the
// interval's width: 4f + 2 or 4f - 2 (times 2^(e-2)) divisible by 5^k, which needs k >= 1 and 5^k
// below 4 * 2^(fraction_bits + 1). f runs over (or samples) the residue class, even and odd.
template <class T>
void check_exact_ends() {
    using tr = format_traits<T>;
    std::mt19937_64 rng(5);
    agreement_check agreement;
    const std::uint64_t lowest = std::uint64_t{1} << tr::fraction_bits;
    for (int e = 1; e < 200; ++e) {
        const int k = recio::detail::floor_log10_pow2(e);
        if (k < 1) continue;
        std::uint64_t m = 1;
        for (int i = 0; i < k; ++i) m *= 5;
        if (m >= 8 * lowest) break;                                  // 4f + 2 < 8 * lowest
        const std::uint64_t inverse_of_4 = (3 * m + 1) / 4;          // 4 * it = 3m + 1
        const std::uint64_t residue_minus = (2 * inverse_of_4) % m;  // 4f - 2 = 0 mod m
        const std::uint64_t residue_plus = (m - residue_minus) % m;  // 4f + 2 = 0 mod m
        for (const std::uint64_t residue : {residue_minus, residue_plus}) {
            const std::uint64_t first = lowest + (residue + m - lowest % m) % m;
            if (first >= 2 * lowest) continue;
            const std::uint64_t steps = (2 * lowest - first + m - 1) / m;
            for (int i = 0; i < per_class && std::uint64_t(i) < steps; ++i) {
                const std::uint64_t t = steps <= std::uint64_t(per_class) ? i : rng() % steps;
                const std::uint64_t f = first + t * m;
                const T v = from_parts<T>(f, e);
                agreement.check(v);
            }
        }
    }
    agreement.expect_none();
}

TEST(ShortestDigits, Binary32ExactIntervalEnds) {
    check_exact_ends<float>();
}
TEST(ShortestDigits, Binary64ExactIntervalEnds) {
    check_exact_ends<double>();
}

// Values exactly halfway between two multiples of 10^k, k the scale of the interval's width:
// f * 2^e * 10^-k = n + 1/2 needs k < 0 and f = odd * 2^z with z = k - e - 1.
template <class T>
void check_half_centers() {
    using tr = format_traits<T>;
    std::mt19937_64 rng(6);
    agreement_check agreement;
    long classes = 0;
    for (int e = -200; e < 0; ++e) {
        const int k = recio::detail::floor_log10_pow2(e);
        const int z = k - e - 1;
        if (z < 0 || z > tr::fraction_bits) continue;
        ++classes;
        const int odd_bits = tr::fraction_bits + 1 - z;
        for (int i = 0; i < per_class; ++i) {
            const std::uint64_t odd = (std::uint64_t{1} << (odd_bits - 1)) |
                                      (rng() & ((std::uint64_t{1} << (odd_bits - 1)) - 1)) | 1;
            agreement.check(from_parts<T>(odd << z, e));
        }
    }
    EXPECT_GT(classes, tr::fraction_bits / 2);
    agreement.expect_none();
}

TEST(ShortestDigits, Binary32HalfwayCenters) {
    check_half_centers<float>();
}
TEST(ShortestDigits, Binary64HalfwayCenters) {
    check_half_centers<double>();
}

// A decimal of at most 6 (binary32) or 15 (binary64) significant digits reads to a value that no
// other such decimal reads to, so it is that value's shortest form: its digits without trailing
// zeros. Many have several trailing zeros, which the shorter candidate then drops.
template <class T>
void check_short_decimals(int digits, int lowest_exponent, int highest_exponent) {
    std::mt19937_64 rng(8);
    std::uint64_t limit = 1;
    for (int i = 0; i < digits; ++i) limit *= 10;
    long checked = 0, mismatches = 0;
    std::string report;
    for (int i = 0; i < 100 * per_class; ++i) {
        // Shorter significands and trailing zeros as often as long ones.
        std::uint64_t d = 1 + rng() % (limit - 1);
        const int cut = int(rng() % digits);
        for (int c = 0; c < cut && d >= 10; ++c) d = d / 10 * (i % 2 == 0 ? 1 : 10);
        const int exponent =
            lowest_exponent + int(rng() % std::uint64_t(highest_exponent - lowest_exponent + 1));
        const std::string decimal = std::to_string(d) + "e" + std::to_string(exponent);
        const T v = std::is_same_v<T, float> ? T(std::strtof(decimal.c_str(), nullptr))
                                             : T(std::strtod(decimal.c_str(), nullptr));
        std::string expected = std::to_string(d);
        const int power = exponent + int(expected.size()) - 1;
        while (expected.back() == '0') expected.pop_back();
        expected += "e" + std::to_string(power);
        const std::string fast = text(shortest_digits(v));
        ++checked;
        if (fast != expected && mismatches++ < mismatches_shown)
            report += decimal + ": fast " + fast + ", expected " + expected + "\n";
    }
    EXPECT_EQ(mismatches, 0) << "of " << checked << " values:\n" << report;
}

TEST(ShortestDigits, Binary32ShortDecimals) {
    check_short_decimals<float>(6, -37, 32);
}
TEST(ShortestDigits, Binary64ShortDecimals) {
    check_short_decimals<double>(15, -300, 290);
}

// Decimal significands of every length up to nine, and so every count of leading digits the
// binary32 digit output shifts away, at exponents across the range.
TEST(ShortestDigits, Binary32EveryDigitLength) {
    std::mt19937_64 rng(9);
    agreement_check check;
    std::uint64_t low = 1;
    for (int length = 1; length <= 9; ++length, low *= 10) {
        for (int i = 0; i < per_class; ++i) {
            const std::uint64_t d = low + rng() % (9 * low);
            const int exponent = -45 + int(rng() % 84);
            const std::string decimal = std::to_string(d) + "e" + std::to_string(exponent);
            const float v = std::strtof(decimal.c_str(), nullptr);
            if (v == 0 || !std::isfinite(v)) continue;
            check.check(v);
        }
    }
    check.expect_none();
}

}  // namespace
