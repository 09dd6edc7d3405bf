#include "recio/list_input.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io_fixture.hpp"
#include "numeric/plain_real.hpp"
#include "record/held_output.hpp"
#include "record/unit_table.hpp"

namespace {

using recio::list_reader;
using recio::read_status;
using recio::testing::standard_units;

constexpr double double_sentinel = -777.25;
constexpr float single_sentinel = -777.25f;
constexpr std::int32_t integer_sentinel = -777;

const char* status_name(read_status s) {
    switch (s) {
        case read_status::ok:
            return "ok";
        case read_status::error:
            return "error";
        case read_status::end:
            return "end";
    }
    return "?";
}

template <typename T>
std::string real_text(T v, T sentinel) {
    if (std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(v) ==
        std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(sentinel))
        return "u";
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    char buf[64];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

// Runs one list input statement whose items are given by kinds ('i' integer, 's' single,
// 'd' double), with both branches declared, and describes the result: each item's value ("u"
// when unchanged) and the status.
std::string run_statement(std::string_view kinds) {
    std::vector<std::int32_t> ints(kinds.size(), integer_sentinel);
    std::vector<float> singles(kinds.size(), single_sentinel);
    std::vector<double> doubles(kinds.size(), double_sentinel);
    list_reader r;
    r.start(5, {"test", 1}, {.error = true, .end = true});
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'i') r.get_integer(ints[i]);
        if (kinds[i] == 's') r.get_single(singles[i]);
        if (kinds[i] == 'd') r.get_double(doubles[i]);
    }
    const read_status status = r.finish();
    std::string out;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == 'i') out += ints[i] == integer_sentinel ? "u" : std::to_string(ints[i]);
        if (kinds[i] == 's') out += real_text(singles[i], single_sentinel);
        if (kinds[i] == 'd') out += real_text(doubles[i], double_sentinel);
        out += ' ';
    }
    return out + status_name(status);
}

struct statement_case {
    const char* input;
    std::vector<const char*> kinds;     // one statement per entry
    std::vector<const char*> expected;  // its result
};

class list_input_table : public ::testing::TestWithParam<statement_case> {};

TEST_P(list_input_table, reads_as_listed) {
    const statement_case& c = GetParam();
    standard_units io(c.input);
    for (std::size_t s = 0; s < c.kinds.size(); ++s)
        EXPECT_EQ(run_statement(c.kinds[s]), c.expected[s])
            << "input [" << c.input << "] statement " << s + 1;
}

INSTANTIATE_TEST_SUITE_P(
    records_and_separators, list_input_table,
    ::testing::Values(
        statement_case{"1.5 2.5\n", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"1.5,2.5\n", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"1.5 , 2.5\n", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"1.5\t,\t2.5\n", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"\n   \n1.5\n2.5\n", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"1 2 3 4\n5 6\n", {"dd", "dd"}, {"1 2 ok", "5 6 ok"}},
        statement_case{"1,,2\n", {"dd"}, {"1 u ok"}}, statement_case{",5\n", {"dd"}, {"u 5 ok"}},
        statement_case{" , 5\n", {"dd"}, {"u 5 ok"}}, statement_case{",\n", {"dd"}, {"u u end"}},
        statement_case{"1,\n,3\n", {"ddd"}, {"1 u 3 ok"}},
        statement_case{"1 /\n", {"dd"}, {"1 u ok"}}, statement_case{"1/\n", {"dd"}, {"1 u ok"}},
        statement_case{"/\n", {"dd"}, {"u u ok"}}, statement_case{"1.\n5\n", {"dd"}, {"1 5 ok"}},
        statement_case{"1;5\n", {"dd"}, {"u u error"}}, statement_case{"7", {"dd"}, {"7 u end"}},
        statement_case{"7\n", {"dd"}, {"7 u end"}},
        statement_case{"1 2\n3 4", {"dd", "dd", "dd"}, {"1 2 ok", "3 4 ok", "u u end"}},
        statement_case{"1 2\r\n", {"dd"}, {"1 2 ok"}},
        statement_case{"1 2\r3 4", {"dd", "dd"}, {"1 2 ok", "u u end"}},
        statement_case{"skip me\n1 2\n", {"", "dd"}, {"ok", "1 2 ok"}},
        statement_case{"", {""}, {"end"}}, statement_case{"last line", {""}, {"end"}},
        statement_case{"1 x\n", {"dd"}, {"1 u error"}},
        statement_case{"1 !c\n", {"dd"}, {"1 u error"}}, statement_case{"", {"dd"}, {"u u end"}},
        statement_case{"infx 2\n", {"dd"}, {"inf u error"}},
        statement_case{"1 ix\n", {"dd"}, {"1 u error"}}));

INSTANTIATE_TEST_SUITE_P(repeat_counts, list_input_table,
                         ::testing::Values(statement_case{"3*7\n", {"dd"}, {"7 7 ok"}},
                                           statement_case{"2*\n", {"dd"}, {"u u ok"}},
                                           statement_case{"2*,\n", {"dd"}, {"u u ok"}},
                                           statement_case{
                                               "3* 4\n", {"ddd", "d"}, {"u u u ok", "u end"}},
                                           statement_case{"0*1\n", {"dd"}, {"u u error"}},
                                           statement_case{"00*1\n", {"dd"}, {"u u error"}},
                                           statement_case{"200000000*1\n", {"dd"}, {"1 1 ok"}},
                                           statement_case{"200000001*1\n", {"dd"}, {"u u error"}},
                                           statement_case{"3*5\n", {"iss"}, {"5 u u error"}},
                                           statement_case{"2*1.5 2\n", {"dsd"}, {"1.5 1.5 2 ok"}},
                                           statement_case{"2*0.1\n", {"ds"}, {"0.1 0.1 ok"}},
                                           statement_case{"2*inf\n", {"dd"}, {"u u error"}},
                                           statement_case{"-3*7\n", {"dd"}, {"u u error"}},
                                           statement_case{"1.5*2\n", {"dd"}, {"u u error"}},
                                           statement_case{"2*3 4\n", {"ii"}, {"3 3 ok"}},
                                           statement_case{"2*-3 4\n", {"iii"}, {"-3 -3 4 ok"}}));

