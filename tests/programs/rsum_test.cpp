// End-to-end: the real rsum on small data sets, in a directory of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using namespace recio::testing;

// RSUM_PATH has to be a string literal supplied by the build. The child in run_with_argument
// changes directory before execl, so a relative path would be looked up from the scratch
// directory.
constexpr const char* rsum = RSUM_PATH;

// Splits at blanks only, so a tab stays inside its field. Runs of blanks count as one separator,
// and an empty or blank line gives an empty vector: " 0.1 0.2 5." gives "0.1", "0.2" and "5.".
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        // With trailing blanks the skip above reaches the end of the line; without this break an
        // empty field would be added.
        if (at == line.size()) break;
        // The last field has no blank after it, so find returns npos; the minimum turns that into
        // the line's length.
        const std::size_t end = std::min(line.find(' ', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// Each call gets a scratch directory of its own, so no case can see files left by another.
run_result run(const std::string& input) {
    scratch_dir dir;
    return run_program(rsum, dir, {.input = input});
}

// The title line of the echo: "  Input:" and the first 80 characters of the title, blank-padded.
std::string title_line(const std::string& title) {
    // The cut and the resize together give exactly 80 characters for a title of any length, so the
    // whole line is 88.
    std::string shown = title.substr(0, 80);
    shown.resize(80, ' ');
    return "  Input:" + shown;
}

// The three echo lines of one set; header is the "  Reading ..." line as it should appear.
std::string echo(const std::string& title, const std::string& header) {
    // The leading line feed makes an empty line. In the split standard error of one set, index 0
    // is therefore empty, 1 is the title, 2 the header and 3 the report.
    return "\n" + title_line(title) + "\n" + header + "\n";
}

// What one set should produce, computed here in binary32 in the driver's order of operations.
struct expected_set {
    // The three table columns, one element per point; expect_table takes the expected number of
    // rows from r.
    std::vector<float> r, ra, b;
    float volume = 0, rms = 0;
};

// Needs b to be at least as long as a. The start radius is no parameter because it affects only
// the echo. An empty a leaves the sums at zero and makes rms NaN.
expected_set compute(float h, const std::vector<float>& a, const std::vector<float>& b) {
    expected_set e;
    float q = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Each radius comes from its index, not from adding h repeatedly, so every r is rounded
        // once. For h = 0.1f, point 9 gives 0.90000004, which a running sum need not give.
        const float r = h * static_cast<float>(i);
        const float ra = r * a[i];
        // The parentheses matter: the square is rounded to binary32 before h is applied, so a very
        // small ra can vanish here even when h is large.
        const float g = h * (ra * ra);
        e.volume = e.volume + g;
        // Multiplying by r on both sides of g fixes the rounding order. Writing r * r * g instead
        // could change the last bit of q and so the reported radius.
        q = q + ((r * g) * r);
        e.r.push_back(r);
        e.ra.push_back(ra);
        e.b.push_back(b[i]);
    }
    // The float overload of sqrt keeps this step in single precision. When volume is zero, so is
    // q, and 0/0 gives NaN instead of stopping.
    e.rms = std::sqrt(q / e.volume);
    return e;
}

// True when v is exactly halfway between two neighbours with the given number of decimals, the
// one case where printf's rounding and the field's may part.
bool is_decimal_tie(float v, int decimals) {
    // 160 decimals show any binary32 value exactly, since the smallest, 2^-149, needs 149. With at
    // most 39 digits before the point and a sign, the text fits in 256. v must be finite, because
    // the text of a NaN or infinity has no point to find.
    char text[256];
    std::snprintf(text, sizeof text, "%.160f", static_cast<double>(v));
    const char* point = std::strchr(text, '.');
    // What follows the decimals that are kept. For 0.03125 and 4 decimals, "0312" is kept and
    // "5000..." remains, which strips to "5": a tie. 0.03126 would leave more than a single 5 and
    // is none.
    std::string rest(point + 1 + decimals);
    while (!rest.empty() && rest.back() == '0') rest.pop_back();
    return rest == "5";
}

// Usable for finite values only: printf writes a NaN as "nan" where the program writes "NaN", so
// the zero-volume tests spell their line out. A volume of 1000 or more would also widen the field
// past 8 characters.
std::string report_line(float volume, float rms) {
    char text[128];
    std::snprintf(text, sizeof text, " Wfntn volume integral =%8.4f, rms radius =%8.3f",
                  static_cast<double>(volume), static_cast<double>(rms));
    return text;
}

// The significant digits of a written real: sign, point, exponent and padding zeros removed.
std::string significant_digits(std::string text) {
    // The exponent goes first, or its digits would be counted: "1.E+7" must give "1", not "17".
    if (const auto e = text.find_first_of("eE"); e != std::string::npos) text.resize(e);
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    // Zeros before the first nonzero digit only place the point, so "0.0137" gives "137". A zero
    // has no such digit; the minimum then erases everything and the result is empty, for "0." and
    // "0e+00" alike.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

// Each table row reads back as exactly r, r*A and B, in the fewest digits that do so.
void expect_table(const std::vector<std::string>& rows, const expected_set& e) {
    // Callers must remove the closing " &" line first. A failed ASSERT here leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(rows.size(), e.r.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto fields = fields_of(rows[i]);
        ASSERT_EQ(fields.size(), 3u) << "row " << i + 1 << ": " << rows[i];
        // Rebuilding the line from its fields pins the layout: one blank before each field, none
        // doubled and none at the end.
        EXPECT_EQ(rows[i], " " + fields[0] + " " + fields[1] + " " + fields[2]);
        const float want[3] = {e.r[i], e.ra[i], e.b[i]};
        for (int k = 0; k < 3; ++k) {
            const float got = std::strtof(fields[k].c_str(), nullptr);
            // Comparing bytes instead of using == tells -0 from 0, which a set with a negative
            // zero in B relies on.
            EXPECT_EQ(std::memcmp(&got, &want[k], sizeof got), 0)
                << "row " << i + 1 << " field " << k + 1 << ": " << fields[k];
            char shortest[64];
            // Without a precision, to_chars writes the fewest digits that read back as the same
            // binary32 value. Only the number of digits is compared, because the notation may
            // differ and the check above has already settled the value.
            const auto end = std::to_chars(shortest, shortest + sizeof shortest, want[k],
                                           std::chars_format::scientific);
            EXPECT_EQ(significant_digits(fields[k]).size(),
                      significant_digits(std::string(shortest, end.ptr)).size())
                << "row " << i + 1 << " field " << k + 1 << ": " << fields[k];
        }
    }
}

// per_line must not be 0. With 7, a line feed follows items 7, 14, 21 and so on, and blanks
// separate the rest.
std::string numbers_text(const std::vector<float>& values, int per_line) {
    std::string text;
    char item[32];
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Nine significant digits are enough to identify any binary32 value, so the program reads
        // back the very numbers that compute was given.
        std::snprintf(item, sizeof item, "%.9g", static_cast<double>(values[i]));
        text += item;
        text += (i + 1) % static_cast<std::size_t>(per_line) == 0 ? "\n" : " ";
    }
    // Closes an unfinished last line, so that the next array starts on a new record. An empty
    // vector becomes one empty line.
    if (text.empty() || text.back() != '\n') text += "\n";
    return text;
}

