/*
 * Checks that decimal numbers become the correctly rounded binary64 and binary32 bit patterns,
 * both from digit text and from an integer mantissa with a power of ten. Expected results come
 * from fixed tables, exact big-integer midpoints between neighbouring floats, printf,
 * std::from_chars and a corpus on disk. Written numbers pass through a small parser into a digit
 * string with an exponent, which is lent to the converters as a view; mantissa cases are built
 * straight from integers. Results are compared mostly as bits, and many cases run again in other
 * rounding modes, with round-to-nearest set back before the results are judged.
 */
#include "recio/decimal_to_binary.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "numeric/big_integer.hpp"

namespace {

using recio::decimal_text;

// A decimal number as the list input hands it over: digits and a power of ten.
struct decimal {
    // The digits form one integer without a point, and the value is that integer times
    // 10^exponent: 12.75 is held as "1275" with exponent -2. Leading zeros are kept as written.
    std::string digits;
    std::int64_t exponent = 0;
    bool negative = false;
};

// The result points into d.digits, so d has to outlive the conversion. A temporary decimal inside
// the same full expression lives long enough; a view kept past it would dangle.
decimal_text text_of(const decimal& d) {
    return {d.digits.data(), d.digits.size(), d.exponent, d.negative};
}

// Comparing bits instead of values tells -0.0 from 0.0, which compare equal as floating-point
// numbers, so a lost sign on a zero result is noticed.
std::uint64_t bits_of(double v) {
    return std::bit_cast<std::uint64_t>(v);
}
std::uint32_t bits_of(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

constexpr std::int64_t exponent_limit = 1'000'000'000'000'000;  // list input saturates here

// [sign] digits [. digits] [(e|E) [sign] digits], at least one mantissa digit; nullopt otherwise.
std::optional<decimal> parse_plain(std::string_view s) {
    decimal d;
    std::size_t i = 0;
    // The sign is consumed whichever it is, but only '-' sets the flag.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
    bool any_digit = false;
    std::int64_t fraction_digits = 0;
    bool seen_point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            d.digits.push_back(c);
            any_digit = true;
            if (seen_point) ++fraction_digits;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            // A second point or any other character ends the mantissa here. Unless it starts an
            // exponent, the check for leftover characters further down rejects the text, so
            // "1.2.3" gives nullopt.
            break;
        }
    }
    // Words such as "inf" or "nan" and a lone sign or point stop here, since they have no mantissa
    // digit.
    if (!any_digit) return std::nullopt;
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negative_exponent = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative_exponent = s[i++] == '-';
        // An exponent letter needs at least one digit after it: "1e" and "1e+" are rejected.
        if (i == s.size()) return std::nullopt;
        for (; i < s.size(); ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            // Clamping at each digit keeps the product from overflowing: from the limit of 10^15
            // one more digit gives at most 10^16 + 9, which fits in 64 bits, before it is cut
            // back. Later digits are still checked for being digits.
            exponent = std::min(exponent * 10 + (s[i] - '0'), exponent_limit);
        }
        if (negative_exponent) exponent = -exponent;
    }
    if (i != s.size()) return std::nullopt;
    // Dropping the point scales the integer up by ten for each fraction digit, which is undone
    // here: "0000.000123" becomes digits "0000000123" with exponent -6.
    d.exponent = exponent - fraction_digits;
    return d;
}

// Uses EXPECT and not ASSERT because ASSERT needs a function that returns void. A text that does
// not parse fails the test, and the caller goes on with an empty digit string.
decimal must_parse(std::string_view s) {
    std::optional<decimal> d = parse_plain(s);
    EXPECT_TRUE(d.has_value()) << s;
    return d.value_or(decimal{});
}

double to64(std::string_view s) {
    return recio::to_binary64(text_of(must_parse(s)));
}
float to32(std::string_view s) {
    return recio::to_binary32(text_of(must_parse(s)));
}

constexpr double dbl_inf = std::numeric_limits<double>::infinity();
constexpr float flt_inf = std::numeric_limits<float>::infinity();

struct case64 {
    const char* text;
    double expected;
};

// The hexadecimal literals state the expected bits directly. Above 2^53 the doubles are 2 apart,
// so 9007199254740993 (2^53 + 1) is a tie and goes to the even 2^53, while 9007199254740995 (2^53
// + 3) goes up to 2^53 + 4. A nonzero digit far behind a tie must still decide it, as the longer
// rows show.
TEST(DecimalToBinary64, HardCases) {
    const case64 cases[] = {
        // Ties at 2^53 and one digit either side.
        {"9007199254740993", 0x1p53},
        {"9007199254740995", 0x1p53 + 4},
        {"9007199254740993.0000000000000000000001", 0x1p53 + 2},
        {"9007199254740992.9999999999999999999999", 0x1p53},
        {"9007199254740994.9999999999999999999999", 0x1p53 + 2},
        {"4503599627370496.5", 0x1p52},
        {"4503599627370497.5", 0x1p52 + 2},
        {"4503599627370496.50000000000000000001", 0x1p52 + 1},
        // 1 + 2^-53 is the tie above 1.
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000011102230246251565404236316680908203124", 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", 0x1.0000000000001p0},
        // Well-known hard inputs.
        {"0.1", 0x1.999999999999ap-4},
        {"1e23", 0x1.52d02c7e14af6p76},
        {"8.589973e9", 8589973000.0},
        {"2.2250738585072011e-308", 0x0.fffffffffffffp-1022},
        {"2.2250738585072012e-308", 0x1p-1022},
        {"2.2250738585072014e-308", 0x1p-1022},
        {"4.9406564584124654e-324", 0x1p-1074},
        {"2.4703282292062328e-324", 0x1p-1074},
        {"2.4703282292062327e-324", 0.0},
        // 2^-1075
        // is 2.47032822920623272088284396434110686182529901307162382212792841250337753635104...
        {"2.4703282292062327208828439643411068618252990130716238221279284125033775363e-324", 0.0},
        {"2.4703282292062327208828439643411068618252990130716238221279284125033775364e-324",
         0x1p-1074},
        {"1.7976931348623157e308", 0x1.fffffffffffffp1023},
        {"1.7976931348623158e308", 0x1.fffffffffffffp1023},
        {"1.7976931348623159e308", dbl_inf},
        {"-1.7976931348623159e308", -dbl_inf},
        {"1e308", 0x1.1ccf385ebc8ap1023},
        {"1e309", dbl_inf},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"-0", -0.0},
        {"0e999999", 0.0},
        {"-0.000e-999999", -0.0},
        {"0000.000123", 0.000123},
        {"123456789012345678901234567890", 0x1.8ee90ff6c373ep96},
        {"-5e-324", -0x1p-1074},
    };
    for (const case64& c : cases) {
        EXPECT_EQ(bits_of(to64(c.text)), bits_of(c.expected)) << c.text;
    }
}