INSTANTIATE_TEST_SUITE_P(
    integers, list_input_table,
    ::testing::Values(statement_case{"+12\n", {"i"}, {"12 ok"}},
                      statement_case{"12.\n", {"i"}, {"u error"}},
                      statement_case{"1e3\n", {"i"}, {"u error"}},
                      statement_case{"- 5\n", {"i"}, {"u error"}},
                      statement_case{"2147483647\n", {"i"}, {"2147483647 ok"}},
                      statement_case{"-2147483647\n", {"i"}, {"-2147483647 ok"}},
                      statement_case{"-2147483648\n", {"i"}, {"u error"}},
                      statement_case{"000000000000000000042\n", {"i"}, {"42 ok"}},
                      statement_case{"+5;6\n", {"ii"}, {"u u error"}},
                      statement_case{"inf\n", {"i"}, {"u error"}}));

INSTANTIATE_TEST_SUITE_P(
    reals, list_input_table,
    ::testing::Values(
        statement_case{
            ".5 5. 1e3 1D3 1.0+3 1.0-3\n", {"dddddd"}, {"0.5 5 1000 1000 1000 0.001 ok"}},
        statement_case{"2-1\n", {"d"}, {"0.2 ok"}}, statement_case{"1q3\n", {"d"}, {"u error"}},
        statement_case{"1e\n", {"d"}, {"u error"}}, statement_case{"1e+\n", {"d"}, {"u error"}},
        statement_case{"1.0.0\n", {"d"}, {"u error"}}, statement_case{"e5\n", {"d"}, {"u error"}},
        statement_case{"1e 5\n", {"dd"}, {"u u error"}},
        statement_case{"1e5.0\n", {"d"}, {"u error"}}, statement_case{"-\n", {"d"}, {"-0 ok"}},
        statement_case{".\n", {"d"}, {"0 ok"}}, statement_case{"+e5\n", {"d"}, {"0 ok"}},
        statement_case{"-.e5\n", {"d"}, {"-0 ok"}},
        statement_case{"inf -Infinity NaN nan(7ff)\n", {"dddd"}, {"inf -inf nan nan ok"}},
        statement_case{"-nan\n", {"d"}, {"-nan ok"}}, statement_case{"INF\n", {"s"}, {"inf ok"}},
        statement_case{"infin\n", {"d"}, {"u error"}}, statement_case{"nax\n", {"d"}, {"u error"}},
        statement_case{"nan(7fg)\n", {"d"}, {"u error"}},
        statement_case{"nan(7f\n", {"d"}, {"u error"}},
        statement_case{"1.5e999 -1e-999 0e999999\n", {"ddd"}, {"inf -0 0 ok"}},
        statement_case{"1e99999999999999999999999999999999999999999999999999\n", {"d"}, {"inf ok"}},
        statement_case{"1e-99999999999999999999999999999999999999999999999999\n", {"s"}, {"0 ok"}},
        statement_case{"0.1\n", {"s"}, {"0.1 ok"}},
        statement_case{"16777217 16777219\n", {"ss"}, {"16777216 16777220 ok"}},
        statement_case{
            "3.4028235677973366e38 3.4028235677973367e38\n", {"ss"}, {"3.4028235e+38 inf ok"}},
        statement_case{"9007199254740993\n", {"d"}, {"9007199254740992 ok"}},
        statement_case{"2.4703282292062328e-324 2.2250738585072012e-308\n",
                       {"dd"},
                       {"5e-324 2.2250738585072014e-308 ok"}},
        statement_case{"1.00000005960464477550\n", {"s"}, {"1.0000001 ok"}},
        statement_case{"000000.000000000000000000001e21\n", {"d"}, {"1 ok"}}));

