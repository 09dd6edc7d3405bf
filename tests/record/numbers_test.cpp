// The value-level functions: one real from and to text, whole texts of list input, the records
// of list output and formatted output. This process never calls throw_io_errors: every failure
// must come back as a result or an io_error, never as the fatal report.
#include "recio/numbers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "list_real_reference.hpp"

namespace {

using recio::reference::list_real_reference;

// The text of a NaN, an infinity or a zero does not depend on the width, so these go through the
// double reference. Other values need the shortest digits of the float itself: 0.1f gives 0.1,
// while the same value held as a double needs 0.10000000149011612.
std::string list_real_reference_float(float v) {
    if (std::isnan(v) || std::isinf(v) || v == 0) return list_real_reference(v);
    return recio::reference::list_real_text(std::signbit(v),
                                            recio::reference::shortest_digits_reference(v));
}

// Comparing bits tells -0.0 from 0.0, which == calls equal. The branch must be if constexpr:
// bit_cast compiles only between equal sizes, and the return type is deduced from the branch that
// is kept.
template <typename Real>
auto bits_of(Real v) {
    if constexpr (sizeof(Real) == 4)
        return std::bit_cast<std::uint32_t>(v);
    else
        return std::bit_cast<std::uint64_t>(v);
}

#if defined(__SANITIZE_ADDRESS__)
// Each count checks one double and one float, so this makes 10,000 calls of check_to_chars from
// the random loop.
constexpr int random_count = 5'000;
#else
constexpr int random_count = 100'000;
#endif

// to_chars of v must write the reference text, fit a buffer of exactly its length, refuse one
// byte less without writing past it, write the same text into a buffer of any larger size, and
// read back with from_chars as v.
template <typename Real>
void check_to_chars(Real v, const std::string& expected) {
    // The helper's own lines are the same for each value, so the trace is what names the failing
    // one. A failed ASSERT leaves only this helper, and the caller goes on with its next value.
    SCOPED_TRACE(expected);
    // A byte that occurs in no text of a real, so a store past the permitted end shows up.
    constexpr char untouched = '\x5a';
    char buffer[64];
    std::memset(buffer, untouched, sizeof buffer);
    const std::size_t n = expected.size();
    ASSERT_LE(n, recio::max_real_text_length);
    recio::to_chars_result r = recio::to_chars(buffer, buffer + n, v);
    ASSERT_EQ(r.ec, std::errc{});
    ASSERT_EQ(std::string(buffer, r.ptr), expected);
    // The byte just past the range must survive: to_chars adds no terminating null, and the text
    // ends at r.ptr.
    EXPECT_EQ(buffer[n], untouched);

    std::memset(buffer, untouched, sizeof buffer);
    r = recio::to_chars(buffer, buffer + n - 1, v);
    EXPECT_EQ(r.ec, std::errc::value_too_large);
    // A refusal returns the end of the range, as std::to_chars does. Only the first byte outside
    // the range is checked below, so the bytes within it may have been changed by a refused call.
    EXPECT_EQ(r.ptr, buffer + n - 1);
    EXPECT_EQ(buffer[n - 1], untouched);

    r = recio::to_chars(buffer, buffer + sizeof buffer, v);
    EXPECT_EQ(r.ec, std::errc{});
    EXPECT_EQ(std::string(buffer, r.ptr), expected);

    Real back = 0;
    const recio::from_chars_result f =
        recio::from_chars(expected.data(), expected.data() + n, back);
    EXPECT_EQ(f.ptr, expected.data() + n);
    // The text NaN carries neither sign nor payload, so a random NaN pattern cannot come back bit
    // for bit. Every other value must, the sign of zero included.
    if (std::isnan(v))
        EXPECT_TRUE(std::isnan(back));
    else
        EXPECT_EQ(bits_of(back), bits_of(v));
}

TEST(numbers, to_chars_writes_the_reference_text_and_reads_back) {
    // The fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937_64 rng(25);
    for (int i = 0; i < random_count; ++i) {
        // Random bit patterns spread evenly over the exponents, where random values would crowd
        // into a few. One pattern in 2048 is an infinity or a NaN, about 50 in 100,000 doubles;
        // for floats it is one in 256.
        const auto d = std::bit_cast<double>(rng());
        check_to_chars(d, list_real_reference(d));
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        check_to_chars(f, list_real_reference_float(f));
    }
    for (const double v :
         {0.0, -0.0, 0.1, 1e7, 1234567.0, 5e-324, -1.7976931348623157e308,
          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()})
        check_to_chars(v, list_real_reference(v));
    for (const float v : {0.0f, -0.0f, 0.1f, 3.4028235e38f, 1e-45f, 16777216.0f})
        check_to_chars(v, list_real_reference_float(v));
    // The longest text: six places of fixed notation before seventeen digits, and a sign.
    const double longest = -1.2345678901234567e-6;
    // 25 characters: the sign, "0.", five zeros and seventeen digits. A tenth of this value would
    // take the exponent form and be shorter. Testing for equality keeps the constant from being
    // too large as well as too small.
    EXPECT_EQ(list_real_reference(longest).size(), recio::max_real_text_length);
    check_to_chars(longest, list_real_reference(longest));
}

// Where ec is result_out_of_range, value is still what from_chars must store: an infinity or a
// zero with the sign of the text. std::from_chars would leave the variable alone there.
struct prefix_case {
    const char* text;
    std::size_t taken;  // characters from_chars takes
    double value;
    std::errc ec = std::errc{};
};

// An unfinished tail is given back: "1e+" yields 1 with one character taken, and "infin" yields an
// infinity with three. A sign after the digits starts an exponent without a letter, so "2-1" is
// 2e-1, and d serves as e. A lone sign or point counts as a zero, and it keeps its minus.
TEST(numbers, from_chars_takes_the_longest_whole_value) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The later cases sit on rounding and range edges. 9007199254740993 is 2^53 + 1, a tie that
    // goes to the even neighbour below. 2.4703282292062328e-324 lies just above half the smallest
    // double and so rounds up to it. A zero with a huge exponent is no range error, while an
    // exponent too long for a 64-bit integer is one and is still taken whole.
    const prefix_case cases[] = {
        {"1.5", 3, 1.5},
        {"1.5x", 3, 1.5},
        {"1e", 1, 1},
        {"1e+", 1, 1},
        {"1e5x", 3, 1e5},
        {"1.0+3", 5, 1000},
        {"2-1", 3, 0.2},
        {"1d5", 3, 1e5},
        {"1D-2", 4, 0.01},
        {".5", 2, 0.5},
        {"5.", 2, 5},
        {"1.2.3", 3, 1.2},
        {"1,5", 1, 1},
        {"1 5", 1, 1},
        {"+", 1, 0},
        {"-", 1, -0.0},
        {".", 1, 0},
        {"-.", 2, -0.0},
        {"-.e5", 4, -0.0},
        {"+e5", 3, 0},
        {"+x", 1, 0},
        {"+in", 1, 0},
        {"Inf", 3, inf},
        {"-Infinity", 9, -inf},
        {"infin", 3, inf},
        {"INFINITYx", 8, inf},
        {"NaN", 3, nan},
        {"nan(7ff)", 8, nan},
        {"nan(7fg)", 3, nan},
        {"nan(", 3, nan},
        {"-nan()", 6, -nan},
        {"9007199254740993", 16, 9007199254740992.0},
        {"2.4703282292062328e-324", 23, 5e-324},
        {"0e999999", 8, 0},
        {"1.5e999", 7, inf, std::errc::result_out_of_range},
        {"-1e-999", 7, -0.0, std::errc::result_out_of_range},
        {"1e-99999999999999999999999", 26, 0, std::errc::result_out_of_range},
    };
    for (const prefix_case& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects 42, so a call that stores nothing is noticed.
        double v = 42;
        const std::size_t n = std::strlen(c.text);
        const recio::from_chars_result r = recio::from_chars(c.text, c.text + n, v);
        EXPECT_EQ(r.ptr - c.text, static_cast<std::ptrdiff_t>(c.taken));
        EXPECT_EQ(r.ec, c.ec);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(v));
            // Unlike in the round trip, the sign matters here: "-nan()" must give a NaN with its
            // sign bit set.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value));
        } else {
            EXPECT_EQ(bits_of(v), bits_of(c.value));
        }
    }
    // No value starts here: nothing taken, the value kept.
    for (const char* text : {"", " 1", "x", "e5", "in", "na", ",1", "*"}) {
        // Leading blanks, commas and repeat marks are not skipped or interpreted by from_chars;
        // read_numbers deals with those. A bare sign differs from these texts, as the cases above
        // take it for a zero.
        double v = 42;
        const recio::from_chars_result r = recio::from_chars(text, text + std::strlen(text), v);
        EXPECT_EQ(r.ptr, text) << text;
        EXPECT_EQ(r.ec, std::errc::invalid_argument) << text;
        EXPECT_EQ(v, 42) << text;
    }
}