struct case32 {
    const char* text;
    float expected;
};

// The overflow rows turn on 340282356779733661637539395458142568448, which is 2^128 - 2^103,
// halfway between the largest float and 2^128. The largest float has an odd significand, so the
// tie itself already goes to infinity and anything below it stays finite.
TEST(DecimalToBinary32, HardCases) {
    const case32 cases[] = {
        {"16777217", 0x1p24f},
        {"16777218", 0x1p24f + 2},
        {"16777219", 0x1p24f + 4},
        {"16777217.0000000000000000000000000001", 0x1p24f + 2},
        {"16777216.9999999999999999999999999999", 0x1p24f},
        // Rounding to binary64 first would land on the tie 1 + 2^-24 and then on 1.
        {"1.00000005960464477550", 0x1.000002p0f},
        {"1.00000005960464477539062500", 1.0f},
        {"1.000000059604644775390625000000000000000000000000001", 0x1.000002p0f},
        {"0.1", 0x1.99999ap-4f},
        {"3.4028234663852886e38", 0x1.fffffep127f},
        {"3.4028235677973366e38", 0x1.fffffep127f},
        {"3.4028235677973367e38", flt_inf},
        {"340282356779733661637539395458142568448", flt_inf},
        {"340282356779733661637539395458142568447.999999999999", 0x1.fffffep127f},
        {"-3.4028235677973367e38", -flt_inf},
        {"1e39", flt_inf},
        {"1.1754943508222875e-38", 0x1p-126f},
        {"1.1754942807573643e-38", 0x1p-126f},
        {"1.1754942807573642e-38", 0x0.fffffep-126f},
        {"1.4012984643248171e-45", 0x1p-149f},
        {"7.0064923216240854e-46", 0x1p-149f},
        {"7.0064923216240853e-46", 0.0f},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
         "094181060791015625e-46",
         0.0f},
        {"7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319"
         "0941810607910156250000000000000000000000000000001e-46",
         0x1p-149f},
        {"-7.0064923216240854e-46", -0x1p-149f},
        {"-1e-50", -0.0f},
        {"1e-50", 0.0f},
        {"0000.000123", 0.000123f},
        {"2.0", 2.0f},
    };
    for (const case32& c : cases) {
        EXPECT_EQ(bits_of(to32(c.text)), bits_of(c.expected)) << c.text;
    }
}

// Digits and exponents as list input can hand them over: empty digit strings, huge exponents and
// long runs of zeros, where overflow of exponent arithmetic would show.
TEST(DecimalToBinary, ExtremeExponentsAndCounts) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::string million_zeros(1'000'000, '0');
    const std::string one_then_zeros = "1" + million_zeros;
    const std::string zeros_then_one = million_zeros + "1";
    // The digits are views into the strings declared above, so the million-digit texts are not
    // copied for each row; those strings have to stay alive and unchanged while the table is in
    // use.
    struct extreme {
        std::string_view digits;
        std::int64_t exponent;
        bool negative;
        double expected64;
        float expected32;
    };
    // The exponent and the digit count pull against each other in some rows: a one with a million
    // zeros behind it and exponent -1000000 is exactly 1. With exponents at the ends of the 64-bit
    // range, adding the digit count or subtracting from it would overflow, and the sign of a zero
    // result must still survive.
    const extreme cases[] = {
        {"", 0, false, 0.0, 0.0f},
        {"", 0, true, -0.0, -0.0f},
        {"", max, true, -0.0, -0.0f},
        {"0", 999999, false, 0.0, 0.0f},
        {"000", exponent_limit, true, -0.0, -0.0f},
        {million_zeros, max, false, 0.0, 0.0f},
        {"1", 999999999999, false, dbl_inf, flt_inf},
        {"1", -999999999999, false, 0.0, 0.0f},
        {"1", 999999999999, true, -dbl_inf, -flt_inf},
        {"1", -999999999999, true, -0.0, -0.0f},
        {"1", max, false, dbl_inf, flt_inf},
        {"1", min, true, -0.0, -0.0f},
        {"1", exponent_limit, false, dbl_inf, flt_inf},
        {"1", -exponent_limit, false, 0.0, 0.0f},
        {one_then_zeros, -1'000'000, false, 1.0, 1.0f},
        {one_then_zeros, max, false, dbl_inf, flt_inf},
        {one_then_zeros, min, false, 0.0, 0.0f},
        {one_then_zeros, -exponent_limit, false, 0.0, 0.0f},
        {one_then_zeros, exponent_limit, false, dbl_inf, flt_inf},
        {zeros_then_one, 0, false, 1.0, 1.0f},
        {zeros_then_one, max, false, dbl_inf, flt_inf},
        {zeros_then_one, min, true, -0.0, -0.0f},
        {zeros_then_one, -exponent_limit, false, 0.0, 0.0f},
    };
    for (const extreme& c : cases) {
        const decimal_text t{c.digits.data(), c.digits.size(), c.exponent, c.negative};
        // The label gives the digit count, not the digits, as some rows have a million of them.
        const std::string label = std::to_string(c.digits.size()) + " digits, e" +
                                  std::to_string(c.exponent) + (c.negative ? " negative" : "");
        EXPECT_EQ(bits_of(recio::to_binary64(t)), bits_of(c.expected64)) << label;
        EXPECT_EQ(bits_of(recio::to_binary32(t)), bits_of(c.expected32)) << label;
    }
    // A null pointer with length zero counts as an empty text: the value is zero, the exponent is
    // ignored and the sign is kept.
    const decimal_text no_digits{nullptr, 0, 12, true};
    EXPECT_EQ(bits_of(recio::to_binary64(no_digits)), bits_of(-0.0));
}