// Plain numbers are taken straight from the record; everything else goes the general way, and
// the two must read alike wherever one hands over to the other.
INSTANTIATE_TEST_SUITE_P(
    plain_numbers, list_input_table,
    ::testing::Values(
        statement_case{"1.5 2.5", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"1.5\n2.5", {"dd", "d"}, {"1.5 2.5 ok", "u end"}},
        statement_case{"1.5e3\n-2.5d-1\n", {"dd"}, {"1500 -0.25 ok"}},
        statement_case{"1.5E+3 2.5D+1 3.5e-0 4.5+1 5.5-1\n", {"ddddd"}, {"1500 25 3.5 45 0.55 ok"}},
        statement_case{"1 2 3 4 5 6\n7 8 9\n", {"ddddddddd"}, {"1 2 3 4 5 6 7 8 9 ok"}},
        statement_case{"1\n\n  2\n,3\n", {"ddd"}, {"1 2 3 ok"}},
        statement_case{"1 , 2,3 ,4\t,\t5\n", {"ddddd"}, {"1 2 3 4 5 ok"}},
        statement_case{"1.5/2\n", {"dd"}, {"1.5 u ok"}},
        statement_case{"1.5\t2.5\r\n", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"1.5\r2.5\n", {"dd"}, {"1.5 2.5 ok"}},
        statement_case{"- . +.5 -5. 00.00 -0e7\n", {"dddddd"}, {"-0 0 0.5 -5 0 -0 ok"}},
        statement_case{"1.5,inf 2*3.25,,4\n", {"dddddd"}, {"1.5 inf 3.25 3.25 u 4 ok"}},
        statement_case{"1.5 2*\n7\n", {"dddd"}, {"1.5 u u 7 ok"}},
        statement_case{"12*\n", {"d"}, {"u ok"}}, statement_case{"1.5\xff\n", {"d"}, {"u error"}},
        statement_case{"1.5 2.5x\n", {"dd"}, {"1.5 u error"}},
        statement_case{"1.5e\n", {"d"}, {"u error"}},
        statement_case{"1.5e+ 2\n", {"dd"}, {"u u error"}},
        statement_case{"1.5.2\n", {"d"}, {"u error"}}, statement_case{".e5\n", {"d"}, {"0 ok"}},
        // 19 significant digits fit the 64-bit mantissa; 20, leading zeros aside, do not.
        statement_case{
            "1234567890123456789 9999999999999999999\n", {"dd"}, {"1234567890123456768 1e+19 ok"}},
        statement_case{"12345678901234567890 99999999999999999999\n",
                       {"dd"},
                       {"12345678901234567168 1e+20 ok"}},
        statement_case{"0.0001234567890123456789 000001234567890123456789e-5\n",
                       {"dd"},
                       {"0.00012345678901234567 12345678901234.568 ok"}},
        statement_case{"1.0000000000000000000 1.000000000000000000\n", {"dd"}, {"1 1 ok"}},
        statement_case{"9007199254740993.0 900719925474099.3e1\n",
                       {"dd"},
                       {"9007199254740992 9007199254740992 ok"}},
        // Halfway between two floats: the exact comparison decides, ties to even.
        statement_case{
            "8388608.5 8388609.5 8388608.50000001\n", {"sss"}, {"8388608 8388610 8388609 ok"}},
        statement_case{"4503599627370496.5 4503599627370497.5\n",
                       {"dd"},
                       {"4503599627370496 4503599627370498 ok"}},
        // Exponents far outside both formats, and runs of exponent digits of every length.
        statement_case{"1e400 1e-400 -1e400 -1e-400\n", {"dddd"}, {"inf 0 -inf -0 ok"}},
        statement_case{"1e39 1e-46 3.4028235e38\n", {"sss"}, {"inf 0 3.4028235e+38 ok"}},
        statement_case{"1e999999999999999999999 1d-99999999999999999\n", {"dd"}, {"inf 0 ok"}},
        statement_case{
            "1e0000000000000001 5e00000000000000000000000000001\n", {"dd"}, {"10 50 ok"}},
        statement_case{"1e9999999999999999 1e-9999999999999999\n", {"dd"}, {"inf 0 ok"}},
        statement_case{"0e999999999999999999 0.000e-99999\n", {"dd"}, {"0 0 ok"}},
        statement_case{"123456789012345678e-9999999999999999999\n", {"d"}, {"0 ok"}},
        // Separators that run over the end of a record, read straight from the records.
        statement_case{"1,\n2\n", {"dd"}, {"1 2 ok"}},
        statement_case{"1 ,\n,2\n", {"ddd"}, {"1 u 2 ok"}},
        statement_case{"1\n,\n2\n", {"dd"}, {"1 2 ok"}},
        statement_case{"1\n\n/\n2\n", {"dd", "d"}, {"1 u ok", "2 ok"}},
        statement_case{"1,\n/\n", {"ddd"}, {"1 u u ok"}},
        statement_case{"1\n   ", {"dd"}, {"1 u end"}},
        statement_case{"1\n\n\n", {"dd"}, {"1 u end"}},
        statement_case{"1.5\n2*3\n", {"ddd"}, {"1.5 3 3 ok"}},
        statement_case{"1.5\n-inf\n", {"ds"}, {"1.5 -inf ok"}},
        statement_case{"1\n2\n", {"di"}, {"1 2 ok"}},
        statement_case{"1\n  2.5x\n", {"dd"}, {"1 u error"}},
        // Integers stay with the general reader; reals after them are plain again.
        statement_case{"3 1.5 2.5\n", {"idd"}, {"3 1.5 2.5 ok"}}));

// The text-record read "(a)" into 100 characters, then what the next list read finds.
struct text_case {
    const char* input;
    const char* expected;  // the text without its trailing blanks, or "<end>"
};

class text_record_table : public ::testing::TestWithParam<text_case> {};