TEST(numbers, from_chars_counts_every_digit) {
    // Besides returning the value, the lambda checks that the whole text was taken, so digits left
    // unread cannot pass unnoticed.
    auto read = [](const std::string& text) {
        double v = 0;
        const recio::from_chars_result r =
            recio::from_chars(text.data(), text.data() + text.size(), v);
        EXPECT_EQ(r.ptr, text.data() + text.size()) << text;
        return v;
    };
    // Halfway between two doubles: ties to even, unless a digit far beyond says it lies above.
    const std::string zeros(900, '0');
    EXPECT_EQ(read("9007199254740993"), 9007199254740992.0);
    EXPECT_EQ(read("9007199254740993." + zeros), 9007199254740992.0);
    // The final 1 is the 917th digit, and it alone lifts the value off the tie. A reader that
    // dropped digits beyond some fixed number would return 9007199254740992 here.
    EXPECT_EQ(read("9007199254740993." + zeros + "1"), 9007199254740994.0);
    // The digits alone stand for 10^900, far beyond a double, so digits and exponent must be
    // combined before the range is judged: 900 - 900 leaves 1. The next two lines do the same with
    // zeros after the point and with the largest double.
    EXPECT_EQ(read("1" + zeros + "e-900"), 1.0);
    EXPECT_EQ(read("0." + zeros + "123e903"), 123.0);
    EXPECT_EQ(read("17976931348623157" + zeros + "e-608"), 1.7976931348623157e308);
}