// ---- The accumulated-mantissa form against the digit-text form ----

decimal_text text_of_mantissa(std::uint64_t w, std::int64_t exponent, bool negative,
                              std::string& digits) {
    // The caller's string owns the characters and the returned view points into it, so the string
    // must not be changed or destroyed before the view has been used.
    digits = std::to_string(w);
    return {digits.data(), digits.size(), exponent, negative};
}

// Takes the digit-text form as the reference for the mantissa form, in both widths. ASSERT leaves
// only this function, so the loops that call it carry on with the next case.
void check_mantissa(std::uint64_t w, std::int64_t exponent, bool negative) {
    std::string digits;
    const decimal_text t = text_of_mantissa(w, exponent, negative, digits);
    const recio::decimal_mantissa m{w, exponent, negative};
    ASSERT_EQ(bits_of(recio::to_binary64(m)), bits_of(recio::to_binary64(t)))
        << digits << "e" << exponent;
    ASSERT_EQ(bits_of(recio::to_binary32(m)), bits_of(recio::to_binary32(t)))
        << digits << "e" << exponent;
}

TEST(DecimalMantissa, AgreesWithTheDigitText) {
    // Every number of up to 19 digits fits in 64 bits, which not every 20-digit number does, so
    // this is the largest mantissa tried here.
    constexpr std::uint64_t largest = 9'999'999'999'999'999'999ULL;  // 19 digits
    for (std::uint64_t w : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{9}, largest,
                            largest - 1, std::uint64_t{1'000'000'000'000'000'000ULL},
                            std::uint64_t{9007199254740993ULL}, std::uint64_t{16777217}}) {
        // Several exponents sit on range edges. For mantissa 1, 308 is the last finite double and
        // 309 is infinite. For the largest mantissa, -342 gives about 1e-323, still a nonzero
        // subnormal, while -343 gives about 1e-324, under half the smallest subnormal, and so
        // zero.
        for (std::int64_t e :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{22},
              std::int64_t{-22}, std::int64_t{55}, std::int64_t{56}, std::int64_t{308},
              std::int64_t{309}, std::int64_t{-342}, std::int64_t{-343}, std::int64_t{-361},
              std::int64_t{-400}, std::int64_t{400}, exponent_limit, -exponent_limit,
              std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()}) {
            check_mantissa(w, e, false);
            check_mantissa(w, e, true);
        }
    }
    // The fixed seed gives the same sequence in each run, so a failure can be repeated.
    std::mt19937_64 rng(19);
    for (int i = 0; i < 200000; ++i) {
        // The digit count is drawn first so that short mantissas turn up as often as long ones;
        // drawing below 10^19 directly would give 18 or 19 digits nearly every time. The limit
        // reaches at most 10^19, which does not wrap.
        const int digits = 1 + static_cast<int>(rng() % 19);
        std::uint64_t limit = 1;
        for (int k = 0; k < digits; ++k) limit *= 10;
        const std::uint64_t w = rng() % limit;
        const std::int64_t e = static_cast<std::int64_t>(rng() % 760) - 380;
        check_mantissa(w, e, rng() % 2 == 0);
    }
}

TEST(DecimalMantissa, MidpointsGoToTheEvenSignificand) {
    // 2^23 + 1/2 and 2^23 + 3/2 for binary32, 2^52 + 1/2 and 2^52 + 3/2 for binary64: decided
    // by the exact comparison.
    EXPECT_EQ(recio::to_binary32(recio::decimal_mantissa{83886085, -1, false}), 8388608.0f);
    // Floats from 2^23 up to 2^24 are 1 apart. 8388609.5 is halfway between 8388609 and 8388610
    // and goes up to the even one, whereas 8388608.5 above goes down.
    EXPECT_EQ(recio::to_binary32(recio::decimal_mantissa{83886095, -1, false}), 8388610.0f);
    // This is -8388608.50000001, just past the tie, so it goes away from zero to the odd
    // neighbour; a conversion that dropped the last digit would give -8388608.
    EXPECT_EQ(recio::to_binary32(recio::decimal_mantissa{838860850000001, -8, true}), -8388609.0f);
    EXPECT_EQ(recio::to_binary64(recio::decimal_mantissa{45035996273704965, -1, false}),
              4503599627370496.0);
    EXPECT_EQ(recio::to_binary64(recio::decimal_mantissa{45035996273704975, -1, false}),
              4503599627370498.0);
    for (std::uint64_t w :
         {std::uint64_t{83886085}, std::uint64_t{83886095}, std::uint64_t{45035996273704965ULL},
          std::uint64_t{45035996273704975ULL}})
        check_mantissa(w, -1, false);
}

// ---- Exact decimal expansions of midpoints between adjacent floats ----

using exact_uint = recio::detail::big_uint<64>;

// Divides by 10^19, the largest power of ten that fits in 64 bits, until nothing is left,
// collecting 19 digits at a time from the low end. The value is taken by copy because the division
// consumes it.
std::string decimal_digits(exact_uint v) {
    constexpr std::uint64_t chunk = 10'000'000'000'000'000'000u;
    std::vector<std::uint64_t> chunks;
    while (!v.is_zero()) chunks.push_back(v.divmod_small(chunk));
    if (chunks.empty()) return "0";
    std::string s = std::to_string(chunks.back());
    // The top chunk is printed without padding and each lower one is padded to 19 digits, or its
    // leading zeros would be lost: 10^19 + 7 gives the chunks 7 and 1, joined as "1" and
    // "0000000000000000007".
    for (std::size_t i = chunks.size() - 1; i-- > 0;) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%019" PRIu64, chunks[i]);
        s += buf;
    }
    return s;
}