TEST_P(text_record_table, pads_or_cuts_to_length) {
    standard_units io(GetParam().input);
    char text[100];
    std::memset(text, '#', sizeof text);
    read_status s = recio::read_text_record(5, {"test", 70}, {.end = true}, text, sizeof text);
    std::string got;
    if (s == read_status::end) {
        got = "<end>";
        EXPECT_EQ(std::string(text, 100), std::string(100, '#'));
    } else {
        got.assign(text, 100);
        const auto last = got.find_last_not_of(' ');
        got.erase(last == std::string::npos ? 0 : last + 1);
    }
    EXPECT_EQ(got, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    titles, text_record_table,
    ::testing::Values(text_case{"My title\n", "My title"}, text_case{"\n", ""},
                      text_case{"Title\r\n", "Title"}, text_case{"\tA\n", "\tA"},
                      text_case{"a\rb\n", "a\rb"}, text_case{"", "<end>"},
                      text_case{"no line feed", "no line feed"},
                      text_case{"\xff\x80 high bytes\n", "\xff\x80 high bytes"}));

TEST(text_record, long_record_is_cut_and_its_rest_skipped) {
    std::string line(150, 'x');
    line[99] = 'y';
    standard_units io(line + "\n2 3\n");
    char text[100];
    ASSERT_EQ(recio::read_text_record(5, {"test", 70}, {.end = true}, text, 100), read_status::ok);
    EXPECT_EQ(std::string(text, 100), std::string(99, 'x') + "y");
    EXPECT_EQ(run_statement("dd"), "2 3 ok");
}

// An empty text (no storage, length 0) still uses up one record.
TEST(text_record, an_empty_text_takes_a_record) {
    standard_units io("skip me\n1 2\n");
    ASSERT_EQ(recio::read_text_record(5, {"test", 70}, {.end = true}, nullptr, 0), read_status::ok);
    EXPECT_EQ(run_statement("dd"), "1 2 ok");
}

TEST(text_record, follows_list_input_on_the_next_record) {
    standard_units io("1 2 rest\nTitle line\n");
    EXPECT_EQ(run_statement("d"), "1 ok");
    char text[100];
    ASSERT_EQ(recio::read_text_record(5, {"test", 70}, {.end = true}, text, 100), read_status::ok);
    EXPECT_EQ(std::string(text, 10), "Title line");
    EXPECT_EQ(std::string(text + 10, 90), std::string(90, ' '));
}

// A get outside a statement, before the reader's first start or after a finish, reads nothing:
// the item keeps its value and the next statement starts on the next record.
TEST(list_input, a_get_outside_a_statement_reads_nothing) {
    struct case_ {
        const char* name;
        bool statement_before;  // a statement that takes one item comes before the stray get
        double next;            // the first value of the statement after it
    };
    const case_ cases[] = {
        {"before the first start", false, 1},
        {"after a finish", true, 3},
    };
    for (const case_& c : cases) {
        standard_units io("1 2\n3 4\n");
        list_reader r;
        double a = 0;
        if (c.statement_before) {
            r.start(5, {"test", 1});
            r.get_double(a);
            r.finish();
        }
        double stray = -7;
        r.get_double(stray);
        EXPECT_EQ(stray, -7) << c.name;
        r.start(5, {"test", 2});
        double b = 0;
        r.get_double(b);
        EXPECT_EQ(r.finish(), read_status::ok) << c.name;
        EXPECT_EQ(b, c.next) << c.name;
    }
}

TEST(list_input, reads_records_longer_than_the_input_block) {
    std::string line(200000, ' ');
    line += "4.5";
    line += std::string(100000, ' ');
    line += "6.5\n7 8\n";
    standard_units io(line);
    EXPECT_EQ(run_statement("dd"), "4.5 6.5 ok");
    EXPECT_EQ(run_statement("dd"), "7 8 ok");
}

TEST(list_input, records_across_input_blocks_read_alike) {
    // Many short records, so that some straddle the 65536-byte input blocks at every offset.
    std::string text;
    const int count = 30000;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + ".25 -" + std::to_string(i) + "e-2\n";
    standard_units io(text);
    for (int i = 0; i < count; ++i) {
        const std::string expected = real_text(i + 0.25, double_sentinel) + " " +
                                     real_text(-(i / 100.0), double_sentinel) + " ok";
        ASSERT_EQ(run_statement("dd"), expected) << "record " << i + 1;
    }
    EXPECT_EQ(run_statement("d"), "u end");
}

TEST(list_input, records_of_every_length_near_the_line_feed_search) {
    // Records of 5 to 110 characters, ended by a line feed or a carriage return and a line feed:
    // on both sides of every 16-byte word of the search for the line feed, and past it.
    std::string text;
    for (int pad = 0; pad <= 100; ++pad)
        text += std::string(static_cast<std::size_t>(pad), ' ') + std::to_string(pad) + ".5 -1" +
                (pad % 2 == 0 ? "\n" : "\r\n");
    standard_units io(text);
    for (int pad = 0; pad <= 100; ++pad)
        ASSERT_EQ(run_statement("dd"), real_text(pad + 0.5, double_sentinel) + " -1 ok")
            << "padding " << pad;
    EXPECT_EQ(run_statement("d"), "u end");
}

TEST(list_input, a_last_record_without_line_feed_ignores_what_lies_past_the_input) {
    // One whole input block of 16-byte records, then two records, the last without a line feed:
    // the second block holds them at its start, and the first block's line feeds after them.
    std::string text;
    constexpr int block_records = 65536 / 16;
    for (int i = 0; i < block_records; ++i) {
        char record[17];
        std::snprintf(record, sizeof record, "%9d.5 2.5\n", i);
        text += record;
    }
    text += "5 6\n3 4";
    standard_units io(text);
    for (int i = 0; i < block_records; ++i)
        ASSERT_EQ(run_statement("dd"), real_text(i + 0.5, double_sentinel) + " 2.5 ok") << i;
    EXPECT_EQ(run_statement("dd"), "5 6 ok");
    EXPECT_EQ(run_statement("ddd"), "3 4 u end");
}

// The item reader and the plain scanner run one number grammar: a number reads alike straight
// from the record and after a repeat count, where the item reader takes it, plain or not (long
// mantissas, leading zeros, no digits on one side of the point, every exponent form, malformed).
TEST(list_input, a_number_reads_alike_after_a_repeat_count) {
    for (const char* text : {"1.5",
                             "-0.25e-3",
                             "+.5",
                             "5.",
                             "-0",
                             "00.00",
                             "1+300",
                             "1-400",
                             "7D+02",
                             "7e0",
                             "12345678901234567890123",
                             "-12345678901234567890.5e-3",
                             "0000000000000000000000012.5",
                             ".0000000000000000000000000000001234567890123456789012",
                             "1234567890123456789.0e+1",
                             "99999999999999999999e999",
                             "1e0000000000000000000000001",
                             "4.9406564584124654e-324",
                             "3.40282356779733661637539395458142568448e38",
                             "1.5x",
                             "1..5",
                             "1e",
                             "1e+",
                             "+-5"}) {
        const std::string t = text;
        standard_units io(t + "\n1*" + t + "\n" + t + "\n1*" + t + "\n");
        const std::string direct = run_statement("d");
        EXPECT_EQ(run_statement("d"), direct) << t;
        const std::string single = run_statement("s");
        EXPECT_EQ(run_statement("s"), single) << t;
    }
}

TEST(list_input, plain_scan_stops_at_the_terminator) {
    const std::string record = "  -12.5e+3,7 0.04";
    const char* const begin = record.data();
    const char* const end = begin + record.size();
    recio::decimal_mantissa m{};
    EXPECT_EQ(recio::detail::scan_plain_real(begin, begin + 2, end, m), begin + 10);
    EXPECT_EQ(m.digits, 125u);
    EXPECT_EQ(m.exponent, 2);
    EXPECT_TRUE(m.negative);
    EXPECT_EQ(recio::detail::scan_plain_real(begin, begin + 11, end, m), begin + 12);
    EXPECT_EQ(m.digits, 7u);
    EXPECT_EQ(recio::detail::scan_plain_real(begin, begin + 13, end, m), end);  // the record's end
    EXPECT_EQ(m.digits, 4u);
    EXPECT_EQ(m.exponent, -2);
    EXPECT_FALSE(m.negative);
    for (const char* text :
         {"", "-", ".", "inf", "2*3", "1e", "1e+", "1.5x", "1..5", "12345678901234567890"}) {
        const std::string t = text;
        EXPECT_EQ(recio::detail::scan_plain_real(t.data(), t.data(), t.data() + t.size(), m),
                  nullptr)
            << text;
    }
}

// The plain form, one character at a time: what scan_plain_real must give for [p, end).
struct plain_result {
    std::ptrdiff_t terminator = -1;  // offset from the record's start; -1 for "not plain"
    std::uint64_t digits = 0;
    std::int64_t exponent = 0;
    bool negative = false;
};

plain_result reference_plain(std::string_view record, std::size_t start) {
    constexpr std::int64_t saturation = 1'000'000'000'000'000;
    auto at = [&](std::size_t i) { return i < record.size() ? record[i] : '\0'; };
    auto digit = [&](std::size_t i) { return i < record.size() && at(i) >= '0' && at(i) <= '9'; };
    auto terminator = [&](std::size_t i) {
        return i == record.size() ||
               std::string_view(" \t\r\n,/").find(at(i)) != std::string_view::npos;
    };
    plain_result r;
    std::size_t i = start;
    if (at(i) == '+' || at(i) == '-') r.negative = at(i++) == '-';
    int mantissa_digits = 0, significant = 0;
    std::int64_t fraction = 0;
    for (bool point = false;; ++i) {
        if (digit(i)) {
            ++mantissa_digits;
            if (at(i) != '0' || significant > 0) {
                ++significant;
                r.digits = r.digits * 10 + static_cast<std::uint64_t>(at(i) - '0');
            }
            if (point) ++fraction;
        } else if (at(i) == '.' && !point && i < record.size()) {
            point = true;
        } else {
            break;
        }
    }
    if (mantissa_digits == 0 || significant > 19) return {};
    std::int64_t power = 0;
    if (!terminator(i)) {
        const char c = at(i);
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D')
            ++i;
        else if (c != '+' && c != '-')
            return {};
        bool minus = false;
        if (at(i) == '+' || at(i) == '-') minus = at(i++) == '-';
        if (!digit(i)) return {};
        for (; digit(i); ++i)
            if (power < saturation) power = power * 10 + (at(i) - '0');
        if (!terminator(i)) return {};
        if (minus) power = -power;
    }
    r.terminator = static_cast<std::ptrdiff_t>(i);
    r.exponent = power - fraction;
    return r;
}

// Scans record from every position and compares the result with the plain form's; adds to plain
// the positions where a plain number starts. The scans that convert as well must stop at the
// same place with the conversion of that mantissa, and leave their value alone where there is no
// plain number. The first difference fails the test and ends the comparison.
void compare_at_every_start(const std::string& record, std::size_t& plain) {
    const char* const begin = record.data();
    const char* const end = begin + record.size();
    for (std::size_t start = 0; start < record.size(); ++start) {
        const plain_result want = reference_plain(record, start);
        recio::decimal_mantissa got{};
        const char* const after = recio::detail::scan_plain_real(begin, begin + start, end, got);
        double d = double_sentinel;
        float f = single_sentinel;
        const std::string label = "[" + record + "] from " + std::to_string(start);
        ASSERT_EQ(recio::detail::scan_plain_real(begin, begin + start, end, d), after) << label;
        ASSERT_EQ(recio::detail::scan_plain_real(begin, begin + start, end, f), after) << label;
        if (want.terminator < 0) {
            ASSERT_EQ(after, nullptr) << label;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(d),
                      std::bit_cast<std::uint64_t>(double_sentinel));
            ASSERT_EQ(std::bit_cast<std::uint32_t>(f),
                      std::bit_cast<std::uint32_t>(single_sentinel));
            continue;
        }
        ++plain;
        ASSERT_EQ(after, begin + want.terminator) << label;
        ASSERT_EQ(got.digits, want.digits) << label;
        ASSERT_EQ(got.exponent, want.exponent) << label;
        ASSERT_EQ(got.negative, want.negative) << label;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(d),
                  std::bit_cast<std::uint64_t>(recio::to_binary64(got)))
            << label;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(f),
                  std::bit_cast<std::uint32_t>(recio::to_binary32(got)))
            << label;
    }
}

