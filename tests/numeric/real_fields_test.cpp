/*
 * Tests that put_exponent_field and put_fixed_field append exactly the text that a slower exact
 * reference gives for doubles and singles. Tables of written-out fields are held against both the
 * fast code and the reference, so the reference itself is anchored. Big-integer tests then prove
 * the logarithm estimate and the table of powers of ten. The agreement tests pass values through
 * check_layouts or check_exact_ties into an agreement_check, which only collects mismatches; a
 * test fails when expect_none is called at its end. The random tests share one seeded generator,
 * so their values depend on which tests ran before them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <recio/real_fields.hpp>
#include <string>
#include <vector>

#include "field_reference.hpp"
#include "numeric/big_integer.hpp"
#include "numeric/field_digits.hpp"
#include "numeric/field_pow10.hpp"

namespace {

using recio::put_exponent_field;
using recio::put_fixed_field;
namespace reference = recio::reference;

// Sanitizers slow the reference down by an order of magnitude.
#if defined(__SANITIZE_ADDRESS__)
constexpr int scale_down = 20;
#else
// Divisor of the sample counts in the tests that draw random values: 300'000 bit patterns become
// 15'000 when it is 20. The tests that walk fixed lists of exponents or use huge widths do not
// apply it.
constexpr int scale_down = 1;
#endif

// Limits the lines of the report, not the count: later mismatches still add to the total that
// expect_none prints.
constexpr int mismatches_shown = 10;
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The string already holds "[" when the field is put, so a renderer that overwrote its target
// instead of appending would fail the comparison. The brackets also make leading blanks and the
// exact width visible.
template <class T>
std::string exponent_text(T x, int w, int d, int k) {
    std::string out = "[";
    put_exponent_field(out, x, w, d, k);
    return out + "]";
}

template <class T>
std::string fixed_text(T x, int w, int d) {
    std::string out = "[";
    put_fixed_field(out, x, w, d);
    return out + "]";
}

std::string bracketed(const std::string& s) {
    return "[" + s + "]";
}

// Seventeen significant digits identify a double, and the bits tell apart what the decimal text
// may not, such as NaN payloads. The longest result is about 75 characters, so the buffer holds
// it.
std::string describe(double v) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%.17g = %a (bits %016llx)", v, v,
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(v)));
    return buffer;
}

// One layout: an exponent field (k set) or a fixed-point field.
struct layout {
    // Total width in characters, counting blanks, sign and exponent.
    int w;
    // Digits after the point when k is 0 or less. An exponent field with k of 1 or more puts k
    // digits before the point and d - k + 1 after it: 1.0 with d = 4 and k = 2 is 10.000E-01.
    int d;
    // Scale factor, read only for exponent fields; a fixed-point layout sets it to 0.
    int k;
    bool exponent;
};

std::string describe(const layout& f) {
    char buffer[64];
    if (f.exponent) {
        std::snprintf(buffer, sizeof buffer, "E%d.%d k=%d", f.w, f.d, f.k);
    } else {
        std::snprintf(buffer, sizeof buffer, "F%d.%d", f.w, f.d);
    }
    return buffer;
}

// The system's fields.
constexpr layout e12_4{12, 4, 1, true};
constexpr layout f8_4{8, 4, 0, false};
constexpr layout f8_3{8, 3, 0, false};

// Renders values in layouts with the fast code and the reference; reports the first few
// disagreements.
class agreement_check {
  public:
    // x is rendered as a float when `single` (x must then hold a float's value).
    void check(double x, const reference::exact_decimal& exact, const layout& f, bool single) {
        // The reference works from the expansion of x while the fast code gets the narrowed float.
        // If x did not hold a float's value exactly, the two would be rendering different numbers
        // and the mismatch would mean nothing.
        std::string fast;
        if (single) {
            const float xf = static_cast<float>(x);
            if (f.exponent) {
                put_exponent_field(fast, xf, f.w, f.d, f.k);
            } else {
                put_fixed_field(fast, xf, f.w, f.d);
            }
        } else if (f.exponent) {
            put_exponent_field(fast, x, f.w, f.d, f.k);
        } else {
            put_fixed_field(fast, x, f.w, f.d);
        }
        // The caller supplies the expansion, so one expansion of a value can serve all the layouts
        // it is tried in, as check_layouts does. It must be the expansion of this same x.
        const std::string ref = f.exponent ? reference::exponent_field(exact, f.w, f.d, f.k)
                                           : reference::fixed_field(exact, f.w, f.d);
        ++checked_;
        if (fast == ref) return;
        // The increment stands in the condition so that a mismatch is counted whether or not it is
        // still described.
        if (mismatches_++ < mismatches_shown) {
            report_ += (single ? "single " : "double ") + describe(x) + " " + describe(f) +
                       ": fast " + bracketed(fast) + ", reference " + bracketed(ref) + "\n";
        }
    }
    // For a value tried in a single layout; it expands x anew at each call.
    void check(double x, const layout& f, bool single) {
        check(x, reference::expand(x), f, single);
    }
    // Must be called once the values have been checked, since check itself raises no test failure.
    // The first expectation stops a test whose loop never ran from passing.
    void expect_none() const {
        EXPECT_GT(checked_, 0);
        EXPECT_EQ(mismatches_, 0) << "of " << checked_ << " renderings:\n" << report_;
        std::printf("%ld renderings compared with the reference\n", checked_);
    }

  private:
    long checked_ = 0;
    long mismatches_ = 0;
    std::string report_;
};

// ---- The documented examples ------------------------------------------------------------------

struct exponent_example {
    // Held as a double even for a single. Widening a float is exact, so the cast back in the test
    // restores the same float.
    double x;
    bool single;
    int w, d, k;
    // The expected field with its brackets.
    const char* field;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as raw bytes.
void PrintTo(const exponent_example& c, std::ostream* os) {
    *os << (c.single ? "single " : "double ") << describe(c.x) << " E" << c.w << "." << c.d
        << " k=" << c.k;
}

class exponent_examples : public testing::TestWithParam<exponent_example> {};

TEST_P(exponent_examples, render_exactly) {
    const exponent_example& c = GetParam();
    SCOPED_TRACE(describe(c.x));
    const std::string fast = c.single ? exponent_text(static_cast<float>(c.x), c.w, c.d, c.k)
                                      : exponent_text(c.x, c.w, c.d, c.k);
    EXPECT_EQ(fast, c.field);
    // Checking the reference against the same literal keeps an error shared by both
    // implementations from passing here, which matters because the agreement tests have nothing
    // but the reference to go by.
    EXPECT_EQ(bracketed(reference::exponent_field(c.x, c.w, c.d, c.k)), c.field);
}

// Ties go to the even digit: 12344.5 is 1.23445E+04 and becomes 1.2344, while 12345.5 becomes
// 1.2346. Rounding 9.99995 carries into a new leading digit, so the exponent rises by one. A
// three-digit exponent takes the place of the E, as in 1.0000+100, so the width of the text stays
// the same.
INSTANTIATE_TEST_SUITE_P(
    system_field, exponent_examples,
    testing::Values(exponent_example{1.0, false, 12, 4, 1, "[  1.0000E+00]"},
                    exponent_example{0.5, false, 12, 4, 1, "[  5.0000E-01]"},
                    exponent_example{0.0, false, 12, 4, 1, "[  0.0000E+00]"},
                    exponent_example{-0.0, false, 12, 4, 1, "[ -0.0000E+00]"},
                    exponent_example{1.23456e-5, false, 12, 4, 1, "[  1.2346E-05]"},
                    exponent_example{-1.23456e-5, false, 12, 4, 1, "[ -1.2346E-05]"},
                    exponent_example{12344.5, false, 12, 4, 1, "[  1.2344E+04]"},
                    exponent_example{12345.5, false, 12, 4, 1, "[  1.2346E+04]"},
                    exponent_example{9.99995, false, 12, 4, 1, "[  1.0000E+01]"},
                    exponent_example{1e100, false, 12, 4, 1, "[  1.0000+100]"},
                    exponent_example{-1e-100, false, 12, 4, 1, "[ -1.0000-100]"},
                    exponent_example{std::numeric_limits<double>::denorm_min(), false, 12, 4, 1,
                                     "[  4.9407-324]"},
                    exponent_example{std::numeric_limits<double>::max(), false, 12, 4, 1,
                                     "[  1.7977+308]"},
                    exponent_example{0.0, true, 12, 4, 1, "[  0.0000E+00]"},
                    exponent_example{double(0.04f), true, 12, 4, 1, "[  4.0000E-02]"},
                    exponent_example{nan, false, 12, 4, 1, "[         NaN]"},
                    exponent_example{inf, false, 12, 4, 1, "[        +Inf]"},
                    exponent_example{-inf, false, 12, 4, 1, "[        -Inf]"}));

// Scale factors, narrow fields and the ends of the exponent forms.
INSTANTIATE_TEST_SUITE_P(
    layouts, exponent_examples,
    testing::Values(
        // The leading zero goes only when the text is one too long and the mantissa has it.
        exponent_example{-0.5, false, 10, 4, 0, "[-.5000E+00]"},
        exponent_example{-0.5, false, 11, 4, 0, "[-0.5000E+00]"},
        exponent_example{-0.5, false, 9, 4, 0, "[*********]"},
        exponent_example{0.0, false, 9, 4, 1, "[.0000E+00]"},
        exponent_example{1.0, false, 9, 4, 1, "[*********]"},
        exponent_example{1.0, false, 10, 4, 1, "[1.0000E+00]"},
        // Scale factors across the allowed range -d < k <= d + 1 and just outside it.
        exponent_example{1.0, false, 12, 4, 0, "[  0.1000E+01]"},
        exponent_example{1.0, false, 12, 4, 2, "[  10.000E-01]"},
        exponent_example{1.0, false, 12, 4, 5, "[  10000.E-04]"},
        exponent_example{1.0, false, 12, 4, 6, "[************]"},
        exponent_example{1.0, false, 12, 4, -3, "[  0.0001E+04]"},
        exponent_example{1.0, false, 12, 4, -4, "[************]"},
        exponent_example{0.96, false, 12, 4, -3, "[  0.0001E+04]"},
        exponent_example{0.94, false, 12, 4, -3, "[  0.0009E+03]"},
        exponent_example{-0.0, false, 12, 4, -2, "[ -0.0000E+00]"},
        exponent_example{123.456, false, 12, 4, 3, "[  123.46E+00]"},
        exponent_example{123.456, false, 12, 4, -1, "[  0.0123E+04]"},
        exponent_example{99999.5, false, 12, 4, 1, "[  1.0000E+05]"},
        exponent_example{9.5, false, 8, 0, 1, "[  1.E+01]"},
        exponent_example{8.5, false, 8, 0, 1, "[  8.E+00]"},
        exponent_example{0.0, false, 6, 0, 1, "[0.E+00]"},
        exponent_example{0.0, false, 5, 0, 1, "[.E+00]"},
        // Long runs of leading blanks, and zeros with more digits than a short field has.
        exponent_example{0.0, false, 30, 20, 1, "[    0.00000000000000000000E+00]"},
        exponent_example{-0.0, false, 40, 4, 3, "[                             -0.0000E+00]"},
        exponent_example{-1.5, false, 40, 4, 2, "[                             -15.000E-01]"},
        exponent_example{1.25e-7, true, 24, 8, 1, "[          1.25000000E-07]"},
        // Where the exponent changes form.
        exponent_example{9.9999e99, false, 12, 4, 1, "[  9.9999E+99]"},
        exponent_example{9.99999e99, false, 12, 4, 1, "[  1.0000+100]"},
        exponent_example{1e-99, false, 12, 4, 1, "[  1.0000E-99]"},
        exponent_example{1e-99, false, 12, 4, 0, "[  0.1000E-98]"},
        exponent_example{9.99999e-101, false, 12, 4, 1, "[  1.0000-100]"},
        exponent_example{1e-300, false, 12, 4, -2, "[  0.0010-297]"},
        exponent_example{1e300, false, 13, 4, 5, "[   10000.+296]"},
        exponent_example{1e-300, false, 17, 10, 1, "[ 1.0000000000-300]"},
        exponent_example{1e-300, false, 17, 10, 11, "[ 10000000000.-310]"},
        // A single's exact value, beyond its shortest digits.
        exponent_example{double(0.1f), true, 20, 12, 1, "[  1.000000014901E-01]"},
        exponent_example{double(3.4028235e38f), true, 20, 12, 1, "[  3.402823466385E+38]"},
        exponent_example{nan, false, 2, 4, 1, "[**]"},
        exponent_example{inf, false, 3, 4, 1, "[***]"},
        exponent_example{-inf, false, 4, 4, 1, "[-Inf]"}));

struct fixed_example {
    double x;
    bool single;
    int w, d;
    const char* field;
};

void PrintTo(const fixed_example& c, std::ostream* os) {
    *os << (c.single ? "single " : "double ") << describe(c.x) << " F" << c.w << "." << c.d;
}

// Instantiated twice below, once from the rows of the system's fields and once with layouts
// written out case by case.
class fixed_examples : public testing::TestWithParam<fixed_example> {};

TEST_P(fixed_examples, render_exactly) {
    const fixed_example& c = GetParam();
    SCOPED_TRACE(describe(c.x));
    const std::string fast =
        c.single ? fixed_text(static_cast<float>(c.x), c.w, c.d) : fixed_text(c.x, c.w, c.d);
    EXPECT_EQ(fast, c.field);
    EXPECT_EQ(bracketed(reference::fixed_field(c.x, c.w, c.d)), c.field);
}

// The system's fields, fed with singles: (value, 4 decimals, 3 decimals).
struct system_fixed_row {
    float x;
    const char* four;
    const char* three;
};

// 0.03125 and 0.09375 are exact ties at four decimals and go to the even digit, 0.0312 and 0.0938.
// 999.9999 fills eight characters at four decimals; at three it carries to 1000.000, which still
// fits. 1000 at four decimals would need nine characters, so the field is asterisks.
constexpr system_fixed_row system_fixed_rows[] = {
    {0.04f, "[  0.0400]", "[   0.040]"},
    {25.0f, "[ 25.0000]", "[  25.000]"},
    {0.0f, "[  0.0000]", "[   0.000]"},
    {-0.0f, "[ -0.0000]", "[  -0.000]"},
    {-0.00001f, "[ -0.0000]", "[  -0.000]"},
    {0.03125f, "[  0.0312]", "[   0.031]"},
    {0.09375f, "[  0.0938]", "[   0.094]"},
    {3.14159f, "[  3.1416]", "[   3.142]"},
    {999.9999f, "[999.9999]", "[1000.000]"},
    {1000.0f, "[********]", "[1000.000]"},
    {-99.99994f, "[-99.9999]", "[-100.000]"},
    {-100.0f, "[********]", "[-100.000]"},
    {12345.678f, "[********]", "[********]"},
    {std::numeric_limits<float>::quiet_NaN(), "[     NaN]", "[     NaN]"},
    {std::numeric_limits<float>::infinity(), "[    +Inf]", "[    +Inf]"},
    {-std::numeric_limits<float>::infinity(), "[    -Inf]", "[    -Inf]"},
};

// Turns each row into two cases, width 8 with four and with three decimals, both rendered as
// singles.
std::vector<fixed_example> system_fixed_examples() {
    std::vector<fixed_example> v;
    for (const auto& row : system_fixed_rows) {
        v.push_back({double(row.x), true, 8, 4, row.four});
        v.push_back({double(row.x), true, 8, 3, row.three});
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(system_fields, fixed_examples, testing::ValuesIn(system_fixed_examples()));

// Whether a leading "-0" may go depends on the rounded digits. In width 5 with 4 decimals,
// -0.00001 rounds to zero and shrinks to .0000, but -0.00006 rounds to -0.0001, which must keep
// its sign and needs six characters even without the zero. 2^-30 has exactly 30 decimals ending in
// 5, so 29 decimals make a tie: ...515625 goes to ...51562, and three times that value goes from
// ...546875 to ...54688.
INSTANTIATE_TEST_SUITE_P(
    layouts, fixed_examples,
    testing::Values(
        // The narrow-field rules: drop a leading "-0" of a zero, or a lone integer zero.
        fixed_example{0.5, true, 5, 4, "[.5000]"}, fixed_example{-0.00001, true, 5, 4, "[.0000]"},
        fixed_example{-0.5, true, 6, 4, "[-.5000]"}, fixed_example{-0.5, true, 5, 4, "[*****]"},
        fixed_example{-0.00001, true, 6, 4, "[-.0000]"},
        fixed_example{-0.00006, false, 5, 4, "[*****]"}, fixed_example{1.5, false, 5, 4, "[*****]"},
        fixed_example{-0.0, false, 1, 0, "[.]"}, fixed_example{0.4, false, 1, 0, "[.]"},
        // No decimals: exactly one half gives 1, other ties go to even.
        fixed_example{0.5, false, 3, 0, "[ 1.]"}, fixed_example{-0.5, false, 3, 0, "[-1.]"},
        fixed_example{1.5, false, 3, 0, "[ 2.]"}, fixed_example{2.5, false, 3, 0, "[ 2.]"},
        fixed_example{0.25, false, 3, 1, "[0.2]"},
        fixed_example{0.35, false, 3, 1, "[0.3]"},  // held as 0.34999999999999997...
        fixed_example{0.125, false, 5, 2, "[ 0.12]"}, fixed_example{0.375, false, 5, 2, "[ 0.38]"},
        fixed_example{9.5, false, 3, 0, "[10.]"}, fixed_example{99.5, false, 3, 0, "[***]"},
        // Infinity in a field of width 3 loses its plus sign, not its minus.
        fixed_example{inf, false, 3, 2, "[Inf]"}, fixed_example{inf, false, 2, 2, "[**]"},
        fixed_example{-inf, false, 3, 2, "[***]"}, fixed_example{nan, false, 3, 2, "[NaN]"},
        // Large values and many decimals.
        fixed_example{1e22, false, 27, 2, "[ 10000000000000000000000.00]"},
        fixed_example{1e23, false, 26, 2, "[99999999999999991611392.00]"},
        fixed_example{std::ldexp(1.0, -30), false, 34, 31, "[ 0.0000000009313225746154785156250]"},
        fixed_example{std::ldexp(1.0, -30), false, 32, 30, "[0.000000000931322574615478515625]"},
        fixed_example{std::ldexp(1.0, -30), false, 32, 29, "[ 0.00000000093132257461547851562]"},
        fixed_example{std::ldexp(3.0, -30), false, 32, 29, "[ 0.00000000279396772384643554688]"},
        fixed_example{std::ldexp(1.0, -1074), false, 8, 4, "[  0.0000]"},
        fixed_example{-std::ldexp(1.0, -1074), false, 8, 4, "[ -0.0000]"},
        fixed_example{std::numeric_limits<double>::max(), false, 8, 4, "[********]"}));

// ---- Internals the fast paths rest on -----------------------------------------------------------

using big = recio::detail::big_uint<42>;

// floor(e2 log10 2), the first guess of a decimal exponent, for every binary exponent of a double:
// 10^f <= 2^e2 < 10^(f+1).
TEST(floor_log10_pow2, holds_for_every_double_exponent) {
    // Wider than needed: a finite double is an integer below 2^53 times 2^e with e from -1074 to
    // 971.
    for (int e2 = -1100; e2 <= 1100; ++e2) {
        const int f = recio::detail::floor_log10_pow2(e2);
        // Compare 10^f with 2^e2 as 5^f 2^f against 2^e2, moving negative powers across.
        auto ten_vs_two = [](int ten, int two) {
            big a(1), b(1);
            // Both sides start at 1 and are only multiplied, so the comparison stays in whole
            // numbers. For e2 = -1 the estimate is -1: b becomes 10 and a becomes 2, so 10^-1 is
            // below 2^-1. For the next power, 10^0, a is 2 and b is 1, so it is above.
            if (ten >= 0) {
                a.mul_pow10(ten);
            } else {
                b.mul_pow10(-ten);
            }
            if (two >= 0) {
                b.shift_left(two);
            } else {
                a.shift_left(-two);
            }
            return recio::detail::compare(a, b);
        };
        EXPECT_LE(ten_vs_two(f, e2), 0) << e2;
        // A strict comparison: were 10^(f+1) equal to the power of two, the estimate would be one
        // too low.
        EXPECT_GT(ten_vs_two(f + 1, e2), 0) << e2;
    }
}

// Every entry is 10^s truncated to 128 bits: p 2^b <= 10^s < (p + 1) 2^b, p with its top bit set.
TEST(pow10_table, holds_truncated_powers) {
    for (int s = recio::detail::pow10_min; s <= recio::detail::pow10_max; ++s) {
        const auto& e = recio::detail::pow10_at(s);
        // With the top bit set all 128 bits carry precision, and p and its binary exponent are
        // fixed uniquely for each power.
        ASSERT_NE(e.high >> 63, 0u) << s;
        auto scaled = [&](std::uint64_t add) {  // (p + add) * 2^b * 10^-s on a common scale
            // Joins the two halves as high * 2^64 + low in a big integer, where adding 1 to a low
            // half of all ones carries correctly. For 10^1, p is 10 * 2^124 with binary exponent
            // -124: ten is shifted left by 124 and the two sides are equal, so that entry counts
            // as exact.
            big p(e.high);
            p.shift_left(64);
            big low(e.low);
            p.add(low);
            p.add_small(add);
            big ten(1);
            if (s >= 0) {
                ten.mul_pow10(s);
            } else {
                p.mul_pow10(-s);
            }
            if (e.binary_exponent >= 0) {
                p.shift_left(e.binary_exponent);
            } else {
                ten.shift_left(-e.binary_exponent);
            }
            return recio::detail::compare(p, ten);
        };
        const int low_side = scaled(0);
        EXPECT_LE(low_side, 0) << s;
        // The flag has to be set for exactly the powers that fit in 128 bits. Set for a truncated
        // entry it would claim an equality that does not hold; left clear on an exact one it would
        // deny one that does.
        EXPECT_EQ(low_side == 0, e.exact) << s;
        // Together with the first bound this pins p down: one more in the last place already
        // exceeds the power, so p is truncated and not smaller than it need be.
        EXPECT_GT(scaled(1), 0) << s;
    }
}

// ---- Agreement with the reference ---------------------------------------------------------------

std::mt19937_64& generator() {
    // One generator for the whole program, started from a fixed seed. Running a subset of the
    // tests, or adding a draw to an earlier one, changes the values later tests see, so a mismatch
    // should be reproduced from the reported bits. The mapping in uniform_int_distribution also
    // differs between standard libraries.
    static std::mt19937_64 g(20240917);
    return g;
}

// Both bounds are included, and lo must not exceed hi.
int uniform(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(generator());
}

std::uint64_t random_bits() {
    return generator()();
}

double from_bits(std::uint64_t b) {
    return std::bit_cast<double>(b);
}

// A random layout of moderate size; k sometimes just outside its range.
layout random_layout() {
    layout f{};
    f.exponent = uniform(0, 1) == 1;
    // Half the layouts have at most 6 decimals, the other half are spread up to 30.
    f.d = uniform(0, 1) == 1 ? uniform(0, 6) : uniform(0, 30);
    if (f.exponent) {
        // The allowed range is -d < k <= d + 1, so for d = 4 the draws run from -5 to 6, and -5,
        // -4 and 6 must give asterisks.
        f.k = uniform(-f.d - 1, f.d + 2);
        // An unsigned field with k of 1 or more takes d + 6 characters: d + 1 digits, the point
        // and four for the exponent. The widths from d + 4 to d + 10 thus fall on both sides of
        // what fits, where the leading zero is dropped or the field turns to asterisks.
        f.w = f.d + 6 + uniform(-2, 4);
    } else {
        f.k = 0;
        // From one short of "0." and d decimals, where the lone zero has to go, to room for a long
        // integer part.
        f.w = f.d + 2 + uniform(-1, 20);
    }
    if (f.w < 1) f.w = 1;
    return f;
}

// The system's fields, then a few random layouts.
void check_layouts(agreement_check& check, double x, bool single, int random_layouts) {
    const reference::exact_decimal exact = reference::expand(x);
    check.check(x, exact, e12_4, single);
    check.check(x, exact, f8_4, single);
    check.check(x, exact, f8_3, single);
    for (int i = 0; i < random_layouts; ++i) check.check(x, exact, random_layout(), single);
}

// Both signs.
void check_signed(agreement_check& check, double x, bool single, int random_layouts) {
    check_layouts(check, x, single, random_layouts);
    check_layouts(check, -x, single, random_layouts);
}

TEST(agreement, random_double_bit_patterns) {
    agreement_check check;
    const int count = 300'000 / scale_down;
    // Raw bits make all 2048 exponent fields equally likely, so about 146 of the 300'000 values
    // are NaNs and nearly all others are far too large or too small for a short fixed-point field.
    for (int i = 0; i < count; ++i) check_layouts(check, from_bits(random_bits()), false, 4);
    check.expect_none();
}

// Magnitudes from 1e-30 to 1e30, where the system's values lie.
TEST(agreement, random_ordinary_doubles) {
    agreement_check check;
    const int count = 600'000 / scale_down;
    for (int i = 0; i < count; ++i) {
        // 1023 is the exponent bias, so values lie between 2^-100 and 2^101. The mask below keeps
        // the random sign and the 52 fraction bits and clears the exponent for the new one.
        const std::uint64_t biased = std::uint64_t(1023 + uniform(-100, 100));
        const std::uint64_t bits = (random_bits() & 0x800fffffffffffffULL) | (biased << 52);
        check_layouts(check, from_bits(bits), false, 3);
    }
    check.expect_none();
}

TEST(agreement, random_single_bit_patterns) {
    agreement_check check;
    const int count = 600'000 / scale_down;
    for (int i = 0; i < count; ++i) {
        const auto f = std::bit_cast<float>(std::uint32_t(random_bits()));
        check_layouts(check, double(f), true, 3);
    }
    check.expect_none();
}

TEST(agreement, random_ordinary_singles) {
    agreement_check check;
    const int count = 600'000 / scale_down;
    for (int i = 0; i < count; ++i) {
        // Magnitudes from 2^-20 to just below 2^15 = 32768, so the width 8 fields meet values that
        // round to zero, values that fit and values that overflow.
        const std::uint32_t biased = std::uint32_t(127 + uniform(-20, 14));
        const std::uint32_t bits = (std::uint32_t(random_bits()) & 0x807fffffu) | (biased << 23);
        check_layouts(check, double(std::bit_cast<float>(bits)), true, 2);
    }
    check.expect_none();
}

// The nearest double to a decimal string, and its neighbours.
void check_around(agreement_check& check, const std::string& decimal, int random_layouts) {
    double x = std::strtod(decimal.c_str(), nullptr);
    // Two steps towards zero, then five values upwards, cover the nearest double and two
    // neighbours on each side. At the ends the steps stick: a string that underflows starts at 0
    // and stays there, and one that overflows starts at infinity, steps back to finite values and
    // climbs to infinity again.
    for (int step = 0; step < 2; ++step) x = std::nextafter(x, 0.0);
    for (int step = 0; step < 5; ++step, x = std::nextafter(x, inf)) {
        check_signed(check, x, false, random_layouts);
        const float f = static_cast<float>(x);
        // Doubles beyond the range of a float convert to infinity and are skipped. Neighbouring
        // doubles often narrow to the same float, but each call draws new random layouts.
        if (std::isfinite(f)) check_layouts(check, double(f), true, random_layouts);
    }
}

// Values next to a rounding boundary: n + 1/2 units at a random decimal position.
TEST(agreement, near_decimal_ties) {
    agreement_check check;
    const int count = 60'000 / scale_down;
    for (int i = 0; i < count; ++i) {
        const int digits = uniform(1, 19);
        std::string s = std::to_string(random_bits() % recio::detail::powers_of_ten[digits]);
        // Appending a 5 puts the value half a unit past the drawn integer: 417 with exponent -2
        // gives 4175e-2 = 41.75, halfway between 41.7 and 41.8. The nearest double usually lies
        // just to one side, which the neighbours then cover.
        s += "5e" + std::to_string(uniform(-40, 40));
        check_around(check, s, 2);
    }
    check.expect_none();
}

// Values next to a carry into a new leading digit: 9.99995, 999.99995, 0.0999995 ...
TEST(agreement, near_carries) {
    agreement_check check;
    for (int nines = 1; nines <= 19; ++nines) {
        // Five nines with exponent -5 give 999995e-5 = 9.99995, which carries to 10.0000 at four
        // decimals. The outer exponents pass the range of a double on purpose of reaching zero and
        // infinity, and longer runs of nines take every seventh exponent.
        for (int exponent = -330; exponent <= 310; exponent += (nines <= 6 ? 1 : 7)) {
            const std::string s =
                std::string(std::size_t(nines), '9') + "5e" + std::to_string(exponent);
            check_around(check, s, 2);
        }
    }
    check.expect_none();
}

// Powers of ten and their neighbours, across the whole range.
TEST(agreement, powers_of_ten) {
    agreement_check check;
    for (int exponent = -324; exponent <= 308; ++exponent) {
        check_around(check, "1e" + std::to_string(exponent), 12);
    }
    check.expect_none();
}

// The decimal places and significant digits of an exact expansion without trailing zeros.
struct expansion_size {
    int decimals;
    int significant;
};

// Joins the digits and measures between the first and last that are not 0. For 12.5 the digits are
// 125, giving 1 decimal and 3 significant; for 1200 the last such digit lies before the point, so
// decimals is raised from -2 to 0. Zero has no such digit and gives 0 for both.
expansion_size size_of(const reference::exact_decimal& e) {
    const std::string all = e.integer + e.fraction;
    const auto first = all.find_first_not_of('0');
    const auto last = all.find_last_not_of('0');
    if (first == std::string::npos) return {0, 0};
    const int decimals = int(last) + 1 - int(e.integer.size());
    return {decimals > 0 ? decimals : 0, int(last - first) + 1};
}

// Exact ties: a value ending in the digit 5 rounded one place before its end (every non-integer
// binary value ends so), and one place either side of that.
void check_exact_ties(agreement_check& check, double x, bool single) {
    const reference::exact_decimal exact = reference::expand(x);
    const expansion_size n = size_of(exact);
    // With -1 the value is an exact tie, with 0 the field ends at its last digit, and with 1 a
    // zero follows. 0.03125 has 5 decimals, so 4 decimals give the tie that becomes 0.0312.
    for (int more = -1; more <= 1; ++more) {
        const int d = n.decimals + more;
        // An integer has no decimals, so one place fewer would be a negative count.
        if (d >= 0) {
            check.check(x, exact, layout{d + 24, d, 0, false}, single);
            // Just enough for a sign, one integer digit and the point, beside the roomy width
            // above.
            check.check(x, exact, layout{d + 3, d, 0, false}, single);
        }
        const int significant = n.significant + more;
        if (significant >= 1) {
            // An exponent field keeps d + 1 digits for k = 1, d for k = 0 and d - 1 for k = -1, so
            // d grows by one as k falls to make these three round at the same digit. 12344.5 has 6
            // significant digits; keeping 5 makes d = 4 and gives 1.2344E+04.
            check.check(x, exact, layout{significant + 6, significant - 1, 1, true}, single);
            check.check(x, exact, layout{significant + 7, significant, 0, true}, single);
            check.check(x, exact, layout{significant + 8, significant + 1, -1, true}, single);
            check.check(x, exact, layout{significant + 7, significant + 1, 2, true}, single);
        }
    }
}

TEST(agreement, exact_ties) {
    agreement_check check;
    const int count = 80'000 / scale_down;
    for (int i = 0; i < count; ++i) {
        // odd * 2^-j, and (10 n + 5) 10^t (an integer ending in 5 and zeros).
        const int bits = uniform(1, 53);
        // At most 53 bits, so the conversion to double is exact and the tie survives.
        const std::uint64_t odd = (random_bits() >> (64 - bits)) | 1;
        const double binary = std::ldexp(double(odd), -uniform(-10, 70));
        check_exact_ties(check, binary, false);
        check_exact_ties(check, -binary, false);
        // Below 10^15 and so under 2^53, which a double holds exactly.
        const std::uint64_t five = (random_bits() % 100'000'000'000'000ULL) * 10 + 5;
        const double decimal = double(five) * double(recio::detail::powers_of_ten[uniform(0, 3)]);
        check_exact_ties(check, decimal, false);
        // Shifting out 29 of at most 53 bits leaves 24, the precision of a float, so the narrowing
        // loses nothing.
        const float single =
            static_cast<float>(std::ldexp(double(odd >> 29 | 1), -uniform(-5, 40)));
        check_exact_ties(check, double(single), true);
    }
    for (double tie : {12344.5, 12345.5, 0.03125, 0.09375, 0.5, 1.5, 2.5, 0.125, 99999.5}) {
        check_exact_ties(check, tie, false);
        // These values are exact as floats too, which check requires of singles.
        check_exact_ties(check, tie, true);
    }
    check.expect_none();
}

// Subnormals, the ends of the normal range and the largest finite values.
TEST(agreement, range_ends) {
    agreement_check check;
    for (int i = 0; i < 20'000 / scale_down; ++i) {
        // Clearing the sign and exponent bits leaves a subnormal or zero; check_signed adds the
        // negative.
        check_signed(check, from_bits(random_bits() & 0x000fffffffffffffULL), false, 4);
        check_signed(check, double(std::bit_cast<float>(std::uint32_t(random_bits()) & 0x7fffffu)),
                     true, 4);
    }
    for (std::uint64_t b = 1; b < 64; ++b) {
        check_signed(check, from_bits(b), false, 8);
        check_signed(check, from_bits(0x0010000000000000ULL - b), false, 8);
        check_signed(check, from_bits(0x0010000000000000ULL + b), false, 8);
        // The pattern subtracted from is infinity, so b = 1 is the largest finite double. The
        // float line below does the same.
        check_signed(check, from_bits(0x7ff0000000000000ULL - b), false, 8);
        check_signed(check, double(std::bit_cast<float>(std::uint32_t(b))), true, 8);
        check_signed(check, double(std::bit_cast<float>(0x7f800000u - std::uint32_t(b))), true, 8);
    }
    for (double special : {inf, -inf, nan, 0.0, -0.0}) {
        for (int i = 0; i < 200; ++i) check_layouts(check, special, false, 1);
    }
    check.expect_none();
}

// Many decimals: past the last digit of the exact expansion every digit is zero.
TEST(agreement, long_fields) {
    agreement_check check;
    const int count = 3'000 / scale_down;
    for (int i = 0; i < count; ++i) {
        const double x = from_bits(random_bits());
        const reference::exact_decimal exact = reference::expand(x);
        // No double has more than 1074 decimals, so the longer draws run past the end of any
        // expansion.
        const int d = uniform(0, 1) == 1 ? uniform(700, 1200) : uniform(20, 400);
        check.check(x, exact, layout{d + 7, d, 1, true}, false);
        // This layout and the next draw k from the two halves of the allowed range, 0 and below,
        // then 1 and above.
        check.check(x, exact, layout{d + 6, d, uniform(-d + 1, 0), true}, false);
        check.check(x, exact, layout{d + 7, d, uniform(1, d + 1), true}, false);
        // Room for the 309 integer digits of the largest double with sign and point, so no finite
        // value overflows here; the layout after it overflows for most large values.
        check.check(x, exact, layout{d + 320, d, 0, false}, false);
        check.check(x, exact, layout{d + 2, d, 0, false}, false);
    }
    check.expect_none();
}

// Widths and decimals in the millions append exactly w characters and no more digits than exist.
TEST(agreement, huge_fields) {
    agreement_check check;
    constexpr int d = 3'000'000;
    for (double x : {1.0 / 3, -std::numeric_limits<double>::max(), 1e-310, 0.0, 12345.5}) {
        check.check(x, layout{d + 6, d, 1, true}, false);
        // Each step down in k raises the printed exponent by one, so a non-zero value would need
        // an exponent near 3'000'000 and gives asterisks. Zero keeps exponent 00 and fits once its
        // leading zero is dropped.
        check.check(x, layout{d + 5, d, -d + 3, true}, false);
        check.check(x, layout{d + 400, d, 0, false}, false);
    }
    check.expect_none();
    constexpr int w = 100'000'000;
    std::string out = "[";
    // The text is d + 6 = w - 4 characters, which leaves four blanks in front.
    put_exponent_field(out, 1.0, w, w - 10, 1);
    out += "]";
    EXPECT_EQ(out.size(), std::size_t(w) + 2);
    EXPECT_EQ(out.compare(0, 10, "[    1.000"), 0);
    EXPECT_EQ(out.compare(out.size() - 7, 7, "00E+00]"), 0);
    // Index 7 is just past "[", four blanks, "1" and the point; the next character that is not 0
    // must be the E, five from the end. This checks the whole run of zeros without building a
    // second string of that size.
    EXPECT_EQ(out.find_first_not_of('0', 7), out.size() - 5);
}

// An exponent value beyond 999 has no form: the field is asterisks.
TEST(exponent_field, exponent_beyond_three_digits) {
    const int d = 800;
    std::string out;
    // Scientific form has exponent -300 at k = 1, and k = 800 lowers it by 799. The width leaves
    // room to spare, so the asterisks come from the exponent alone.
    put_exponent_field(out, 1e-300, d + 10, d, d);  // exponent -1099
    EXPECT_EQ(out, std::string(d + 10, '*'));
    out.clear();
    put_exponent_field(out, 1e300, d + 10, d, -700);  // exponent 1001
    EXPECT_EQ(out, std::string(d + 10, '*'));
    out.clear();
    put_exponent_field(out, 1e300, d + 10, d, -698);  // exponent 999
    EXPECT_EQ(out.substr(0, 6), "    0.");
    EXPECT_EQ(out.substr(out.size() - 4), "+999");
}

// A negative number of decimals has no form either: w asterisks in both fields (and a width of
// zero or less, nothing).
TEST(fields, negative_decimals_give_asterisks) {
    for (const double x : {0.0, 1.5, -2e30}) {
        std::string out;
        put_exponent_field(out, x, 9, -1, 0);
        put_fixed_field(out, x, 6, -1);
        put_fixed_field(out, x, 0, 2);
        put_exponent_field(out, x, -3, 2, 1);
        // Nine asterisks and then six; the two calls with no positive width add nothing to the
        // same string.
        EXPECT_EQ(out, "***************") << x;
    }
}

// ---- Secondary check against the C library ------------------------------------------------------

// Where the text forms coincide (two-digit exponents, texts that fit), the system's fields agree
// with printf's exact round-to-nearest conversions.
TEST(c_library, agrees_on_the_system_fields) {
    const int count = 200'000 / scale_down;
    for (int i = 0; i < count; ++i) {
        // Magnitudes stay within about 1e-91 to 1e91, so exponents have two digits. With three,
        // printf keeps the E where the field drops it, and the texts would differ.
        const std::uint64_t biased = std::uint64_t(1023 + uniform(-300, 300));
        const double x = from_bits((random_bits() & 0x800fffffffffffffULL) | (biased << 52));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%12.4E", x);
        const std::string e = buffer;
        if (e.size() == 12) {
            std::string out;
            put_exponent_field(out, x, 12, 4, 1);
            ASSERT_EQ(out, e) << describe(x);
        }
        const float f = static_cast<float>(x);
        std::snprintf(buffer, sizeof buffer, "%8.4f", double(f));
        // printf widens its output where the field turns to asterisks, so only texts of exactly
        // eight characters are compared. Doubles too large for a float become infinity, which the
        // two write differently.
        if (std::isfinite(f) && std::string(buffer).size() == 8) {
            std::string out;
            put_fixed_field(out, f, 8, 4);
            ASSERT_EQ(out, buffer) << describe(double(f));
        }
    }
}

}  // namespace