TEST(numbers, a_float_is_rounded_once_from_the_text) {
    struct float_case {
        const char* text;
        float value;
        std::errc ec = std::errc{};
    };
    // 16777217 and 16777219 are ties between neighbouring floats, and each goes to the even one,
    // down to 16777216 and up to 16777220. The two texts near 3.40282356779733661e38 lie on either
    // side of the point where rounding leaves the largest float for infinity. 1e-46 is less than
    // half the smallest float, so it becomes zero with a range error, while 1.4e-45 rounds to that
    // smallest float without one.
    const float_case cases[] = {
        // Just above the midpoint of 1 and the next float; through a double it would fall on
        // the midpoint and round to 1.
        {"1.000000059604644775390625000001", 1.0000001192092896f},
        {"1.00000005960464477550", 1.0000001192092896f},
        {"1.000000059604644775390625", 1.0f},
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},
        {"16777219", 16777220.0f},
        {"3.4028235677973366e38", std::numeric_limits<float>::max()},
        {"3.4028235677973367e38", std::numeric_limits<float>::infinity(),
         std::errc::result_out_of_range},
        {"1e-46", 0.0f, std::errc::result_out_of_range},
        {"1.4e-45", std::numeric_limits<float>::denorm_min()},
    };
    for (const float_case& c : cases) {
        float v = 0;
        const recio::from_chars_result r =
            recio::from_chars(c.text, c.text + std::strlen(c.text), v);
        EXPECT_EQ(bits_of(v), bits_of(c.value)) << c.text;
        EXPECT_EQ(r.ec, c.ec) << c.text;
        // The literals end in a null, so finding it at r.ptr shows the whole text was taken, out
        // of range or not.
        EXPECT_EQ(*r.ptr, '\0') << c.text;
    }
}