TEST(list_input, plain_scan_agrees_with_the_plain_form_everywhere_in_a_record) {
    // Records from pieces of numbers, so that every part of one falls at every offset of an
    // eight-character word and at every distance from the record's end.
    using namespace std::string_view_literals;
    // Codes that equal a terminator modulo 64 (a blank, a comma, a slash) are there too.
    const std::string_view pieces[] = {"0",
                                       "7",
                                       "12",
                                       "000",
                                       "345678",
                                       "99999999",
                                       ".",
                                       ".5",
                                       "-",
                                       "+",
                                       "e",
                                       "E",
                                       "d",
                                       "D",
                                       "e+",
                                       "e-",
                                       "E-1",
                                       "d+07",
                                       "-3",
                                       "+12",
                                       " ",
                                       ",",
                                       "/",
                                       "\t",
                                       "\r",
                                       "x",
                                       "q",
                                       "*",
                                       "\0"sv,
                                       "\xff",
                                       "`",
                                       "l",
                                       "o",
                                       "\xa0",
                                       "\xac",
                                       "1234567890123",
                                       "00000000000000000001",
                                       "12345678901234567890"};
    std::mt19937_64 rng(8);
    std::size_t plain = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string record;
        const int count = 1 + static_cast<int>(rng() % 7);
        for (int k = 0; k < count; ++k) {
            record += pieces[rng() % std::size(pieces)];
        }
        compare_at_every_start(record, plain);
        if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_GT(plain, 10000u);  // the pieces make plain numbers often enough to mean something
}