// The midpoint between a and the next float up (2^128 or 2^1024 above the largest finite),
// as N * 10^exponent with N an integer.
struct exact_midpoint {
    exact_uint n;
    std::int64_t exponent;
};

// Writes the midpoint as an odd integer times 2^e and then, for negative e, uses 2^e = 5^-e * 10^e
// to get an integer times a power of ten. For the float 8388608 the midpoint 8388608.5 is 16777217
// * 2^-1, so n is 16777217 * 5 = 83886085 and the exponent is -1. The argument must not be
// negative.
template <class Float>
exact_midpoint midpoint_above(Float a) {
    constexpr int max_exponent = std::numeric_limits<Float>::max_exponent;
    // nextafter would step from the largest finite value to infinity, which has no midpoint, so
    // the power of two that would come next takes its place.
    const long double next = a == std::numeric_limits<Float>::max()
                                 ? std::ldexp(1.0L, max_exponent)
                                 : static_cast<long double>(std::nextafter(a, Float(INFINITY)));
    // Exact: long double has a 64-bit significand and a wider exponent range.
    const long double m = (static_cast<long double>(a) + next) / 2;
    int e = 0;
    const long double f = std::frexp(m, &e);
    // frexp leaves a fraction in [0.5, 1), so scaling it by 2^64 gives an integer that fills the
    // word without losing a bit. Lowering e by 64 keeps the value the same.
    auto odd = static_cast<std::uint64_t>(std::ldexp(f, 64));
    e -= 64;
    // Ends because the midpoint above a value of zero or more is positive, so some bit is set.
    // Removing the factors of two keeps the power of five, and with it the big integer, as small
    // as it can be.
    while (odd % 2 == 0) {
        odd /= 2;
        ++e;
    }
    exact_midpoint r{exact_uint(odd), 0};
    if (e >= 0) {
        r.n.shift_left(e);
    } else {
        r.n.mul_pow5(-e);
        r.exponent = e;
    }
    return r;
}

template <class Float>
Float convert(const decimal& d) {
    if constexpr (sizeof(Float) == sizeof(float)) {
        return recio::to_binary32(text_of(d));
    } else {
        return recio::to_binary64(text_of(d));
    }
}

// From the largest finite value this steps to infinity, which is the result expected at and above
// the last midpoint.
template <class Float>
Float next_up(Float a) {
    return std::nextafter(a, Float(INFINITY));
}

// At the midpoint, just above it and just below it, the last changed digit 1, 30, 1000 and
// 100000 places after the midpoint's own last digit.
template <class Float>
void check_midpoint(Float a) {
    const exact_midpoint m = midpoint_above(a);
    const Float up = next_up(a);
    // The lowest bit of the encoding is the lowest bit of the significand, and neighbours differ
    // in it, so a tie goes to a when the bit is clear and to the next value otherwise. At the
    // largest finite value the bit is set and the tie gives infinity.
    const bool a_even = (bits_of(a) & 1) == 0;
    const std::string exact = decimal_digits(m.n);
    exact_uint below_n = m.n;
    below_n.sub(exact_uint(1));
    const std::string below = decimal_digits(below_n);
    const std::string label = exact + "e" + std::to_string(m.exponent);
    EXPECT_EQ(bits_of(convert<Float>({exact, m.exponent, false})), bits_of(a_even ? a : up))
        << label;
    // The zeros in front change nothing and the three behind are cancelled by the lower exponent,
    // so this is the same tie with a negative sign.
    EXPECT_EQ(bits_of(convert<Float>({"000" + exact + "000", m.exponent - 3, true})),
              bits_of(a_even ? -a : -up))
        << label;
    // Both neighbours are built on the text. For a midpoint of 2.5, held as "25" with exponent -1,
    // one place further gives "251" and "249" with exponent -2. More places put the deciding digit
    // up to 100000 places away, so a conversion that drops digits without noting that they were
    // nonzero fails here.
    for (const std::size_t places : {1, 30, 1000, 100000}) {
        const auto e = m.exponent - std::int64_t(places);
        const std::string above_digits = exact + std::string(places - 1, '0') + "1";
        // One less than the integer followed by nines is the midpoint minus a single unit in the
        // last added place.
        const std::string below_digits = below + std::string(places, '9');
        EXPECT_EQ(bits_of(convert<Float>({above_digits, e, false})), bits_of(up))
            << label << " +1 at " << places;
        EXPECT_EQ(bits_of(convert<Float>({below_digits, e, false})), bits_of(a))
            << label << " -1 at " << places;
    }
}

template <class Float>
std::vector<Float> boundary_values() {
    using limits = std::numeric_limits<Float>;
    // These sit where the spacing or the encoding changes: zero, both ends of the subnormals, the
    // smallest normal value, the step from just under 1 to 1, the largest odd integer below
    // 2^digits, and the top of the finite range. None is negative, as midpoint_above requires.
    return {Float(0),
            limits::denorm_min(),
            next_up(limits::denorm_min()),
            std::nextafter(limits::min(), Float(0)),
            limits::min(),
            Float(1),
            std::nextafter(Float(1), Float(0)),
            std::ldexp(Float(1), limits::digits) - 1,
            std::nextafter(limits::max(), Float(0)),
            limits::max()};
}

template <class Float, class Bits>
Float random_finite(std::mt19937_64& rng) {
    // Random bits make every exponent equally likely, so very small and very large values come up
    // as often as others. Infinities and NaNs are drawn again; they are 1 in 2048 patterns for
    // double and 1 in 256 for float. The sign is dropped for midpoint_above.
    for (;;) {
        const auto v = std::bit_cast<Float>(static_cast<Bits>(rng()));
        if (std::isfinite(v)) return std::fabs(v);
    }
}