const std::string worked_input = "Test wave function\n3 0.1 0.0\n1.0 2.0 3.0\n4.0 5.0 6.0\n";
// By hand: r*A is 0, 0.2 and 0.6, so V = 0.1 * (0.04 + 0.36) = 0.04. The weighted sum is 0.1² *
// 0.004 + 0.2² * 0.036 = 0.00148, and sqrt(0.00148 / 0.04) is about 0.192.
const std::string worked_err =
    echo("Test wave function",
         "  Reading    3 data points at   0.1000 intervals, starting from r =  0.0000") +
    " Wfntn volume integral =  0.0400, rms radius =   0.192\n";
// Columns are r, r*A and B; " &" closes the set.
const std::string worked_out = " 0. 0. 4.\n 0.1 0.2 5.\n 0.2 0.6 6.\n &\n";

// The expected texts are literals, so this test does not depend on compute or report_line being
// right.
TEST(rsum, worked_example) {
    const run_result r = run(worked_input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, worked_err);
    EXPECT_EQ(r.out, worked_out);
}

TEST(rsum, worked_example_matches_single_precision_arithmetic) {
    const expected_set e = compute(0.1f, {1, 2, 3}, {4, 5, 6});
    // The decimals match the formats in report_line, 4 for the volume and 3 for the radius. A tie
    // would make the comparison depend on a rounding rule and not on the sums.
    ASSERT_FALSE(is_decimal_tie(e.volume, 4) || is_decimal_tie(e.rms, 3));
    const run_result r = run(worked_input);
    EXPECT_EQ(lines_of(r.err).back(), report_line(e.volume, e.rms));
    auto rows = lines_of(r.out);
    // Drops the closing " &", which is not a table row.
    rows.pop_back();
    expect_table(rows, e);
}