// A null value is stored as zero: "1,,2" gives 1, 0, 2, and "2*" gives two zeros. A line end
// separates values but does not cancel a comma, so in "1,\n,3" the one null value is counted on
// the second line.
TEST(numbers, read_numbers_takes_every_value_to_the_end_or_a_slash) {
    struct case_ {
        const char* text;
        std::vector<double> values;
        // One entry for each line, also for blank lines and for those after a slash, which count
        // 0. A final line end opens no further line, and an empty text has no lines.
        std::vector<std::size_t> line_counts;
    };
    const case_ cases[] = {
        {"", {}, {}},
        {"\n\n", {}, {0, 0}},
        {"1 2", {1, 2}, {2}},
        {"1\n2\r\n  3\n", {1, 2, 3}, {1, 1, 1}},
        {"\xEF\xBB\xBF"
         "1.5 2",
         {1.5, 2},
         {2}},
        {"1,,2", {1, 0, 2}, {3}},
        {",5", {0, 5}, {2}},
        {"1,\n,3", {1, 0, 3}, {1, 2}},
        {"3*7 1.5\n2*", {7, 7, 7, 1.5, 0, 0}, {4, 2}},
        {"1 2 / 3 4\n5\n", {1, 2}, {2, 0}},
        {"1d2 2-1 .5 -", {100, 0.2, 0.5, -0.0}, {4}},
        {"inf -Infinity",
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
         {2}},
        {"1.\n5", {1, 5}, {1, 1}},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.text);
        // The stale entry must be gone afterwards: read_numbers replaces the contents of the
        // vector and does not append to them.
        std::vector<std::size_t> counts{99};
        const std::vector<double> values = recio::read_numbers(c.text, {.line_counts = &counts});
        // The loop below indexes both vectors, so a difference in size has to stop the test here.
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(bits_of(values[i]), bits_of(c.values[i])) << i;
        EXPECT_EQ(counts, c.line_counts);
    }
    EXPECT_EQ(recio::read_numbers<float>("0.1 1.000000059604644775390625000001 3*"),
              (std::vector<float>{0.1f, 1.0000001192092896f, 0, 0, 0}));
}

// A value must fill its whole item here, so "1e5x" and "nan(xy)" are faults although from_chars
// would take a prefix of each. Items are numbered across lines, while columns restart at 1 on each
// line and leave out a byte order mark: after the mark, " 1 infin" has its fault at column 4.
TEST(numbers, read_numbers_names_the_fault_the_line_and_the_column) {
    struct case_ {
        const char* text;
        const char* what;
        const char* reason;
        std::int64_t line, column;
    };
    const case_ cases[] = {
        {"1 2\n5 x3", "bad real number \"x3\" at line 2, column 3",
         "Bad real number in item 4 of list input", 2, 3},
        {"1e5x", "bad real number \"1e5x\" at line 1, column 1",
         "Bad real number in item 1 of list input", 1, 1},
        {"\xEF\xBB\xBF 1 infin", "bad infinity \"infin\" at line 1, column 4",
         "Bad infinity in item 2 of list input", 1, 4},
        {"nan(xy)", "bad not-a-number \"nan(xy)\" at line 1, column 1",
         "Bad not-a-number in item 1 of list input", 1, 1},
        {"\n\n  0*1", "zero repeat count \"0*1\" at line 3, column 3",
         "Zero repeat count in item 1 of list input", 3, 3},
        {"200000001*1", "repeat count overflow \"200000001*1\" at line 1, column 1",
         "Repeat count overflow in item 1 of list input", 1, 1},
        {"1 \"a\\b\"", "bad real number \"\\\"a\\\\b\\\"\" at line 1, column 3",
         "Bad real number in item 2 of list input", 1, 3},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            recio::read_numbers(c.text);
            ADD_FAILURE() << "no io_error";
        } catch (const recio::io_error& e) {
            // The two texts differ: what() quotes the item, with quotes and backslashes escaped,
            // and gives its place, while the reason gives the number of the item.
            EXPECT_STREQ(e.what(), c.what);
            EXPECT_EQ(e.failure().reason, c.reason);
            EXPECT_EQ(e.failure().input.line, c.line);
            EXPECT_EQ(e.failure().input.column, c.column);
            // No unit and no source statement belongs to a read from plain text, so these fields
            // stay at 0 and empty.
            EXPECT_EQ(e.failure().unit_number, 0);
            EXPECT_EQ(e.failure().source, "");
        }
    }
}