// Each value costs ten conversions, two of them with more than 100000 digits, so the random part
// is kept to 60 values.
TEST(DecimalToBinary64, MidpointsAndNeighbours) {
    for (const double a : boundary_values<double>()) check_midpoint(a);
    std::mt19937_64 rng(64);
    for (int i = 0; i < 60; ++i) check_midpoint(random_finite<double, std::uint64_t>(rng));
}

TEST(DecimalToBinary32, MidpointsAndNeighbours) {
    for (const float a : boundary_values<float>()) check_midpoint(a);
    std::mt19937_64 rng(32);
    for (int i = 0; i < 60; ++i) check_midpoint(random_finite<float, std::uint32_t>(rng));
}

// ---- The one-product path of the mantissa form: where one 64-bit product decides ----

// Sign of w * 10^q - m, exactly.
int compare_with(std::uint64_t w, std::int64_t q, const exact_midpoint& m) {
    exact_uint lhs(w);
    exact_uint rhs = m.n;
    // Both sides are brought to the smaller power of ten by multiplying the side with the larger
    // one, so no division or rounding enters the comparison. For 83886085 * 10^-1 against the
    // midpoint 8388608.5 the shift is 0 and the result is a tie.
    const auto shift = static_cast<int>(q - m.exponent);
    if (shift >= 0)
        lhs.mul_pow10(shift);
    else
        rhs.mul_pow10(-shift);
    return recio::detail::compare(lhs, rhs);
}

// got is the correctly rounded value of w * 10^q: between the midpoints below and above it, and
// even where it is on one; infinity from the midpoint above the largest finite value on (whose
// significand is odd). For nonzero results.
template <class Float>
::testing::AssertionResult rounds_correctly(std::uint64_t w, std::int64_t q, Float got) {
    const std::string label = std::to_string(w) + "e" + std::to_string(q);
    const Float largest = std::numeric_limits<Float>::max();
    const bool right =
        std::isinf(got) ? got > 0 && compare_with(w, q, midpoint_above(largest)) >= 0 : [&] {
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // results.
            if (!(got > 0)) return false;
            const bool even = (bits_of(got) & 1) == 0;
            const Float below = std::nextafter(got, Float(0));
            const int low = below == 0 ? 1 : compare_with(w, q, midpoint_above(below));
            const int high = compare_with(w, q, midpoint_above(got));
            // Take 9007199254740993, the tie at 2^53 + 1. The result 2^53 passes because it lies
            // on its upper midpoint and is even; 2^53 + 2 lies on its lower midpoint but is odd,
            // so it is refused.
            return (low > 0 || (low == 0 && even)) && (high < 0 || (high == 0 && even));
        }();
    if (right) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << label << " gave " << got;
}

// The same bits in every rounding mode as in the default one.
template <class Float>
Float convert_in_every_mode(const recio::decimal_mantissa& m) {
    auto convert_mantissa = [&] {
        if constexpr (sizeof(Float) == sizeof(float))
            return recio::to_binary32(m);
        else
            return recio::to_binary64(m);
    };
    // The reference is taken in the mode the caller runs in, which has to be round-to-nearest;
    // that mode is also what the loop leaves behind.
    const Float nearest = convert_mantissa();
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        const Float other = convert_mantissa();
        // Set back before the comparison, so that the test library and the next reference run in
        // the default mode.
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(bits_of(other), bits_of(nearest))
            << m.digits << "e" << m.exponent << " in rounding mode " << mode;
    }
    return nearest;
}

TEST(DecimalMantissa, OneProductBoundaries) {
    struct boundary {
        std::uint64_t w;
        std::int64_t q;
        double expected64;
        float expected32;
    };
    const boundary cases[] = {
        // Powers of five up to 5^27 fit the product's word, so ties there are exact: 2^53 + 1
        // and 95 * 10^20 = 95 * 5^20 * 2^20 lie halfway between two doubles, 2^24 + 1,
        // 2^24 + 3 and 2^25 + 2 between two floats; 1e23 is 5^23 * 2^23, a tie too.
        {9007199254740993, 0, 0x1p53, 0x1p53f},
        {95, 20, 9.5e21, 9.5e21f},
        {16777217, 0, 16777217.0, 0x1p24f},
        {16777219, 0, 16777219.0, 0x1p24f + 4},
        {33554434, 0, 33554434.0, 0x1p25f},
        {1, 23, 1e23, 1e23f},
        {1, 27, 1e27, 1e27f},
        {1, 28, 1e28, 1e28f},
        {9999999999999999999u, 27, 9999999999999999999e27, flt_inf},
        {9999999999999999999u, 28, 9999999999999999999e28, flt_inf},
        {9999999999999999999u, 10, 9999999999999999999e10, 9999999999999999999e10f},
        {9999999999999999999u, -10, 9999999999999999999e-10, 9999999999999999999e-10f},
        {7450580596923828125u, 0, 7450580596923828125.0, 7450580596923828125.0f},  // 5^27
        // 5^28 does not fit: these lie just above a midpoint between two doubles (by under
        // 2^-60 of a unit in the last place), where the product with its truncated high word
        // falls below it.
        {5446136629611347657u, 28, 0x1.31443a6188158p+155, flt_inf},
        {6326245290273855702u, 28, 0x1.62992b0081a48p+155, flt_inf},
        // The largest finite values and rounding up to infinity from there.
        {17976931348623157, 292, 0x1.fffffffffffffp1023, std::numeric_limits<float>::infinity()},
        {17976931348623158, 292, 0x1.fffffffffffffp1023, std::numeric_limits<float>::infinity()},
        {17976931348623159, 292, dbl_inf, flt_inf},
        {34028234663852886, 22, 34028234663852886e22, 0x1.fffffep127f},
        {34028235677973366, 22, 34028235677973366e22, 0x1.fffffep127f},
        {34028235677973367, 22, 34028235677973367e22, flt_inf},
        // The smallest normal values and the largest subnormals below them.
        {22250738585072014, -324, 0x1p-1022, 0.0f},
        {22250738585072012, -324, 0x1p-1022, 0.0f},
        {22250738585072011, -324, 0x0.fffffffffffffp-1022, 0.0f},
        {11754943508222875, -54, 11754943508222875e-54, 0x1p-126f},
        {11754942807573643, -54, 11754942807573643e-54, 0x1p-126f},
        {11754942807573642, -54, 11754942807573642e-54, 0x0.fffffep-126f},
    };
    for (const boundary& c : cases) {
        for (const bool negative : {false, true}) {
            const recio::decimal_mantissa m{c.w, c.q, negative};
            // Multiplying by -1 is exact and turns 0 into -0 and infinity into -infinity, so one
            // column of expected values serves both signs.
            const double sign = negative ? -1 : 1;
            EXPECT_EQ(bits_of(convert_in_every_mode<double>(m)), bits_of(sign * c.expected64))
                << c.w << "e" << c.q;
            EXPECT_EQ(bits_of(convert_in_every_mode<float>(m)),
                      bits_of(static_cast<float>(sign) * c.expected32))
                << c.w << "e" << c.q;
        }
    }
}