// Free-form layouts of the worked example's numbers: all read the same values.
TEST(rsum, values_may_be_spread_over_records_and_separated_freely) {
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"header and arrays one value per line",
         "Test wave function\n3\n0.1\n0.0\n1.0\n2.0\n3.0\n4.0\n5.0\n6.0\n"},
        {"blank lines before each statement's first value",
         "Test wave function\n\n   \n3 0.1 0.0\n\n1.0 2.0 3.0\n\t\n4.0 5.0 6.0\n"},
        {"commas, tabs and carriage returns",
         "Test wave function\r\n3,0.1,\t0.0\r\n1.0 ,2.0,\r\n3.0\n4.,5.,6.\n"},
        {"values after the last item are never read",
         "Test wave function\n3 0.1 0.0 junk\n1.0 2.0 3.0 x y\n4.0 5.0 6.0 7 8 9 / bad\n"},
        {"exponent forms and points", "Test wave function\n3 1e-1 .0\n1 2d0 30e-1\n4,5.,+6\n"},
        {"last line without line feed", "Test wave function\n3 0.1 0.0\n1.0 2.0 3.0\n4.0 5.0 6.0"},
    };
    // All cases share one expected output and one expected report, so a layout may change neither
    // the table nor the echo.
    for (const auto& c : cases) {
        const run_result r = run(c.input);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, worked_out) << c.name;
        EXPECT_EQ(r.err, worked_err) << c.name;
    }
}