TEST(numbers, read_numbers_keeps_to_the_limit_of_values) {
    std::vector<std::size_t> counts;
    EXPECT_EQ(recio::read_numbers("1 2\n3", {.max_values = 3, .line_counts = &counts}).size(), 3u);
    EXPECT_EQ(counts, (std::vector<std::size_t>{2, 1}));
    struct case_ {
        const char* text;
        std::size_t limit;
        const char* what;
    };
    // The fault names the item that passes the limit. In "1 2*5" one value is held and two copies
    // would make three, so the whole "2*5" is refused. In "1 ,," the first comma only ends the 1;
    // the second ends a null value, hence the empty quoted text at column 4.
    const case_ cases[] = {
        {"1 2\n3 4", 3, "more than 3 values \"4\" at line 2, column 3"},
        {"1 2*5", 2, "more than 2 values \"2*5\" at line 1, column 3"},
        {"1 ,,", 1, "more than 1 values \"\" at line 1, column 4"},  // a null value counts
        // The text that made 200 million values: refused before any copy is made.
        {"200000000*1 ", recio::default_max_values,
         "more than 67108864 values \"200000000*1\" at line 1, column 1"},
    };
    for (const case_& c : cases) {
        try {
            recio::read_numbers(c.text, {.max_values = c.limit});
            ADD_FAILURE() << c.text << ": no io_error";
        } catch (const recio::io_error& e) {
            EXPECT_STREQ(e.what(), c.what) << c.text;
        }
    }
}

TEST(numbers, write_numbers_writes_one_list_output_record) {
    const double doubles[] = {0.1, -0.0, 1e7, 2.5};
    const float floats[] = {0.1f, 1e-45f, -3.4028235e38f};
    // The smallest integer is written as a difference because 2147483648 does not fit an int
    // before the minus is applied.
    const std::int32_t integers[] = {0, -2147483647 - 1, 2147483647, 7};
    // An empty span still makes a record, a bare line end without the leading blank. Its type is
    // spelled out because there are no elements to take it from.
    EXPECT_EQ(recio::write_numbers(std::span<const double>{}), "\n");
    EXPECT_EQ(recio::write_numbers(doubles), " 0.1 -0. 1.E+7 2.5\n");
    EXPECT_EQ(recio::write_numbers(floats), " 0.1 1.E-45 -3.4028235E+38\n");
    EXPECT_EQ(recio::write_numbers(integers), " 0 -2147483648 2147483647 7\n");
}

TEST(numbers, format_records_writes_the_records_of_a_layout) {
    const double table[] = {1, -0.5, 1234.5678, 1e-10, 0, 2, 3};
    // Six fields fill the first record, so the seventh value makes the format start over on a new
    // one. The five fields left without a value write nothing. The 1p puts one digit before the
    // point: 1234.5678 becomes 1.2346E+03.
    EXPECT_EQ(recio::format_records(table, "(1p,6e12.4)"),
              "  1.0000E+00 -5.0000E-01  1.2346E+03  1.0000E-10  0.0000E+00  2.0000E+00\n"
              "  3.0000E+00\n");
    const float report[] = {1.5f, 2.25f};
    EXPECT_EQ(
        recio::format_records(report, "(' Wfntn volume integral =',F8.4,', rms radius =',F8.3)"),
        " Wfntn volume integral =  1.5000, rms radius =   2.250\n");
    // Without values the literal is still written, and the slash ends its record and opens an
    // empty one, hence two line ends.
    EXPECT_EQ(recio::format_records(std::span<const double>{}, "('title'/)"), "title\n\n");
    struct case_ {
        const char* layout;
        const char* reason;
    };
    // The caret marks where the format fails: one past the end for the missing parenthesis, under
    // the a for the wrong kind, and under the closing parenthesis where values remain but no field
    // can take them.
    const case_ cases[] = {
        {"(1p,6e12.4", "Missing closing parenthesis in format\n(1p,6e12.4\n          ^"},
        {"(a5)", "Item of kind real does not match the A field in format\n(a5)\n ^"},
        {"('x')", "Exhausted data descriptors in format\n('x')\n    ^"},
    };
    for (const case_& c : cases) {
        try {
            recio::format_records(table, c.layout);
            ADD_FAILURE() << c.layout << ": no io_error";
        } catch (const recio::io_error& e) {
            EXPECT_EQ(e.failure().reason, c.reason) << c.layout;
            // For a format fault what() is the reason itself, with no quoted item or position
            // added as in the read_numbers faults.
            EXPECT_STREQ(e.what(), c.reason) << c.layout;
        }
    }
}

}  // namespace