// Under round-to-nearest, mantissas up to 2^53 (binary64) or 2^24 (binary32) with powers of
// ten up to 10^22 or 10^10 take one IEEE operation; the cases just past those limits, and every
// case in the other rounding modes, go the integer way. Most results here are inexact, so an
// operation made in another rounding mode would show as different bits.
TEST(DecimalMantissa, ExactOperationBoundaries) {
    constexpr std::uint64_t two53 = std::uint64_t(1) << 53, two24 = std::uint64_t(1) << 24;
    const std::uint64_t mantissas[] = {1,         3,     7,         123,
                                       two24 - 1, two24, two24 + 1, two24 + 3,
                                       two53 - 1, two53, two53 + 1, two53 + 3};
    // The exponents surround the largest powers of ten that each format holds exactly: 5^22 is
    // below 2^53 and 5^23 is not, and 5^10 is below 2^24 while 5^11 is not. The mantissas above
    // surround 2^24 and 2^53 in the same way, so each side of both limits is met in combination.
    const std::int64_t exponents[] = {-23, -22, -21, -11, -10, -9, -1, 0, 1, 9, 10, 11, 21, 22, 23};
    for (const std::uint64_t w : mantissas) {
        for (const std::int64_t q : exponents) {
            const recio::decimal_mantissa m{w, q, false};
            EXPECT_TRUE(rounds_correctly(w, q, convert_in_every_mode<double>(m)));
            EXPECT_TRUE(rounds_correctly(w, q, convert_in_every_mode<float>(m)));
            const recio::decimal_mantissa negative{w, q, true};
            // The sign may change only the sign bit. Negating the negative result must therefore
            // give the bits of the positive one, even in upward and downward modes, which treat
            // the signs differently.
            EXPECT_EQ(bits_of(-convert_in_every_mode<double>(negative)),
                      bits_of(recio::to_binary64(m)));
        }
    }
}

// Mantissas w = r * 5^k with the exponent -k are dyadic: r * 2^-k, on a float or, where r has
// more bits than the format keeps, possibly on a midpoint (2^53 + 1, 2^24 + 3: ties). The
// product with a truncated reciprocal of 5^k falls just below such values, so they go a way of
// their own for k up to 27 (5^27 < 2^64); their neighbours w - 1 and w + 1 are not dyadic and
// go the product's way. Checked exactly against the neighbouring midpoints, in every mode.
TEST(DecimalMantissa, DyadicQuotients) {
    constexpr std::uint64_t two53 = std::uint64_t(1) << 53, two24 = std::uint64_t(1) << 24;
    constexpr std::uint64_t max_mantissa = 9999999999999999999u;
    const int powers[] = {1, 2, 3, 10, 11, 13, 22, 23, 26, 27, 28};
    const std::uint64_t quotients[] = {1,         3,         255,          two24 - 1, two24,
                                       two24 + 1, two24 + 3, two24 * 3,    two53 - 1, two53,
                                       two53 + 1, two53 + 3, two53 * 5 + 1};
    for (const int k : powers) {
        std::uint64_t pow5 = 1;
        for (int i = 0; i < k; ++i) pow5 *= 5;  // wraps past 5^27; such w are skipped
        for (const std::uint64_t r : quotients) {
            std::uint64_t w;
            // The power is tested first because beyond 27 it has wrapped and the product means
            // nothing. The builtin reports a product that does not fit in 64 bits, and w + 1 is
            // held to 19 digits because that neighbour is converted too.
            if (k > 27 || __builtin_mul_overflow(r, pow5, &w) || w + 1 > max_mantissa) continue;
            // With r = 3 and k = 2 the middle value is 75 * 10^-2 = 0.75, exact in binary, while
            // 0.74 and 0.76 are not.
            for (const std::uint64_t v : {w - 1, w, w + 1}) {
                if (v == 0) continue;
                const recio::decimal_mantissa m{v, -k, false};
                EXPECT_TRUE(rounds_correctly(v, -k, convert_in_every_mode<double>(m)));
                EXPECT_TRUE(rounds_correctly(v, -k, convert_in_every_mode<float>(m)));
                const recio::decimal_mantissa negative{v, -k, true};
                EXPECT_EQ(bits_of(-convert_in_every_mode<double>(negative)),
                          bits_of(recio::to_binary64(m)));
                EXPECT_EQ(bits_of(-convert_in_every_mode<float>(negative)),
                          bits_of(recio::to_binary32(m)));
            }
        }
    }
    // Past 5^27 the powers do not fit a word, and 5^28 (about 3.7e19) divides no mantissa: the
    // largest mantissas and 5^27 stand for that side.
    for (const std::uint64_t v : {max_mantissa, max_mantissa - 4, 7450580596923828125u}) {
        // Even 5^27 * 10^-28 is 2^-28 / 5, which has no finite binary form, so each of these
        // results is inexact.
        const recio::decimal_mantissa m{v, -28, false};
        EXPECT_TRUE(rounds_correctly(v, -28, convert_in_every_mode<double>(m)));
        EXPECT_TRUE(rounds_correctly(v, -28, convert_in_every_mode<float>(m)));
    }
    // Table values written with few digits: exact in binary and on the dyadic way.
    const struct {
        std::uint64_t w;
        std::int64_t q;
        double value;
    } short_values[] = {{5, -1, 0.5},     {1275, -2, 12.75},
                        {125, -3, 0.125}, {15, -1, 1.5},
                        {25, -1, 2.5},    {390625, -8, 0.00390625},
                        {75, -2, 0.75},   {7450580596923828125u, -27, 0x1p-27}};
    for (const auto& c : short_values) {
        // Converted with a negative sign, so these rows also check that the sign is applied to
        // exact results.
        const recio::decimal_mantissa m{c.w, c.q, true};
        EXPECT_EQ(bits_of(convert_in_every_mode<double>(m)), bits_of(-c.value)) << c.w;
        EXPECT_EQ(bits_of(convert_in_every_mode<float>(m)), bits_of(-static_cast<float>(c.value)))
            << c.w;
    }
}