// Numbers of the shapes that tables of nine to seventeen digits have, "-1.23456789E-05" and
// its neighbours: mantissas that fill a word and go on, exponents of none to four digits, each
// at many distances from the record's start and end, before terminators and other characters.
TEST(list_input, plain_scan_agrees_with_the_plain_form_on_table_shapes) {
    using namespace std::string_view_literals;
    const std::string_view after[] = {"",  " ", ",", "/", "\t", "\r",   "x",   "5",
                                      ".", "e", "+", "-", "*",  "\0"sv, " 1.5"};
    std::mt19937_64 rng(15);
    auto digits = [&](std::string& s, std::uint64_t count) {
        for (std::uint64_t i = 0; i < count; ++i) s += static_cast<char>('0' + rng() % 10);
    };
    for (int n = 0; n < 20000; ++n) {
        std::string record(rng() % 12, ' ');
        if (rng() % 3 == 0) record += "+-"[rng() % 2];
        digits(record, rng() % 8 == 0 ? 0 : 1 + rng() % 3);
        if (rng() % 8 != 0) record += '.';
        digits(record, 4 + rng() % 14);
        if (rng() % 8 != 0) record += "eEdD"[rng() % 4];
        if (rng() % 6 != 0) record += "+-"[rng() % 2];
        digits(record, rng() % 5);
        record += after[rng() % std::size(after)];
        std::size_t plain = 0;
        compare_at_every_start(record, plain);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The conversion in the scan takes one floating-point operation where that is exact; under any
// other rounding mode it must still give the nearest value, the one found under round-to-nearest.
TEST(list_input, plain_scan_converts_alike_in_every_rounding_mode) {
    const std::string records[] = {"0.1",
                                   "0.3",
                                   "-0.3 ",
                                   "1.5e-3,",
                                   "12.75",
                                   "2.5E+2",
                                   "7e22",
                                   "2.2",
                                   "9007199254740993",
                                   "16777217",
                                   "4.35D-1",
                                   "123456789e-22",
                                   "-1.2345678901234567e-123",
                                   "8.98846567431158e+307"};
    auto scan = [](const std::string& r) {
        double d = 0;
        float f = 0;
        const char* const end = r.data() + r.size();
        EXPECT_NE(recio::detail::scan_plain_real(r.data(), r.data(), end, d), nullptr) << r;
        EXPECT_NE(recio::detail::scan_plain_real(r.data(), r.data(), end, f), nullptr) << r;
        return std::pair{std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint32_t>(f)};
    };
    std::vector<std::pair<std::uint64_t, std::uint32_t>> nearest;
    for (const std::string& r : records) nearest.push_back(scan(r));
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (std::size_t i = 0; i < std::size(records); ++i)
            EXPECT_EQ(scan(records[i]), nearest[i]) << records[i] << " in mode " << mode;
    }
    std::fesetround(FE_TONEAREST);
}

// binary32 values are found from one binary64 product, which lies within a few units of its last
// place of the exact value, unless that product lies too close to a midpoint between binary32
// values. Numbers at and next to those midpoints are where that could go wrong: each must give
// what the conversion of its mantissa gives, in every rounding mode.
TEST(list_input, plain_scan_rounds_binary32_midpoints) {
    std::vector<std::string> numbers;
    // Midpoints that are integers of at most 16 digits: (2^24 + odd) * 2^k.
    for (std::uint64_t odd = 1; odd < 64; odd += 2)
        for (int k = 0; k <= 28; ++k) numbers.push_back(std::to_string(((1u << 24) + odd) << k));
    // Near the midpoints of random normal binary32 values over the whole range: seventeen,
    // sixteen and fifteen digits of the midpoint, and nineteen digits of the binary64 values up
    // to 24 units of their last place either side of it, across the edge of the window that the
    // product's error calls for.
    std::mt19937_64 rng(32);
    for (int n = 0; n < 20000; ++n) {
        float f;
        do {
            f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0x7fffffffU);
        } while (!std::isnormal(f) || !std::isfinite(std::nextafter(f, HUGE_VALF)));
        const double midpoint = (double(f) + double(std::nextafter(f, HUGE_VALF))) / 2;
        char text[40];
        for (const char* layout : {"%.16e", "%.15e", "%.14e"}) {
            std::snprintf(text, sizeof text, layout, midpoint);
            numbers.push_back(text);
        }
        double below = midpoint, above = midpoint;
        for (int k = 1; k <= 24; ++k) {
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, HUGE_VAL);
            for (const double x : {below, above}) {
                std::snprintf(text, sizeof text, "%.18e", x);
                numbers.push_back(text);
            }
        }
    }
    auto check = [&](const char* mode_name) {
        for (const std::string& r : numbers) {
            const char* const end = r.data() + r.size();
            recio::decimal_mantissa m{};
            float f = 0;
            ASSERT_NE(recio::detail::scan_plain_real(r.data(), r.data(), end, m), nullptr) << r;
            ASSERT_NE(recio::detail::scan_plain_real(r.data(), r.data(), end, f), nullptr) << r;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(f),
                      std::bit_cast<std::uint32_t>(recio::to_binary32(m)))
                << r << " " << mode_name;
        }
    };
    check("to nearest");
    for (const auto& [mode, name] :
         {std::pair{FE_UPWARD, "upward"}, std::pair{FE_DOWNWARD, "downward"},
          std::pair{FE_TOWARDZERO, "toward zero"}}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        check(name);
        std::fesetround(FE_TONEAREST);
        if (HasFatalFailure()) return;
    }
}

