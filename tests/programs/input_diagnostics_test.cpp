// End-to-end: what the real programs say about inputs that go wrong, that saying it changes none
// of their outputs or exit statuses, and that with --strict mkbnd's lines make the status 5.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "program_runner.hpp"

namespace {

using namespace recio::testing;

// The cases below store this very pointer, and the --strict check tells the programs apart by
// comparing pointers, not text. A case must therefore name this constant rather than spell the
// path again.
constexpr const char* mkbnd = MKBND_PATH;
constexpr const char* rsum = RSUM_PATH;

// "0.5 1", "1 2", ... : count pairs of increasing radii 0.5 i and values i.
std::string pairs(int count, const char* line_end = "\n") {
    std::string text;
    // Counting starts at 1, so the first radius is 0.5 and no table made here contains a zero
    // radius, which mkbnd would report. A count of 0 gives an empty text.
    for (int i = 1; i <= count; ++i) {
        // Integer arithmetic gives the radius without rounding or trailing zeros: i = 3 gives 3 /
        // 2 = 1 and then ".5", so "1.5"; i = 4 gives "2".
        const std::string radius =
            i % 2 == 0 ? std::to_string(i / 2) : std::to_string(i / 2) + ".5";
        text += radius + " " + std::to_string(i) + line_end;
    }
    return text;
}

// mkbnd's standard error: the banner, the count line and the lines after it.
std::string mkbnd_err(const std::string& count_line, const std::string& after = "") {
    // The count line is passed without its line feed, as in "6 , spacing = 0.5", while the lines
    // in after must bring their own. The --strict check later looks for the words "number of
    // points" to find where this line ends.
    return "  This program creates wf/potl*wf file for TAVRIX\n number of points = " + count_line +
           "\n" + after;
}

// The text follows "only 1 pair was" or "only 2 pairs were", so that the case supplies the count
// and the verb. One to three pairs bring this line; four do not.
const std::string too_few =
    " read; the cubic needs four, so the values inside the table are not meaningful\n";
// This goes after the line number of the first radius that is not greater than the one before it.
// An equal radius counts as well: 1.5 after 1.5 is reported.
const std::string unordered_tail = "; the cubic and the tail need increasing radii\n";

// The parameter hides the function pairs in this body. It carries count, noun and verb, as "1 pair
// takes its" or "3 pairs take their". However many pairs are split, one line is expected, and it
// gives the input line of the first one's radius.
std::string split_pairs(const std::string& pairs, int line) {
    return "mkbnd: warning: " + pairs + " value from a later line than the radius, the first at " +
           "input line " + std::to_string(line) + ": is a number missing there?\n";
}

std::string digitless(const std::string& item, int line, int column) {
    return "mkbnd: warning: the item \"" + item + "\" at input line " + std::to_string(line) +
           ", column " + std::to_string(column) + " has no digits and is read as zero\n";
}

std::string ends_inside_pair(int line) {
    return "mkbnd: the table ends inside a pair: the radius at input line " + std::to_string(line) +
           " has no value\n";
}

// A pair with both items empty, as from "2*", gets this line once. Empty items after a complete
// pair, as in "4 7,,", are not reported.
std::string empty_item(int line) {
    return "mkbnd: warning: the pair at input line " + std::to_string(line) +
           " has an empty item (a null value, or one after a slash), read as zero\n";
}

// The item must be passed as mkbnd shows it, already escaped and cut. Lines and columns count from
// 1, so the item after "2.5 " is at column 5. A byte-order mark takes no column: an "r" right
// after it is at column 1.
std::string ends_before(const std::string& item, int line, int column) {
    return "mkbnd: the table ends before \"" + item + "\" at input line " + std::to_string(line) +
           ", column " + std::to_string(column) + ": not a number\n";
}

const std::string rsum_set = "Test wave function\n3 0.1 0.0\n1.0 2.0 3.0\n4.0 5.0 6.0\n";
const std::string rsum_set_out = " 0. 0. 4.\n 0.1 0.2 5.\n 0.2 0.6 6.\n &\n";

// What rsum writes once it has read a set's header. The step and the starting radius are fixed in
// the text, so a case that expects it must give 0.1 and 0 in its header.
std::string echo(const std::string& title, int count) {
    std::string shown = title;
    // The title fills a field of 80 characters, padded with blanks, so a blank title still shows
    // as 80 blanks.
    shown.resize(80, ' ');
    // The extra blanks keep a count of one or two digits right-aligned in the same field: three
    // before "3", two before "12".
    return "\n  Input:" + shown + "\n  Reading " + std::string(count < 10 ? "   " : "  ") +
           std::to_string(count) +
           " data points at   0.1000 intervals, starting from r =  0.0000\n";
}

// The echo comes when the header is read and the result line when the set is done. A failure in a
// second set is therefore expected after this whole text, then that set's own echo if its header
// was read.
const std::string rsum_set_err =
    echo("Test wave function", 3) + " Wfntn volume integral =  0.0400, rms radius =   0.192\n";

// rsum's fatal report on a read of standard input: locus, notice, the held lines, the reason.
std::string rsum_fatal(int statement, const std::string& where, const std::string& held,
                       const std::string& reason) {
    // The statement number tells which read failed: in the cases 71 is the header, 80 the first
    // array and 81 the second. The held lines stand between the notice and the reason; they are
    // empty when the first header fails, since no echo has been written by then.
    return "At line " + std::to_string(statement) +
           " of file rsum (Unit 5)\nNo traceback of the calls is available; " + where + ".\n" +
           held + "Run-time error: " + reason + "\n";
}

// What one run leaves behind. Element k of fort holds the content of the file fort.(k + 1), and an
// empty optional means the run made no such file, which differs from a file with nothing in it.
struct outputs {
    run_result run;
    std::optional<std::string> fort[3];
};

// A new directory for every run keeps the fort files of one run from being taken for those of
// another. They are read into the result here, while the directory is still in scope.
outputs run_in_own_dir(const char* program, const std::string& input, bool strict = false) {
    scratch_dir dir;
    outputs o;
    run_options options{.input = input};
    if (strict) options.arguments = {"--strict"};
    o.run = run_program(program, dir, options);
    for (int k = 0; k < 3; ++k) {
        const fs::path f = dir.work() / ("fort." + std::to_string(k + 1));
        // Without this test a file the program did not write would be read; skipping it leaves the
        // optional empty, so that its absence can be compared too.
        if (fs::exists(f)) o.fort[k] = read_file(f);
    }
    return o;
}

// Every case makes three runs: the input, its reference, and the input again with --strict. Status
// and standard error are checked against the texts in the table, standard output and the fort
// files against the reference run.
TEST(input_diagnostics, each_input_gives_its_lines_and_unchanged_outputs) {
    // Ten characters longer than the 40 that are shown of an item, so the expected line ends the
    // item with "...".
    const std::string long_word(50, 'w');
    const struct {
        const char* name;
        const char* program;
        std::string input;
        // The status without --strict; the one expected with it is worked out from this and err in
        // the loop below.
        int status;
        std::string err;  // all of standard error
        // An input without the fault whose run writes the same standard output and files.
        std::string reference;
    } cases[] = {
        {"typo mid-table", mkbnd, pairs(6) + "3.5 2.54ee-02\n4 8\n", 0,
         mkbnd_err("6 , spacing = 0.5", ends_before("2.54ee-02", 7, 5)), pairs(6)},
        {"header line", mkbnd, "r u(r)\n" + pairs(6), 0,
         mkbnd_err("0 , spacing = 0.",
                   ends_before("r", 1, 1) +
                       "mkbnd: warning: no pairs were read; the bound-state file holds only "
                       "zeros\n"),
         ""},
        {"comment line after blanks", mkbnd, pairs(5) + "  # the tail\n" + pairs(2), 0,
         mkbnd_err("5 , spacing = 0.5", ends_before("#", 6, 3)), pairs(5)},
        {"bytes above 0x7f shown as they are", mkbnd, pairs(4) + "2.5 \xc2\xb5 1\n", 0,
         mkbnd_err("4 , spacing = 0.5", ends_before("\xc2\xb5", 5, 5)), pairs(4)},
        {"control bytes and quotes escaped", mkbnd, pairs(4) + "2.5 1\x01\"\\\n", 0,
         mkbnd_err("4 , spacing = 0.5", ends_before("1\\x01\\\"\\\\", 5, 5)), pairs(4)},
        {"a long item cut", mkbnd, pairs(4) + long_word + "\n", 0,
         mkbnd_err("4 , spacing = 0.5", ends_before(std::string(40, 'w') + "...", 5, 1)), pairs(4)},
        {"a bad item at a line's end", mkbnd, pairs(4) + "2.5\n1e\n", 0,
         mkbnd_err("4 , spacing = 0.5", ends_before("1e", 6, 1)), pairs(4)},
        {"byte-order mark", mkbnd, "\xEF\xBB\xBF" + pairs(6), 0, mkbnd_err("6 , spacing = 0.5"),
         pairs(6)},
        {"byte-order mark before a bad item", mkbnd, "\xEF\xBB\xBFr u\n" + pairs(4), 0,
         mkbnd_err("0 , spacing = 0.",
                   ends_before("r", 1, 1) +
                       "mkbnd: warning: no pairs were read; the bound-state file holds only "
                       "zeros\n"),
         ""},
        {"decimal commas", mkbnd, "0,5 1,0\n1,0 2,0\n1,5 3,0\n2,0 4,0\n", 0,
         mkbnd_err("4 , spacing = 1.",
                   "mkbnd: warning: the radii do not increase strictly at input line 3" +
                       unordered_tail +
                       "mkbnd: warning: the radius at input line 1 is zero; its value is not "
                       "divided\n"),
         "0 5\n1 0\n1 5\n2 0\n"},
        {"no pairs", mkbnd, "\n  \n", 0,
         mkbnd_err("0 , spacing = 0.",
                   "mkbnd: warning: no pairs were read; the bound-state file holds only zeros\n"),
         ""},
        {"one pair", mkbnd, pairs(1), 0,
         mkbnd_err("1 , spacing = -0.5", "mkbnd: warning: only 1 pair was" + too_few), pairs(1)},
        {"two pairs", mkbnd, pairs(2), 0,
         mkbnd_err("2 , spacing = 0.5", "mkbnd: warning: only 2 pairs were" + too_few), pairs(2)},
        {"three pairs", mkbnd, pairs(3), 0,
         mkbnd_err("3 , spacing = 0.5", "mkbnd: warning: only 3 pairs were" + too_few), pairs(3)},
        {"four pairs are enough", mkbnd, pairs(4), 0, mkbnd_err("4 , spacing = 0.5"), pairs(4)},
        {"decreasing radii", mkbnd, "2 1\n1.5 2\n1 3\n0.5 4\n", 0,
         mkbnd_err(
             "4 , spacing = -0.5",
             "mkbnd: warning: the radii do not increase strictly at input line 2" + unordered_tail),
         "2 1\n1.5 2\n1 3\n0.5 4\n"},
        {"a repeated radius on a pair over two lines", mkbnd, pairs(3) + "1.5\n9\n2 4\n", 0,
         mkbnd_err("5 , spacing = 0.5",
                   "mkbnd: warning: the radii do not increase strictly at input line 4" +
                       unordered_tail + split_pairs("1 pair takes its", 4)),
         pairs(3) + "1.5 9\n2 4\n"},
        // The value missing on line 3: the pair takes line 4's radius, the rest of line 4 is lost.
        {"a line missing its value", mkbnd, "0.5 1\n1 2\n1.5\n2 4\n2.5 5\n3 6\n", 0,
         mkbnd_err("5 , spacing = 0.5", split_pairs("1 pair takes its", 3)),
         "0.5 1\n1 2\n1.5 2\n2.5 5\n3 6\n"},
        // A cut file or a last line without its value: the radius read last is not used.
        {"the input ends after a radius", mkbnd, pairs(4) + "2.5\n", 0,
         mkbnd_err("4 , spacing = 0.5", ends_inside_pair(5)), pairs(4)},
        {"a last radius without line feed", mkbnd, pairs(5) + "3", 0,
         mkbnd_err("5 , spacing = 0.5", ends_inside_pair(6)), pairs(5)},
        {"the input ends after a radius, a comma and blank lines", mkbnd, pairs(4) + "2.5,\n\n  \n",
         0, mkbnd_err("4 , spacing = 0.5", ends_inside_pair(5)), pairs(4)},
        {"every pair over two lines, blank lines between", mkbnd, "0.5\n1\n1\n\n2\n1.5\n3\n2 4\n",
         0, mkbnd_err("4 , spacing = 0.5", split_pairs("3 pairs take their", 1)), pairs(4)},
        {"items without digits", mkbnd, pairs(4) + "2.5 -\n3 .\n3.5 +\n", 0,
         mkbnd_err("7 , spacing = 0.5", digitless("-", 5, 5)), pairs(4) + "2.5 -0\n3 0\n3.5 0\n"},
        {"a radius without digits", mkbnd, "-.e5 7\n" + pairs(4), 0,
         mkbnd_err("5 , spacing = 0.5",
                   "mkbnd: warning: the radius at input line 1 is zero; its value is not "
                   "divided\n" +
                       digitless("-.e5", 1, 1)),
         "-0 7\n" + pairs(4)},
        {"a copy of a repeat constant without digits", mkbnd, pairs(4) + "2.5 1\n  2*+\n", 0,
         mkbnd_err("6 , spacing = 0.5",
                   "mkbnd: warning: the radii do not increase strictly at input line 6" +
                       unordered_tail +
                       "mkbnd: warning: the radius at input line 6 is zero; its value is not "
                       "divided\n" +
                       digitless("2*+", 6, 3)),
         pairs(4) + "2.5 1\n0 0\n"},
        // A null value or a slash leaves an item as it was: zero in mkbnd's table.
        {"a null value for the value", mkbnd, pairs(4) + "2.5,,\n3 6\n4 7,,\n", 0,
         mkbnd_err("7 , spacing = 0.5", empty_item(5)), pairs(4) + "2.5 0\n3 6\n4 7\n"},
        {"a slash before the value", mkbnd, pairs(4) + "2.5 /\n3 6\n", 0,
         mkbnd_err("6 , spacing = 0.5", empty_item(5)), pairs(4) + "2.5 0\n3 6\n"},
        {"null values for a whole pair, a byte-order mark and CR LF", mkbnd,
         "\xEF\xBB\xBF" + pairs(4, "\r\n") + "  2*\r\n3 6\r\n", 0,
         mkbnd_err("6 , spacing = 0.5",
                   "mkbnd: warning: the radii do not increase strictly at input line 5" +
                       unordered_tail +
                       "mkbnd: warning: the radius at input line 5 is zero; its value is not "
                       "divided\n" +
                       empty_item(5)),
         pairs(4) + "0 0\n3 6\n"},
        // Past the capacity, the lines are written and the stop keeps status 3, --strict or not.
        // The stop line bypasses the held text of standard error.
        {"more than 10000 pairs with a zero radius", mkbnd, "0 1\n" + pairs(10000), 3,
         "STOP nrmax1\n" + mkbnd_err("10001 , spacing = 0.5",
                                     "mkbnd: warning: the radius at input line 1 is zero; its "
                                     "value is not divided\n"),
         "0 1\n" + pairs(10000)},
        {"zero radius", mkbnd, "0 0\n" + pairs(4), 0,
         mkbnd_err("5 , spacing = 0.5",
                   "mkbnd: warning: the radius at input line 1 is zero; its value is not "
                   "divided\n"),
         "0 0\n" + pairs(4)},
        {"CRLF table", mkbnd, pairs(6, "\r\n"), 0, mkbnd_err("6 , spacing = 0.5"), pairs(6)},
        {"CRLF table with a typo", mkbnd, pairs(4, "\r\n") + "2.5 5x\r\n", 0,
         mkbnd_err("4 , spacing = 0.5", ends_before("5x", 5, 5)), pairs(4)},

        {"rsum: a bad item on a known line", rsum, "T\n3 0.1 0\n1 2x 3\n4 5 6\n", 2,
         rsum_fatal(80, "the failing item is \"2x\" at input line 3, column 3", echo("T", 3),
                    "Bad real number in item 2 of list input"),
         ""},
        {"rsum: a bad item in a later set", rsum, rsum_set + "U\n3 0.1 0\n1 2 3\n4 5 6e\n", 2,
         rsum_fatal(81, "the failing item is \"6e\" at input line 8, column 5",
                    rsum_set_err + echo("U", 3), "Bad real number in item 3 of list input"),
         rsum_set},
        {"rsum: a repeated count offered to the step", rsum, "T\n  3*5\n", 2,
         rsum_fatal(71, "the failing item is \"3*5\" at input line 2, column 3", "",
                    "Read type INTEGER where REAL was expected for item 2"),
         ""},
        {"rsum: the input ends inside an array", rsum, "T\n3 0.1 0\n1 2 3\n4 5\n", 2,
         rsum_fatal(81, "the input ends after line 4", echo("T", 3), "End of file"), ""},
        {"rsum: the input ends at the header", rsum, "T\n", 2,
         rsum_fatal(71, "the input ends after line 1", "", "End of file"), ""},
        {"rsum: trailing blank lines", rsum, rsum_set + "\n \t\n\n", 0, rsum_set_err, rsum_set},
        {"rsum: a trailing blank line without line feed", rsum, rsum_set + "  ", 0, rsum_set_err,
         rsum_set},
        {"rsum: a blank line and then a set is that set's title", rsum,
         rsum_set + "\n3 0.1 0.0\n1.0 2.0 3.0\n4.0 5.0 6.0\n", 0,
         rsum_set_err + echo("", 3) + " Wfntn volume integral =  0.0400, rms radius =   0.192\n",
         rsum_set + rsum_set},
        {"rsum: blank lines and then an unfinished header", rsum, rsum_set + "\n\n3 0.1\n", 2,
         rsum_fatal(71,
                    "the input ends after line 7; input line 5 is blank and was read as the "
                    "title of a set",
                    rsum_set_err, "End of file"),
         rsum_set},
        {"rsum: a blank line between two sets", rsum, rsum_set + "\n" + rsum_set, 2,
         rsum_fatal(71,
                    "the failing item is \"Test\" at input line 6, column 1; input line 5 is "
                    "blank and was read as the title of a set",
                    rsum_set_err, "Bad integer for item 1 in list input"),
         rsum_set},
        {"rsum: byte-order mark before the title", rsum, "\xEF\xBB\xBF" + rsum_set, 0, rsum_set_err,
         rsum_set},
        {"rsum: CRLF set with a bad item", rsum, "T\r\n3 0.1 0\r\n1 2 3x\r\n4 5 6\r\n", 2,
         rsum_fatal(80, "the failing item is \"3x\" at input line 3, column 5", echo("T", 3),
                    "Bad real number in item 3 of list input"),
         ""},
    };
    for (const auto& c : cases) {
        // The checks are shared by all cases, so a failure's line number alone would not tell
        // which input caused it.
        SCOPED_TRACE(c.name);
        const outputs got = run_in_own_dir(c.program, c.input);
        // The status and standard error of this run are not checked, because they may rightly
        // differ from the case's. Where the reference equals the input, as for a single pair, only
        // the status and standard error test anything new.
        const outputs reference = run_in_own_dir(c.program, c.reference);
        EXPECT_EQ(got.run.status, c.status);
        EXPECT_EQ(got.run.err, c.err);
        EXPECT_EQ(got.run.out, reference.run.out);
        // Two missing files compare equal; a file made by only one of the runs is a failure, even
        // if it is empty.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got.fort[k], reference.fort[k]) << "fort." << k + 1;

        // --strict writes the same; a normal end of mkbnd with a line after the count line gets
        // status 5. rsum's findings are fatal already: nothing changes.
        const outputs strict = run_in_own_dir(c.program, c.input, true);
        // The search starts at the count line because other lines come before it: the banner, and
        // in one case the stop line. In rsum's texts nothing is found, and adding 1 to npos wraps
        // to 0, so the program test on the next line is needed to keep rsum from counting as a
        // finding.
        const std::size_t count_line_end = c.err.find('\n', c.err.find("number of points"));
        // When nothing follows the count line, its line feed is the last character and the
        // position after it equals the size, so there is no finding.
        const bool finding = c.program == mkbnd && count_line_end + 1 < c.err.size();
        // Only a status of 0 turns into 5: the typo in mid-table gives 5, four good pairs stay at
        // 0, the table past the capacity keeps 3 and rsum's failures keep 2.
        EXPECT_EQ(strict.run.status, c.status == 0 && finding ? 5 : c.status) << "--strict";
        // The option adds no message of its own, so the same text is expected as without it.
        EXPECT_EQ(strict.run.err, c.err) << "--strict";
        EXPECT_EQ(strict.run.out, got.run.out) << "--strict";
        // Comparing with the plain run is enough, since that one has already been compared with
        // the reference.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(strict.fort[k], got.fort[k]) << "--strict fort." << k + 1;
    }
}

}  // namespace