// Mantissas of 17 to 19 digits just below and just above a midpoint between two floats, and on
// it where it has that few digits: there the product's bits under the round bit lie within its
// error of the boundary, and the result must come from the exact bounds instead.
template <class Float, class Bits>
void check_near_midpoints(std::uint64_t seed, double smallest, double largest) {
    std::mt19937_64 rng(seed);
    // Drawing the logarithm evenly spreads the values over all the decades between the two ends.
    // An even draw of the value itself would land close to the largest nearly every time.
    std::uniform_real_distribution<double> log_magnitude(std::log(smallest), std::log(largest));
    for (int i = 0; i < 3000; ++i) {
        const auto a = static_cast<Float>(std::exp(log_magnitude(rng)));
        const exact_midpoint m = midpoint_above(a);
        const std::string digits = decimal_digits(m.n);
        for (const std::size_t kept : {17, 18, 19}) {
            // Without this check the subtraction of kept from the digit count below would wrap
            // around. A midpoint with exactly this many digits is kept whole and gives a true tie.
            if (digits.size() < kept) continue;
            const std::uint64_t w = std::stoull(digits.substr(0, kept));
            // Each digit cut off the end raises the exponent by one: a 20-digit midpoint with
            // exponent -24 cut to 17 digits is used with exponent -21.
            const std::int64_t q = m.exponent + static_cast<std::int64_t>(digits.size() - kept);
            // Cutting digits off leaves w on the midpoint or just below it, and w + 1 is just
            // above it.
            for (const std::uint64_t near : {w, w + 1}) {
                // Adding one to nineteen nines gives a 20-digit number, beyond the mantissas tried
                // in these tests.
                if (near > 9999999999999999999u) continue;
                const Float got = convert_in_every_mode<Float>({near, q, false});
                ASSERT_TRUE(rounds_correctly(near, q, got));
            }
        }
    }
}

TEST(DecimalMantissa, NearMidpointsBinary64) {
    check_near_midpoints<double, std::uint64_t>(53, 1e-30, 1e30);
}

TEST(DecimalMantissa, NearMidpointsBinary32) {
    check_near_midpoints<float, std::uint32_t>(24, 1e-30, 1e30);
}

// ---- Round trips through printf, which prints exact digits of exact values ----

decimal printed(const char* format, double v) {
    // The longest output asked for is "%.1000e" of a double: a sign, 1001 digits, a point and an
    // exponent of up to five characters, which fits with room to spare.
    char buf[1200];
    std::snprintf(buf, sizeof buf, format, v);
    return must_parse(buf);
}

TEST(DecimalToBinary64, RandomRoundTrips) {
    std::mt19937_64 rng(1);
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t bits = rng();
        // Clears the exponent field and keeps the sign and the fraction. Random bits alone would
        // give a subnormal about once in 2048 draws.
        if (i % 8 == 0) bits &= 0x800FFFFFFFFFFFFF;  // subnormal
        const double v = std::bit_cast<double>(bits);
        // printf writes infinities and NaNs as words, which must_parse would report as a failure.
        if (!std::isfinite(v)) continue;
        // Seventeen significant digits are enough to tell any two doubles apart, so even the
        // shorter text has to lead back to the same bits; the longer one gives 41 digits.
        for (const char* format : {"%.17g", "%.40e"}) {
            const decimal d = printed(format, v);
            ASSERT_EQ(bits_of(recio::to_binary64(text_of(d))), bits) << format << " " << v;
        }
        if (i % 50 == 0) {
            // Every binary64 value has at most 767 significant digits.
            const decimal d = printed("%.1000e", v);
            ASSERT_EQ(bits_of(recio::to_binary64(text_of(d))), bits) << v;
        }
    }
}

TEST(DecimalToBinary32, RandomRoundTrips) {
    std::mt19937_64 rng(2);
    for (int i = 0; i < 100000; ++i) {
        auto bits = static_cast<std::uint32_t>(rng());
        if (i % 8 == 0) bits &= 0x807FFFFF;  // subnormal
        const float v = std::bit_cast<float>(bits);
        if (!std::isfinite(v)) continue;
        // Nine significant digits identify a float. The last format gives 121 digits, more than
        // the 112 that an exact float can need, so it prints the exact value.
        for (const char* format : {"%.9g", "%.40e", "%.120e"}) {
            const decimal d = printed(format, v);
            ASSERT_EQ(bits_of(recio::to_binary32(text_of(d))), bits) << format << " " << v;
        }
    }
}