TEST(list_input, digits_beyond_any_block_all_count) {
    // 0.1 followed by 100000 zeros and a 1: just above 0.1, and still nearest to it.
    std::string number = "0.1" + std::string(100000, '0') + "1";
    standard_units io(number + "\n");
    EXPECT_EQ(run_statement("d"), "0.1 ok");
}

TEST(list_input, record_limit_is_an_error) {
    standard_units io("12345678901\n1 2\n");
    recio::detail::units().record_limit = 10;
    EXPECT_EQ(run_statement("dd"), "u u error");
    recio::detail::units().record_limit = recio::detail::default_record_limit;
}

TEST(list_input, record_limit_met_between_two_items_is_an_error) {
    standard_units io("1 2\n12345678901\n");
    recio::detail::units().record_limit = 10;
    EXPECT_EQ(run_statement("ddd"), "1 2 u error");
    recio::detail::units().record_limit = recio::detail::default_record_limit;
}

// Without the matching branch, a failing statement ends the program with the fatal report, whose
// notice line says where in the input the read failed.
struct fatal_case {
    const char* input;
    const char* kinds;
    const char* reason;
    const char* where;  // the notice line after "No traceback of the calls is available; "
};

// text as a regular expression that matches just it.
std::string literal_pattern(std::string_view text) {
    std::string pattern;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) pattern += '\\';
        pattern += c;
    }
    return pattern;
}

class fatal_reasons : public ::testing::TestWithParam<fatal_case> {};