TEST(rsum, repeat_counts_fill_arrays) {
    // "3*7" stands for three sevens and fills the whole second array from a single item.
    const run_result r = run("Test wave function\n3 0.1 0\n1 2 3\n3*7\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " 0. 0. 7.\n 0.1 0.2 7.\n 0.2 0.6 7.\n &\n");
}

// Sets whose volume integral is zero: the rms radius is 0/0, a NaN.
TEST(rsum, zero_volume_sets_report_nan) {
    // NaN is set right in the 8 characters of the radius field, hence five blanks before it.
    const std::string nan_report = " Wfntn volume integral =  0.0000, rms radius =     NaN\n";
    const struct {
        const char* name;
        std::string input, err, out;
    } cases[] = {
        {"count 0 uses up one record for each array, whatever it holds",
         "T\n0 0.1 0\nnot read 1\nnot read 2\n",
         echo("T", "  Reading    0 data points at   0.1000 intervals, starting from r =  0.0000") +
             nan_report,
         " &\n"},
        {"a negative count behaves as 0", "T\n-5 0.1 0\nx\ny\n",
         echo("T", "  Reading   -5 data points at   0.1000 intervals, starting from r =  0.0000") +
             nan_report,
         " &\n"},
        {"step 0", "T\n2 0 0\n1 2\n3 4\n",
         echo("T", "  Reading    2 data points at   0.0000 intervals, starting from r =  0.0000") +
             nan_report,
         " 0. 0. 3.\n 0. 0. 4.\n &\n"},
        {"a first array of zeros", "T\n2 0.5 0\n0 0\n3 4\n",
         echo("T", "  Reading    2 data points at   0.5000 intervals, starting from r =  0.0000") +
             nan_report,
         " 0. 0. 3.\n 0.5 0. 4.\n &\n"},
    };
    for (const auto& c : cases) {
        const run_result r = run(c.input);
        // A NaN radius is a result, not an error: the status stays 0 and the set is still closed.
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// h = 2^40 and A(2) = 2^-120 make r A = 2^-80, whose binary32 square 2^-160 is zero: the
// square comes before the product with h, so V is zero, not the 2^-120 that (h r A) r A gives.
TEST(rsum, a_square_below_the_binary32_range_counts_as_zero) {
    // Both are powers of two and so exact in binary32. The input below gives the same two values
    // in decimal: 1099511627776 is 2^40, and 7.52316385e-37 reads back as 2^-120.
    const float h = std::ldexp(1.0f, 40), a2 = std::ldexp(1.0f, -120);
    const expected_set e = compute(h, {0, a2}, {0, 0});
    // Makes sure the reference itself loses the square; if the arithmetic here kept extra range,
    // the fixture would prove nothing.
    ASSERT_EQ(e.volume, 0.0f);
    const run_result r = run("T\n2 1099511627776 0\n0 7.52316385e-37\n0 0\n");
    EXPECT_EQ(r.status, 0);
    const auto err_lines = lines_of(r.err);
    ASSERT_EQ(err_lines.size(), 4u) << r.err;
    EXPECT_EQ(err_lines[3], " Wfntn volume integral =  0.0000, rms radius =     NaN");
    auto rows = lines_of(r.out);
    ASSERT_EQ(rows.size(), 3u);
    rows.pop_back();
    // r = 2^40 and r*A = 2^-80 are themselves representable, so the row must still show both
    // exactly; only the square is lost.
    expect_table(rows, e);
}

TEST(rsum, count_zero_leaves_the_following_set_in_step) {
    // The empty set still takes the records "1 2 3" and "4 5 6". If it took fewer, one of them
    // would be read as the next title and "Second" as a header.
    const run_result r = run("T\n0 0.1 0\n1 2 3\n4 5 6\nSecond\n1 2 0\n3\n4\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, " &\n 0. 0. 4.\n &\n");
    const auto err_lines = lines_of(r.err);
    // Four lines for each set, so the second set's title is at index 5 and its header at 6.
    ASSERT_EQ(err_lines.size(), 8u) << r.err;
    EXPECT_EQ(err_lines[5], title_line("Second"));
    EXPECT_EQ(err_lines[6],
              "  Reading    1 data points at   2.0000 intervals, starting from r =  0.0000");
}

TEST(rsum, capacity_of_ten_thousand_points_is_accepted) {
    const run_result r = run("Full\n10000 0.001 0\n10000*0.5\n10000*2\n");
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 400);
    const auto err_lines = lines_of(r.err);
    ASSERT_EQ(err_lines.size(), 4u);
    // The count has a field of four characters; 10000 needs five and is shown as asterisks,
    // although the set is accepted.
    EXPECT_EQ(err_lines[2],
              "  Reading **** data points at   0.0010 intervals, starting from r =  0.0000");
    const expected_set e =
        compute(0.001f, std::vector<float>(10000, 0.5f), std::vector<float>(10000, 2.0f));
    ASSERT_FALSE(is_decimal_tie(e.volume, 4) || is_decimal_tie(e.rms, 3));
    EXPECT_EQ(err_lines[3], report_line(e.volume, e.rms));
    auto rows = lines_of(r.out);
    // 10000 rows and the closing " &".
    ASSERT_EQ(rows.size(), 10001u);
    EXPECT_EQ(rows.back(), " &");
    rows.pop_back();
    expect_table(rows, e);
}

TEST(rsum, count_above_capacity_stops_before_reading_the_arrays) {
    // The lines after the header would be a bad array if they were read.
    const run_result r = run("Too big\n10001 0.1 0\nnot numbers\nat all\nNext\n1 1 0\n1\n1\n");
    // Running out of room has a status of its own, 3, apart from the 2 that expect_fatal requires
    // for bad input.
    EXPECT_EQ(r.status, 3);
    // The echo comes before the capacity stop, so it is present, but no volume report follows.
    EXPECT_EQ(r.err,
              echo("Too big",
                   "  Reading **** data points at   0.1000 intervals, starting from r =  0.0000") +
                  "  Only room to read in  10000  potential points, not  10001\n");
    EXPECT_EQ(r.out, "");
}

TEST(rsum, capacity_stop_keeps_earlier_sets) {
    // 2147483647 is the largest 32-bit signed integer. It reads without error and fails on
    // capacity, while one more is an integer overflow, tested with the input errors.
    const run_result r = run(worked_input + "Huge\n2147483647 1 0\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, worked_out);
    EXPECT_EQ(r.err, worked_err +
                         echo("Huge",
                              "  Reading **** data points at   1.0000 intervals, "
                              "starting from r =  0.0000") +
                         "  Only room to read in  10000  potential points, not  2147483647\n");
}

TEST(rsum, titles_are_cut_at_80_shown_and_100_read) {
    const std::string digits = "1234567890";
    std::string long_title;
    for (int i = 0; i < 15; ++i) long_title += digits;  // 150 characters
    const struct {
        const char* name;
        std::string title_record, shown;
    } cases[] = {
        {"empty", "", ""},
        {"exactly 80", long_title.substr(0, 80), long_title.substr(0, 80)},
        {"81 characters", long_title.substr(0, 81), long_title.substr(0, 80)},
        {"100 characters", long_title.substr(0, 100), long_title.substr(0, 80)},
        // The rest of a longer record is skipped: the next line is the header.
        {"150 characters ending like a header", long_title.substr(0, 140) + " 9 9 9",
         long_title.substr(0, 80)},
        {"leading blanks and a tab kept", "  \tIndented", "  \tIndented"},
        {"carriage return before the line feed dropped", "Title\r", "Title"},
        {"bytes above 0x7f kept", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) {
        // A valid one-point set follows each title. If the rest of a long title were taken as the
        // next record, it would stand where the header belongs and the status or the table would
        // be wrong.
        const run_result r = run(c.title_record + "\n1 1 0\n2\n3\n");
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, " 0. 0. 3.\n &\n") << c.name;
        const auto err_lines = lines_of(r.err);
        ASSERT_EQ(err_lines.size(), 4u) << c.name;
        EXPECT_EQ(err_lines[1], title_line(c.shown)) << c.name;
        // 8 characters of label and 80 of title. The count is in bytes, so a two-byte character
        // takes two of the 80.
        EXPECT_EQ(err_lines[1].size(), 88u) << c.name;
    }
}

TEST(rsum, several_sets_each_closed_and_reported) {
    // The second set is shorter than the first: nothing of the first set's arrays shows in it.
    const std::string input = worked_input +
                              "A much longer title for the second set\n2 0.5 9\n10 20\n-1 -2\n" +
                              "Third\n2 0.25 0\n7 8\n9 10\n";
    const run_result r = run(input);
    EXPECT_EQ(r.status, 0);
    // Here r*A is 0 and 10, so V = 0.5 * 100 = 50. The weighted sum is 0.5 * 50 * 0.5 = 12.5, and
    // sqrt(12.5 / 50) = 0.5. The start radius 9 in the input takes no part.
    const expected_set second = compute(0.5f, {10, 20}, {-1, -2});
    const expected_set third = compute(0.25f, {7, 8}, {9, 10});
    EXPECT_EQ(r.out,
              worked_out + " 0. 0. -1.\n 0.5 10. -2.\n &\n" + " 0. 0. 9.\n 0.25 2. 10.\n &\n");
    EXPECT_EQ(
        r.err,
        worked_err +
            echo("A much longer title for the second set",
                 "  Reading    2 data points at   0.5000 intervals, starting from r =  9.0000") +
            report_line(second.volume, second.rms) + "\n" +
            echo("Third",
                 "  Reading    2 data points at   0.2500 intervals, starting from r =  0.0000") +
            report_line(third.volume, third.rms) + "\n");
    // Ties compute and report_line to a literal, so that an error in these helpers cannot go
    // unnoticed in the comparison above.
    EXPECT_EQ(report_line(second.volume, second.rms),
              " Wfntn volume integral = 50.0000, rms radius =   0.500");
}

TEST(rsum, radii_for_step_a_tenth) {
    const run_result r = run("Grid\n11 0.1 0\n11*1\n11*0\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines_of(r.out);
    ASSERT_EQ(rows.size(), 12u);
    // 9 * 0.1f does not round to the binary32 value nearest 0.9, so its shortest text needs eight
    // digits; the other products have short ones.
    const char* radii[] = {"0.",  "0.1", "0.2", "0.3",        "0.4", "0.5",
                           "0.6", "0.7", "0.8", "0.90000004", "1."};
    // Stops before index 11, which holds the closing " &".
    for (int i = 0; i < 11; ++i) {
        const auto fields = fields_of(rows[i]);
        ASSERT_EQ(fields.size(), 3u) << rows[i];
        EXPECT_EQ(fields[0], radii[i]) << "row " << i + 1;
        // A is 1, so r*A is r itself.
        EXPECT_EQ(fields[1], radii[i]) << "row " << i + 1;
        EXPECT_EQ(fields[2], "0.") << "row " << i + 1;
    }
}

TEST(rsum, start_radius_changes_only_the_echo) {
    const struct {
        const char* start;
        // The field is 8 characters wide: 1e30 does not fit and becomes asterisks, while "nan" is
        // accepted as a start and shown right-aligned.
        const char* shown;
    } cases[] = {
        {"0", "  0.0000"},    {"5.5", "  5.5000"}, {"-3.25", " -3.2500"},
        {"1e30", "********"}, {"nan", "     NaN"},
    };
    for (const auto& c : cases) {
        const run_result r = run(std::string("Test wave function\n3 0.1 ") + c.start +
                                 "\n1.0 2.0 3.0\n4.0 5.0 6.0\n");
        EXPECT_EQ(r.status, 0) << c.start;
        EXPECT_EQ(r.out, worked_out) << c.start;
        const auto err_lines = lines_of(r.err);
        ASSERT_EQ(err_lines.size(), 4u) << c.start;
        EXPECT_EQ(err_lines[2], std::string("  Reading    3 data points at   0.1000 intervals, "
                                            "starting from r =") +
                                    c.shown)
            << c.start;
        EXPECT_EQ(err_lines[3], lines_of(worked_err)[3]) << c.start;
    }
}

// V lies between 512 and 1000, where one binary32 step (2^-14) shows in the fourth decimal, so
// the report tells the driver's single-precision sums from any other order or precision.
TEST(rsum, random_set_matches_single_precision_arithmetic) {
    // The seed fixes the generator's sequence, but the standard leaves the distributions'
    // algorithms to the library. The assertions on e.volume below therefore check that the fixture
    // still suits its purpose wherever it is built.
    std::mt19937 gen(20240611);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-40, 40);
    const int n = 9999;
    const float h = 0.0137f;
    std::vector<float> a(n), b(n);
    for (int i = 0; i < n; ++i) {
        // The factor 0.05 puts V in the wanted range: V is about h³ * n³/3 * 0.05²/3, with h³ near
        // 2.57e-6 and n³/3 near 3.33e11, which comes to roughly 714.
        a[i] = 0.05f * unit(gen);
        // B is written back unchanged: spread it over magnitudes that need exponent notation.
        b[i] = std::ldexp(unit(gen), exponent(gen));
    }
    // Fixed values that random draws would hardly give: both zeros, a small power of ten, and 1e7
    // with the binary32 value just below it.
    b[0] = 0;
    b[1] = -0.0f;
    b[2] = 1e-6f;
    b[3] = 9999999.0f;
    b[4] = 1e7f;
    const expected_set e = compute(h, a, b);
    ASSERT_TRUE(e.volume > 512 && e.volume < 1000) << e.volume;
    ASSERT_FALSE(is_decimal_tie(e.volume, 4) || is_decimal_tie(e.rms, 3));
    // Sums the same single-precision r*A values in double precision, so the difference from
    // e.volume comes from the rounding of products and sums alone.
    double exact_volume = 0;
    for (int i = 0; i < n; ++i) {
        const double ra = static_cast<double>(e.ra[i]);
        exact_volume += static_cast<double>(h) * ra * ra;
    }
    // The first 32 characters are the label (24) and the volume field (8). If both precisions
    // printed the same volume, the test could not tell them apart.
    ASSERT_NE(report_line(e.volume, e.rms).substr(0, 32),
              report_line(static_cast<float>(exact_volume), e.rms).substr(0, 32))
        << "the fixture should make single-precision rounding visible";

    // 9999 is the largest count that fits the four-character field. Seven and five values a line
    // make both arrays run over many records, the last of each only partly filled.
    const run_result r = run("Random\n" + std::to_string(n) + " 0.0137 0\n" + numbers_text(a, 7) +
                             numbers_text(b, 5));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto err_lines = lines_of(r.err);
    ASSERT_EQ(err_lines.size(), 4u);
    EXPECT_EQ(err_lines[2],
              "  Reading 9999 data points at   0.0137 intervals, starting from r =  0.0000");
    EXPECT_EQ(err_lines[3], report_line(e.volume, e.rms));
    auto rows = lines_of(r.out);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), " &");
    rows.pop_back();
    expect_table(rows, e);
    // The second row holds r = h and B = -0. Its middle field is taken from the row itself, since
    // expect_table has already checked it.
    EXPECT_EQ(rows[1], " 0.0137 " + fields_of(rows[1])[1] + " -0.");
}

// The fatal report: locus line, a one-line notice, what unit 0 still held, then the reason.
void expect_fatal(const run_result& r, int statement, const std::string& held,
                  const std::string& reason, const std::string& name) {
    EXPECT_EQ(r.status, 2) << name;
    const std::string locus = "At line " + std::to_string(statement) + " of file rsum (Unit 5)\n";
    // ASSERT is used because the search below starts after this line. It leaves only this
    // function, so the caller's remaining cases still run.
    ASSERT_EQ(r.err.substr(0, locus.size()), locus) << name << "\n" << r.err;
    const std::size_t notice_end = r.err.find('\n', locus.size());
    ASSERT_NE(notice_end, std::string::npos) << name;
    // The wording of the notice is left open; it only has to be there.
    EXPECT_GT(notice_end, locus.size()) << name << ": empty notice line";
    EXPECT_EQ(r.err.substr(notice_end + 1), held + "Run-time error: " + reason + "\n") << name;
}

// Item numbers count values, not words. In "3 0,1x 0" the comma separates, so the step is 0 and
// "1x" is item 3. In "3*5" the first 5 is the count and the second, still an integer, is offered
// to the step as item 2.
TEST(rsum, input_errors_are_fatal_and_keep_what_was_written) {
    const std::string t_echo =
        echo("T", "  Reading    3 data points at   0.1000 intervals, starting from r =  0.0000");
    const std::string zero_echo =
        echo("T", "  Reading    0 data points at   0.1000 intervals, starting from r =  0.0000");
    const struct {
        const char* name;
        std::string input;
        // The number in the locus line tells which read failed: 71 for the header, 80 for the
        // first array, 81 for the second.
        int statement;
        // held is the standard error text due before the failure: the reports of earlier sets, and
        // this set's echo once its header was read in full. out has the tables of completed sets
        // only.
        std::string held, reason, out;
    } cases[] = {
        {"end of input instead of the header", "T\n", 71, "", "End of file", ""},
        {"an empty line and an unfinished header after the last set", worked_input + "\n3 0.1\n",
         71, worked_err, "End of file", worked_out},
        {"end of input inside the header", "T\n3 0.1\n", 71, "", "End of file", ""},
        {"bad count", "T\nthree 0.1 0\n", 71, "", "Bad integer for item 1 in list input", ""},
        {"count with a point", "T\n3.0 0.1 0\n", 71, "", "Bad integer for item 1 in list input",
         ""},
        {"count too large", "T\n2147483648 0.1 0\n", 71, "",
         "Integer overflow while reading item 1", ""},
        {"a comma is no decimal point", "T\n3 0,1x 0\n", 71, "",
         "Bad real number in item 3 of list input", ""},
        {"bad step letter", "T\n3 abc 0\n", 71, "", "Bad real number in item 2 of list input", ""},
        {"bad start", "T\n3 0.1 1e\n", 71, "", "Bad real number in item 3 of list input", ""},
        {"repeated count offered to the step", "T\n3*5\n", 71, "",
         "Read type INTEGER where REAL was expected for item 2", ""},
        {"end of input in the first array", "T\n3 0.1 0\n1 2\n", 80, t_echo, "End of file", ""},
        {"end of input instead of the first array", "T\n3 0.1 0\n", 80, t_echo, "End of file", ""},
        {"bad value in the first array", "T\n3 0.1 0\n1 2 x\n4 5 6\n", 80, t_echo,
         "Bad real number in item 3 of list input", ""},
        {"end of input in the second array", "T\n3 0.1 0\n1 2 3\n4 5\n", 81, t_echo, "End of file",
         ""},
        {"bad value in the second array", "T\n3 0.1 0\n1 2 3\n4 5e+ 6\n", 81, t_echo,
         "Bad real number in item 2 of list input", ""},
        {"misspelled infinity in the second array", "T\n3 0.1 0\n1 2 3\ninfin 5 6\n", 81, t_echo,
         "Bad infinity in item 1 of list input", ""},
        {"count 0 with no line for the first array", "T\n0 0.1 0\n", 80, zero_echo, "End of file",
         ""},
        {"count 0 with no line for the second array", "T\n0 0.1 0\n1 2 3\n", 81, zero_echo,
         "End of file", ""},
        {"count 0 with a last line without line feed", "T\n0 0.1 0\n1 2 3", 80, zero_echo,
         "End of file", ""},
        {"failure in a later set keeps the earlier sets", worked_input + "T\n3 0.1 0\n1 2 3\n", 81,
         worked_err + t_echo, "End of file", worked_out},
    };
    for (const auto& c : cases) {
        const run_result r = run(c.input);
        expect_fatal(r, c.statement, c.held, c.reason, c.name);
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// Input may end where a title is due, and a lone empty line there starts no set and is not echoed.
// After a title "T", or an empty line with a short header, the end is an error, as the test above
// shows.
TEST(rsum, end_of_input_between_sets_is_a_normal_end) {
    const struct {
        const char* name;
        std::string input, err, out;
    } cases[] = {
        {"empty input", "", "", ""},
        {"end right after a complete set", worked_input, worked_err, worked_out},
        {"last record without line feed", worked_input.substr(0, worked_input.size() - 1),
         worked_err, worked_out},
        {"an empty line after the last set", worked_input + "\n", worked_err, worked_out},
    };
    for (const auto& c : cases) {
        const run_result r = run(c.input);
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

// run_program starts the program without arguments; these runs need some. Standard input is an
// open file whose offset shows afterwards whether the program read any of it.
struct argument_run {
    run_result result;
    off_t input_offset = -1;
};

// The three files lie in dir.root, while the child works in dir.work(). Standard input, output and
// error are opened before the fork, so the child only has to move them to descriptors 0, 1 and 2.
argument_run run_with_argument(const char* argument, const std::string& input) {
    scratch_dir dir;
    const fs::path in = dir.root / "stdin", out = dir.root / "stdout", err = dir.root / "stderr";
    write_file(in, input);
    const int in_fd = ::open(in.c_str(), O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the test process. 126 and 127 differ from the statuses 0 and 2 that the tests expect, so
        // a failed start cannot pass for a result.
        if (::chdir(dir.work().c_str()) != 0) ::_exit(126);
        ::execl(rsum, rsum, argument, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // The wait must come before the offset and the files are read; only then has the child
    // finished reading and writing.
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    argument_run a;
    a.result.status = decode_status(raw);
    // Descriptors passed on by fork and dup2 share one file offset, so anything the child read has
    // moved it here too. 0 means that nothing was read.
    a.input_offset = ::lseek(in_fd, 0, SEEK_CUR);
    ::close(in_fd);
    ::close(out_fd);
    ::close(err_fd);
    a.result.out = read_file(out);
    a.result.err = read_file(err);
    return a;
}

TEST(rsum, help_and_version_go_to_standard_output) {
    const argument_run help = run_with_argument("--help", worked_input);
    EXPECT_EQ(help.result.status, 0);
    EXPECT_EQ(help.result.err, "");
    // rfind with position 0 can match only at the start, so this tests for a prefix; the rest of
    // the help text is free.
    EXPECT_EQ(help.result.out.rfind("Usage: rsum", 0), 0u) << help.result.out;
    // A complete set was waiting on standard input, so an offset of 0 shows that the option was
    // handled before any reading.
    EXPECT_EQ(help.input_offset, 0);

    const argument_run version = run_with_argument("--version", worked_input);
    EXPECT_EQ(version.result.status, 0);
    EXPECT_EQ(version.result.err, "");
    const auto lines = lines_of(version.result.out);
    ASSERT_EQ(lines.size(), 4u) << version.result.out;
    EXPECT_EQ(lines[0].rfind("rsum (recio) ", 0), 0u) << lines[0];
    EXPECT_EQ(version.input_offset, 0);
}

TEST(rsum, any_other_argument_is_refused_before_reading) {
    // "--helpme" shows that an option must match in full, and "-" and "--" that neither is taken
    // as a sign to read standard input.
    for (const char* argument : {"sets.dat", "-", "--", "--helpme"}) {
        const argument_run a = run_with_argument(argument, worked_input);
        EXPECT_EQ(a.result.status, 2) << argument;
        EXPECT_EQ(a.result.out, "") << argument;
        EXPECT_EQ(lines_of(a.result.err).size(), 1u) << argument << ": " << a.result.err;
        EXPECT_EQ(a.result.err.back(), '\n') << argument;
        EXPECT_EQ(a.input_offset, 0) << argument;
    }
}

}  // namespace