// Random digit strings against std::from_chars, which is correctly rounded in the default
// rounding mode. It reports overflow and underflow to zero as out of range.
template <class Float>
void check_against_from_chars(const std::string& digits, std::int64_t exponent) {
    const std::string text = digits + "e" + std::to_string(exponent);
    Float expected{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
    // Makes sure that the reference read the whole text; a value taken from only part of it would
    // prove nothing.
    ASSERT_EQ(end, text.data() + text.size()) << text;
    const Float got = convert<Float>({digits, exponent, false});
    // from_chars leaves expected untouched in this case, so there is no value to compare with, and
    // the result can only be checked for being zero or infinite.
    if (ec == std::errc::result_out_of_range) {
        EXPECT_TRUE(got == 0 || std::isinf(got)) << text;
    } else {
        EXPECT_EQ(bits_of(got), bits_of(expected)) << text;
    }
}

TEST(DecimalToBinary, RandomDigitsAgainstFromChars) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<std::int64_t> exponent64(-380, 330);
    std::uniform_int_distribution<std::int64_t> exponent32(-90, 60);
    for (int i = 0; i < 100000; ++i) {
        std::string digits(std::size_t(length(rng)), '0');
        for (char& c : digits) c = char('0' + digit(rng));
        // Subtracting the digit count places the value below 10^x, where x is the number drawn,
        // whatever the length: 40 digits with x = 0 give a value under 1. The ranges of x
        // therefore run from results that vanish to results that overflow, for short and long
        // texts alike.
        check_against_from_chars<double>(digits, exponent64(rng) - std::int64_t(digits.size()));
        check_against_from_chars<float>(digits, exponent32(rng) - std::int64_t(digits.size()));
        // An ASSERT in the helper leaves only the helper, so the loop stops itself at the first
        // failure and does not repeat it thousands of times.
        if (testing::Test::HasFailure()) return;
    }
}

// ---- Independence from the rounding mode ----

TEST(DecimalToBinary, SameBitsInEveryRoundingMode) {
    std::vector<decimal> inputs;
    for (const char* s :
         {"0.1", "1e23", "9007199254740993", "2.4703282292062328e-324", "2.2250738585072012e-308",
          "1.7976931348623159e308", "1.00000005960464477550", "3.4028235677973366e38",
          "7.0064923216240854e-46", "-1e-400", "123456789012345678901234567890", "16777219"}) {
        inputs.push_back(must_parse(s));
    }
    for (const double a : boundary_values<double>()) {
        const exact_midpoint m = midpoint_above(a);
        inputs.push_back({decimal_digits(m.n), m.exponent, false});
    }
    for (const float a : boundary_values<float>()) {
        const exact_midpoint m = midpoint_above(a);
        // The float midpoints go in as negative numbers, because upward and downward rounding act
        // in opposite ways on the two signs.
        inputs.push_back({decimal_digits(m.n), m.exponent, true});
    }
    std::mt19937_64 rng(4);
    for (int i = 0; i < 2000; ++i) {
        const double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) inputs.push_back(printed(i % 2 ? "%.17g" : "%.25e", v));
    }
    // The references are computed before any mode is changed, so they are the results under
    // round-to-nearest.
    std::vector<std::uint64_t> reference64;
    std::vector<std::uint32_t> reference32;
    for (const decimal& d : inputs) {
        reference64.push_back(bits_of(recio::to_binary64(text_of(d))));
        reference32.push_back(bits_of(recio::to_binary32(text_of(d))));
    }
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // Confirms that the mode really took effect; otherwise the loop would compare the default
        // mode with itself and pass.
        ASSERT_EQ(std::fesetround(mode), 0);
        ASSERT_EQ(std::fegetround(), mode);
        // Differences are counted and reported after the mode has been set back, so that the test
        // library does not run in another rounding mode.
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (bits_of(recio::to_binary64(text_of(inputs[i]))) != reference64[i]) ++mismatches;
            if (bits_of(recio::to_binary32(text_of(inputs[i]))) != reference32[i]) ++mismatches;
        }
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(mismatches, 0u) << "rounding mode " << mode;
    }
}

// ---- The public parse-number-fxx corpus ----

TEST(DecimalToBinary, ParseNumberCorpus) {
    const std::filesystem::path dir = std::filesystem::path(RECIO_TEST_DATA) / "parse-number-fxx";
    std::size_t checked = 0, skipped = 0, mismatches = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string f16, f32, f64, f128, text;
            // Four columns stand before the number, and only the second and third are compared. A
            // line with fewer than five fields is counted as skipped, not as a failure.
            if (!(fields >> f16 >> f32 >> f64 >> f128 >> text)) {
                ++skipped;
                continue;
            }
            const std::optional<decimal> d = parse_plain(text);
            if (!d) {
                ++skipped;
                continue;
            }
            ++checked;
            // The columns hold the expected bit patterns in hexadecimal, so they are parsed as
            // integers and compared with the bits of the results.
            const auto want32 = std::uint32_t(std::stoul(f32, nullptr, 16));
            const auto want64 = std::uint64_t(std::stoull(f64, nullptr, 16));
            const std::uint32_t got32 = bits_of(recio::to_binary32(text_of(*d)));
            const std::uint64_t got64 = bits_of(recio::to_binary64(text_of(*d)));
            if (got32 != want32 || got64 != want64) {
                // Only the first 20 mismatches are printed one by one, but all are counted for the
                // final check.
                if (++mismatches <= 20) {
                    ADD_FAILURE() << entry.path().filename() << ": " << line << " got " << std::hex
                                  << got32 << " " << got64;
                }
            }
        }
    }
    std::printf("corpus: %zu lines checked, %zu skipped, %zu mismatches\n", checked, skipped,
                mismatches);
    // Without this check a directory with no text files, or one whose lines were all skipped,
    // would pass with zero mismatches.
    EXPECT_GT(checked, 0u);
    EXPECT_EQ(mismatches, 0u);
}

}  // namespace