TEST_P(fatal_reasons, report_the_reason_and_item) {
    const fatal_case& c = GetParam();
    EXPECT_EXIT(
        {
            standard_units io(c.input);
            recio::init_units(io.input.fd, io.output.fd, 2);
            std::int32_t i = 0;
            float s = 0;
            double d = 0;
            list_reader r;
            r.start(5, {"prog", 42});
            for (const char* k = c.kinds; *k != '\0'; ++k) {
                if (*k == 'i') r.get_integer(i);
                if (*k == 's') r.get_single(s);
                if (*k == 'd') r.get_double(d);
            }
            r.finish();
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        std::string("At line 42 of file prog \\(Unit 5\\)\n") +
            literal_pattern(std::string("No traceback of the calls is available; ") + c.where +
                            ".\n") +
            ".*: " + literal_pattern(c.reason) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    every_reason, fatal_reasons,
    ::testing::Values(
        fatal_case{"", "d", "End of file", "the input is empty"},
        fatal_case{"", "", "End of file", "the input is empty"},
        fatal_case{"1\n\n", "dd", "End of file", "the input ends after line 2"},
        fatal_case{"1.5 x\n", "dd", "Bad real number in item 2 of list input",
                   "the failing item is \"x\" at input line 1, column 5"},
        fatal_case{"\n1 2 3.5\n", "iii", "Bad integer for item 3 in list input",
                   "the failing item is \"3.5\" at input line 2, column 5"},
        fatal_case{"99999999999\n", "i", "Integer overflow while reading item 1",
                   "the failing item is \"99999999999\" at input line 1, column 1"},
        fatal_case{"infinite\n", "d", "Bad infinity in item 1 of list input",
                   "the failing item is \"infinite\" at input line 1, column 1"},
        fatal_case{"1 ix\n", "dd", "Bad infinity in item 2 of list input",
                   "the failing item is \"ix\" at input line 1, column 3"},
        fatal_case{"nope\n", "d", "Bad not-a-number in item 1 of list input",
                   "the failing item is \"nope\" at input line 1, column 1"},
        fatal_case{"1 0*5\n", "dd", "Zero repeat count in item 2 of list input",
                   "the failing item is \"0*5\" at input line 1, column 3"},
        fatal_case{"999999999*5\n", "d", "Repeat count overflow in item 1 of list input",
                   "the failing item is \"999999999*5\" at input line 1, column 1"},
        fatal_case{" 3*5\n", "iss", "Read type INTEGER where REAL was expected for item 2",
                   "the failing item is \"3*5\" at input line 1, column 2"},
        fatal_case{"2*5.0\n", "si", "Read type REAL where INTEGER was expected for item 2",
                   "the failing item is \"2*5.0\" at input line 1, column 1"}));

// A reader started again on its unit without a finish ends its unfinished statement's record,
// as finish would: the new statement reads from the next record.
TEST(list_input, a_reader_started_again_without_finish_goes_on_at_the_next_record) {
    standard_units io("1 2\n3 4\n");
    list_reader r;
    double a = double_sentinel, b = double_sentinel;
    r.start(5, {"test", 1});
    r.get_double(a);
    r.start(5, {"test", 2});
    r.get_double(b);
    EXPECT_EQ(r.finish(), read_status::ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 3);
}

// A statement on a unit that another reader's statement holds is refused; with an error branch
// it returns error, and the holder reads on.
TEST(list_input, a_statement_on_a_unit_another_reader_holds_takes_its_error_branch) {
    standard_units io("1 2\n");
    list_reader holder, other;
    double a = double_sentinel, b = double_sentinel, c = double_sentinel;
    holder.start(5, {"test", 1});
    holder.get_double(a);
    other.start(5, {"test", 2}, {.error = true});
    other.get_double(c);
    EXPECT_EQ(other.finish(), read_status::error);
    EXPECT_EQ(recio::last_failure().reason,
              "Cannot start a statement on a unit while another statement on it is in progress");
    EXPECT_EQ(c, double_sentinel);
    holder.get_double(b);
    EXPECT_EQ(holder.finish(), read_status::ok);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

// A slash ends the statement, and ended_by_slash says so; the rest of its record is not read.
TEST(list_input, ended_by_slash_tells_a_slash_from_the_last_item) {
    standard_units io("1 / 2\n3 4\n");
    list_reader r;
    double a = double_sentinel, b = double_sentinel;
    r.start(5, {"test", 1});
    r.get_double(a);
    r.get_double(b);
    EXPECT_EQ(r.finish(), read_status::ok);
    EXPECT_TRUE(r.ended_by_slash());
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, double_sentinel);
    r.start(5, {"test", 2});
    r.get_double(a);
    r.get_double(b);
    EXPECT_EQ(r.finish(), read_status::ok);
    EXPECT_FALSE(r.ended_by_slash());
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
}

// Where the last failed read of a unit failed, and the line its reads have reached.
TEST(list_input, last_read_failure_and_input_line) {
    const struct {
        const char* name;
        std::string input;
        std::vector<const char*> kinds;  // one statement per entry; the last one fails
        std::int64_t line, column;
        std::string item;
        bool end;
    } cases[] = {
        {"an item on a later line", "1 2\n\n  3 4x 5\n", {"dd", "dd"}, 3, 5, "4x", false},
        {"an item at a line's end", "1\n2e\n", {"dd"}, 2, 1, "2e", false},
        {"after a byte-order mark",
         "\xEF\xBB\xBF"
         "1 x\n",
         {"dd"},
         1,
         3,
         "x",
         false},
        {"a byte-order mark later is data",
         "1 2\n\xEF\xBB\xBF"
         "3 4\n",
         {"dd", "dd"},
         2,
         1,
         "\xEF\xBB\xBF"
         "3",
         false},
        {"the end after a last line without line feed", "1 2\n3", {"dd", "dd"}, 2, 0, "", true},
        {"the end after blank lines", "1 2\n\n \n", {"dd", "d"}, 3, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standard_units io(c.input);
        std::string result;
        for (const char* kinds : c.kinds) result = run_statement(kinds);
        const recio::input_position p = recio::last_read_failure(5);
        EXPECT_EQ(p.line, c.line) << result;
        EXPECT_EQ(p.column, c.column);
        EXPECT_EQ(p.item, c.item);
        EXPECT_EQ(p.end_of_input, c.end);
        EXPECT_EQ(recio::input_line(5), c.line);
    }
    standard_units io("1 2 9\n\n3\n4\n");
    EXPECT_EQ(recio::input_line(5), 0);
    EXPECT_EQ(run_statement("dd"), "1 2 ok");
    EXPECT_EQ(recio::input_line(5), 1);
    EXPECT_EQ(run_statement("dd"), "3 4 ok");
    EXPECT_EQ(recio::input_line(5), 4);
    EXPECT_EQ(recio::last_read_failure(5).line, 0);
    EXPECT_EQ(recio::last_read_failure(9).line, 0);
}

// What each statement notes: the line of its first item when a later item came from a later
// line, and its first real item without digits. Each statement starts afresh.
TEST(list_input, notes_of_each_statement) {
    struct noted {
        std::int64_t spread_from_line;
        std::int64_t digitless_line, digitless_column;
        std::string digitless_item;
    };
    const struct {
        const char* name;
        std::string input;
        std::vector<noted> statements;  // two doubles a statement
    } cases[] = {
        {"one pair a line", "1 2\n3 4 5\n", {{0, 0, 0, ""}, {0, 0, 0, ""}}},
        {"blank lines before a pair", "1 2\n\n\n  3 4\n", {{0, 0, 0, ""}, {0, 0, 0, ""}}},
        {"a value on the next line", "1\n2\n3 4\n", {{1, 0, 0, ""}, {0, 0, 0, ""}}},
        {"a value after blank lines", "1 2\n3\n\n \n4\n", {{0, 0, 0, ""}, {2, 0, 0, ""}}},
        {"a comma at a line's end", "1,\n2\n", {{1, 0, 0, ""}}},
        {"copies of a repeat constant", "2*7\n3 4\n", {{0, 0, 0, ""}, {0, 0, 0, ""}}},
        {"a slash", "1 /\n3 4\n", {{0, 0, 0, ""}, {0, 0, 0, ""}}},
        {"signs and points alone",
         "1 -\n+ .\n3 4\n",
         {{0, 1, 3, "-"}, {0, 2, 1, "+"}, {0, 0, 0, ""}}},
        {"an exponent without digits before it", "-.e5 1\n", {{0, 1, 1, "-.e5"}}},
        {"a repeat constant without digits", "1 2*.\n", {{0, 1, 3, "2*."}}},
        {"zeros are digits", "0 -0.\n.0 0e5\n", {{0, 0, 0, ""}, {0, 0, 0, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        standard_units io(c.input);
        list_reader r;
        const recio::list_input_notes& notes = r.notes();
        for (std::size_t k = 0; k < c.statements.size(); ++k) {
            SCOPED_TRACE("statement " + std::to_string(k + 1));
            double a = 0, b = 0;
            r.start(5, {"test", 1}, {.error = true, .end = true});
            r.get_double(a);
            r.get_double(b);
            EXPECT_EQ(r.finish(), read_status::ok);
            const noted& want = c.statements[k];
            EXPECT_EQ(notes.spread_from_line, want.spread_from_line);
            EXPECT_EQ(notes.digitless.line, want.digitless_line);
            if (want.digitless_line == 0) continue;
            EXPECT_EQ(notes.digitless.column, want.digitless_column);
            EXPECT_EQ(notes.digitless.item, want.digitless_item);
        }
    }
}

TEST(list_input, fatal_report_keeps_held_output_between_locus_and_reason) {
    EXPECT_EXIT(
        {
            standard_units io("x\n");
            recio::init_units(io.input.fd, io.output.fd, 2);
            recio::detail::unit* err = recio::detail::begin_statement(
                0, {"prog", 1}, recio::detail::transfer::write, nullptr);
            recio::detail::write_record(*err, "held line");
            double d = 0;
            list_reader r;
            r.start(5, {"prog", 7});
            r.get_double(d);
            r.finish();
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        "At line 7 of file prog \\(Unit 5\\)\n[^\n]*\nheld line\n[^\n]*: Bad real number in item "
        "1");
}

}  // namespace
