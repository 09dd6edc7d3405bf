/*
 * Checks how a layout text is parsed, how faults in it are reported, and which records a formatted
 * write produces from it. The parsing tests call parse_layout directly and compare the resulting
 * tree, flattened to a short text, or the message and fault position. The statement tests send a
 * layout and a list of typed items through a formatted_writer in the order start, puts, finish,
 * with the standard units connected to temporary files. Written bytes may be held until the units
 * are closed, so records are compared only after that. The units are state shared by the whole
 * process, which is why captured_units connects them anew and resets the record limit. Fatal
 * errors end the process, so they are run as death tests.
 */
#include "recio/formatted_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "io_fixture.hpp"
#include "recio/real_fields.hpp"
#include "record/layout_parser.hpp"
#include "record/unit_table.hpp"

namespace {

using recio::detail::format_layout;
using recio::detail::layout_element;
using recio::detail::layout_element_kind;

// ---------------------------------------------------------------------------------------------
// Parsing

// A compact text of a parsed layout: groups as r(...), literals in [...], breaks as n/, scale
// factors as Pk, fields as rAw, rIw, rFw.d, rEw.d.
std::string describe_list(const format_layout& layout, const layout_element& group) {
    std::ostringstream out;
    // The children of a group lie side by side in layout.elements from first_child on, so an index
    // is enough to walk them. A nested group takes one place in this run; its own children form
    // another run, which the recursive call prints.
    for (int i = 0; i < group.child_count; ++i) {
        const layout_element& e = layout.elements[group.first_child + i];
        if (i > 0) out << ' ';
        switch (e.kind) {
            case layout_element_kind::group:
                out << e.repeat << '(' << describe_list(layout, e) << ')';
                break;
            case layout_element_kind::literal:
                out << '[' << e.text << ']';
                break;
            case layout_element_kind::record_break:
                out << e.repeat << '/';
                break;
            // A scale factor carries no repeat count, and its sign is printed only when negative:
            // -2p becomes P-2 and +3p becomes P3.
            case layout_element_kind::scale_factor:
                out << 'P' << e.scale;
                break;
            case layout_element_kind::text_field:
                out << e.repeat << 'A';
                // Width 0 stands for an A written without a width. It cannot be confused with a
                // written one, because the parser rejects (a0).
                if (e.width != 0) out << e.width;
                break;
            case layout_element_kind::integer_field:
                out << e.repeat << 'I' << e.width;
                break;
            case layout_element_kind::fixed_field:
                out << e.repeat << 'F' << e.width << '.' << e.decimals;
                break;
            case layout_element_kind::exponent_field:
                out << e.repeat << 'E' << e.width << '.' << e.decimals;
                break;
        }
    }
    return out.str();
}

// One pass makes six fields of 12 characters, a record of 72. The scale factor 1p puts one digit
// before the decimal point, so 0.5 prints as 5.0000E-01.
constexpr std::string_view mkbnd_layout = "(1p,6e12.4)";
// The slash at the front ends a record before anything is written to it, so output from this
// layout begins with an empty record.
constexpr std::string_view header_layout =
    "(/'  Input:',a80,/'  Reading ',I4,' data points at ',F8.4,' intervals, starting from r "
    "=',F8.4)";
constexpr std::string_view report_layout =
    "(' Wfntn volume integral =',F8.4,', rms radius =',F8.3)";

// A layout and the describe_list text of its root group. The parentheses of the root itself do not
// appear in the text, so "()" gives an empty string while "(())" gives 1().
struct parse_case {
    std::string_view text;
    std::string_view elements;
};

// Parses well-formed layouts and compares the whole tree in one string, so that a wrong order,
// nesting, count or width shows up as a text difference.
TEST(ParseLayout, BuildsTheElementTree) {
    const parse_case cases[] = {
        {mkbnd_layout, "P1 6E12.4"},
        {header_layout,
         "1/ [  Input:] 1A80 1/ [  Reading ] 1I4 [ data points at ] 1F8.4 [ intervals, starting "
         "from r =] 1F8.4"},
        {report_layout, "[ Wfntn volume integral =] 1F8.4 [, rms radius =] 1F8.3"},
        // Commas optional, letters in either case, blanks and tabs ignored outside literals,
        // also inside numbers.
        {"(1P6E12.4)", "P1 6E12.4"},
        {" ( 1 p , 6 e 1 2 . 4 ) ", "P1 6E12.4"},
        {"(\t1p\t6e12.4)", "P1 6E12.4"},
        {"(i4'x'a/f8.3)", "1I4 [x] 1A 1/ 1F8.3"},
        // Literals: doubled enclosing marks, the other mark as is, blanks and tabs kept.
        {"('it''s', \"say \"\"hi\"\"\", 'a\"b', \"\", '  a\tb ')",
         "[it's] [say \"hi\"] [a\"b] [] [  a\tb ]"},
        {"('''')", "[']"},
        // Counts, signed scale factors, nested groups.
        {"(3/, 2(a, i3), -2p, +3p, 0p, a)", "3/ 2(1A 1I3) P-2 P3 P0 1A"},
        {"(2(3(f5.0)), (e10.0))", "2(3(1F5.0)) 1(1E10.0)"},
        {"()", ""},
        {"(())", "1()"},
        {"(a)  ", "1A"},
        // The extremes of 32-bit numbers.
        {"(-2147483648p, 2147483647a2147483647, i2147483647, f1.2147483647)",
         "P-2147483648 2147483647A2147483647 1I2147483647 1F1.2147483647"},
    };
    for (const parse_case& c : cases) {
        format_layout layout;
        std::string message;
        int position = -1;
        // A fatal assertion, because the lines below read elements[0], which a failed parse need
        // not have filled in. It also ends the test at the first layout that fails.
        ASSERT_TRUE(recio::detail::parse_layout(c.text, layout, message, position))
            << c.text << ": " << message << " at " << position;
        // The outermost parentheses are themselves a group, stored as element 0 with repeat 1.
        // Code that walks a layout can therefore start there and treat the root like any other
        // group.
        ASSERT_EQ(layout.elements[0].kind, layout_element_kind::group) << c.text;
        EXPECT_EQ(layout.elements[0].repeat, 1) << c.text;
        EXPECT_EQ(describe_list(layout, layout.elements[0]), c.elements) << c.text;
    }
}

// The view covers only "(i4)" of a longer array. A parser that read on would meet the second
// parenthesis and report text after the format instead of succeeding.
TEST(ParseLayout, TheLengthGivenBoundsTheText) {
    // The text is not terminated by a zero: only the given characters count.
    const std::string_view text("(i4)(junk", 4);
    format_layout layout;
    std::string message;
    int position = -1;
    ASSERT_TRUE(recio::detail::parse_layout(text, layout, message, position)) << message;
    EXPECT_EQ(describe_list(layout, layout.elements[0]), "1I4");
}

// A faulty layout with the exact message and the zero-based index of the character at fault. When
// the text ends too early the index equals its length: "(a" is reported at 2.
struct malformed_case {
    std::string_view text;
    std::string_view message;
    int position;
};

// Fixes which character is blamed. An unterminated literal is reported at its opening mark, so
// "(a, 'abc)" gives 4, not the end. A number that is too large is reported at its first digit,
// after any sign, and an unsupported element at its first letter, after any count: the x of
// "(i5,2x,a)" is at 5.
TEST(ParseLayout, RejectsMalformedLayoutsAtTheOffendingCharacter) {
    const malformed_case cases[] = {
        {"", "Missing initial left parenthesis in format", 0},
        {"1p,6e12.4)", "Missing initial left parenthesis in format", 0},
        {"  x", "Missing initial left parenthesis in format", 2},
        {"(a", "Missing closing parenthesis in format", 2},
        {"(a,i4 ", "Missing closing parenthesis in format", 6},
        {"(3", "Missing closing parenthesis in format", 2},
        {"(2(a)", "Missing closing parenthesis in format", 5},
        {"(a, 'abc)", "Unterminated literal in format", 4},
        {"('it''", "Unterminated literal in format", 1},
        {"(i)", "Positive width required in format", 2},
        {"(i0)", "Positive width required in format", 2},
        {"(a0)", "Positive width required in format", 2},
        {"(f.2)", "Positive width required in format", 2},
        {"(f8)", "Period required in format", 3},
        {"(e12,4)", "Period required in format", 4},
        {"(f8.)", "Decimals required after period in format", 4},
        {"(e12.4.2)", "Unexpected element in format", 6},
        {"(0a)", "Positive repeat count required in format", 1},
        {"(a, 0/)", "Positive repeat count required in format", 4},
        {"(0(a))", "Positive repeat count required in format", 1},
        {"(2147483648a)", "Number too large in format", 1},
        {"(a2147483648)", "Number too large in format", 2},
        {"(f8.2147483648)", "Number too large in format", 4},
        {"(2147483648p)", "Number too large in format", 1},
        {"(-2147483649p)", "Number too large in format", 2},
        {"(99999999999999999999999a)", "Number too large in format", 1},
        {"(-3a)", "P required after a signed number in format", 3},
        {"(-p)", "Digits required after sign in format", 2},
        {"(p)", "Number required before P in format", 1},
        {"(,a)", "Unexpected comma in format", 1},
        {"(a,,i4)", "Unexpected comma in format", 3},
        {"(a, )", "Unexpected comma in format", 2},
        {"(x)", "Unsupported element \"x\" in format", 1},
        {"(i5,2x,a)", "Unsupported element \"x\" in format", 5},
        {"(a,tl5)", "Unsupported element \"tl\" in format", 3},
        {"(G12.4)", "Unsupported element \"G\" in format", 1},
        {"(a;)", "Unexpected element in format", 2},
        {"(3)", "Descriptor required after repeat count in format", 2},
        {"(3'ab')", "Descriptor required after repeat count in format", 2},
        {"(a)b", "Unexpected text after format", 3},
        {"(a))", "Unexpected text after format", 3},
    };
    for (const malformed_case& c : cases) {
        format_layout layout;
        std::string message;
        int position = -1;
        // These checks are not fatal, so one wrong message or position does not hide the results
        // of the remaining cases.
        EXPECT_FALSE(recio::detail::parse_layout(c.text, layout, message, position)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

// The text also lacks its closing parentheses, but the nesting message is the one expected: the
// depth limit has to act while groups are being opened. Descending through 100000 levels first
// could run out of stack before any message is made.
TEST(ParseLayout, DeepNestingFailsWithoutExhaustingTheStack) {
    const std::string text(100000, '(');
    format_layout layout;
    std::string message;
    int position = -1;
    EXPECT_FALSE(recio::detail::parse_layout(text, layout, message, position));
    EXPECT_EQ(message, "Groups nested too deeply in format");
}

// The inputs of layout_fault_reason and its full result: the message, the shown part of the layout
// and the caret line, separated by line feeds, with none after the caret.
struct reason_case {
    std::string_view message;
    std::string text;
    int position;
    std::string reason;
};

TEST(LayoutFaultReason, ShowsTheLayoutWithACaretUnderTheFault) {
    // Built from 1 + 40 * 3 + 3 characters. For a fault at 100 the window starts at 60, so the
    // caret stands in column 40 and the 64 characters left are shown. A fault at 124, just past
    // the end, moves the start to 84 and keeps the caret in column 40.
    std::string long_text = "(";
    for (int i = 0; i < 40; ++i) long_text += "i4,";
    long_text += "i4)";  // 124 characters
    const reason_case cases[] = {
        {"bad", "(a,,i4)", 3, "bad\n(a,,i4)\n   ^"},
        {"bad", "(a", 2, "bad\n(a\n  ^"},
        {"bad", "x", 0, "bad\nx\n^"},
        // A tab before the fault is repeated in the caret line so that the caret lines up.
        {"bad", "(\ta,x)", 4, "bad\n(\ta,x)\n \t  ^"},
        // At most 80 characters of the layout; a fault beyond them is shown in a window.
        {"bad", long_text, 10,
         "bad\n" + long_text.substr(0, 80) + "\n" + std::string(10, ' ') + "^"},
        {"bad", long_text, 100,
         "bad\n" + long_text.substr(60, 80) + "\n" + std::string(40, ' ') + "^"},
        {"bad", long_text, 124, "bad\n" + long_text.substr(84) + "\n" + std::string(40, ' ') + "^"},
    };
    for (const reason_case& c : cases)
        EXPECT_EQ(recio::detail::layout_fault_reason(c.message, c.text, c.position), c.reason)
            << c.text << " at " << c.position;
}

// ---------------------------------------------------------------------------------------------
// Statements

// Connects the standard units to temporary files and reads back what reached them.
class captured_units {
  public:
    // Members are constructed before this body runs, so both temporary files are open when their
    // descriptors are passed on. Reading from /dev/null keeps the tests independent of the real
    // standard input.
    captured_units() {
        input_ = ::open("/dev/null", O_RDONLY);
        recio::init_units(input_, output_.fd, error_.fd);
        // The limit lives in the shared units, and some tests lower it to 10. Setting it here
        // keeps such a value from reaching the next test; a test that wants another limit has to
        // set it after constructing this object.
        recio::detail::units().record_limit = recio::detail::default_record_limit;
    }
    captured_units(const captured_units&) = delete;
    captured_units& operator=(const captured_units&) = delete;

    // Closes the units, which writes out their held bytes, and returns the records that reached
    // standard output and standard error.
    void close() {
        // Must come before the files are read, since output still held by the units would be
        // missing from their contents.
        recio::close_units();
        output_records_ = split(output_.contents());
        error_records_ = split(error_.contents());
    }
    // Empty until close() has run, because only close() fills the two lists.
    const std::vector<std::string>& output() const { return output_records_; }
    const std::vector<std::string>& error() const { return error_records_; }

  private:
    // The records of a file, each ended by a line feed; a missing last line feed is kept as a
    // record with a marker so that the comparison shows it.
    static std::vector<std::string> split(const std::string& bytes) {
        // An empty file gives no records, while a single line feed gives one empty record, so the
        // two cases stay distinct. The bytes "a\n\nb" split into "a", "" and "b<no line feed>".
        std::vector<std::string> records;
        std::size_t begin = 0;
        while (begin < bytes.size()) {
            const std::size_t end = bytes.find('\n', begin);
            if (end == std::string::npos) {
                records.push_back(bytes.substr(begin) + "<no line feed>");
                break;
            }
            records.push_back(bytes.substr(begin, end - begin));
            // Steps over the line feed. When it was the last byte, begin equals the size and the
            // loop ends without adding an empty record.
            begin = end + 1;
        }
        return records;
    }

    int input_ = -1;
    recio::testing::temp_file output_;
    recio::testing::temp_file error_;
    std::vector<std::string> output_records_;
    std::vector<std::string> error_records_;
};

using item = std::variant<std::string_view, std::int32_t, float, double>;

// The source position handed to each statement and file connection in these tests.
constexpr recio::statement_locus test_locus{"formatted_output_test", 1};

// Runs one complete statement. The alternative held by an item chooses the put call, so 1 goes to
// put_integer, 1.0f to put_single and 1.0 to put_double. Text items are views, so the characters
// they refer to must outlive this call.
void write_statement(int unit, std::string_view layout, const std::vector<item>& items) {
    recio::formatted_writer w;
    w.start(unit, test_locus, layout);
    for (const item& i : items) {
        // A variant holds one alternative at a time, so exactly one of these four tests succeeds
        // and each item is put once.
        if (const auto* text = std::get_if<std::string_view>(&i)) w.put_text(*text);
        if (const auto* integer = std::get_if<std::int32_t>(&i)) w.put_integer(*integer);
        if (const auto* single = std::get_if<float>(&i)) w.put_single(*single);
        if (const auto* real = std::get_if<double>(&i)) w.put_double(*real);
    }
    w.finish();
}

// Uses fresh units for the one statement, so records from an earlier case cannot mix in. The
// result is returned by value because the lists belong to units, which ends with this function.
std::vector<std::string> records_of(std::string_view layout, const std::vector<item>& items) {
    captured_units units;
    write_statement(recio::stdout_unit, layout, items);
    units.close();
    return units.output();
}

// One statement and the standard output records it must leave. Text in items is not owned, so a
// std::string used there, such as title, has to be a named variable that lives as long as the
// case.
struct statement_case {
    std::string_view layout;
    std::vector<item> items;
    std::vector<std::string> records;
};

void expect_records(const statement_case& c) {
    EXPECT_EQ(records_of(c.layout, c.items), c.records) << c.layout;
}

// With its sign this value needs 11 characters, one more than int32_max, so i10 can show the
// largest value but turns the smallest into asterisks.
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

// Short text is set to the right of its field, and text that is too long keeps its leftmost
// characters: "hello" in a3 gives "hel". Without a width the field is as long as the item.
TEST(FormattedWriter, RendersTextFields) {
    // 100 characters, so a80 has to cut it: "test" and the first 76 of the 96 blanks remain.
    const std::string title = "test" + std::string(96, ' ');
    const statement_case cases[] = {
        {"(a8)", {"hello"}, {"   hello"}},
        {"(a5)", {"hello"}, {"hello"}},
        {"(a3)", {"hello"}, {"hel"}},
        {"(a)", {"hello"}, {"hello"}},
        {"(a)", {""}, {""}},
        {"(a3)", {""}, {"   "}},
        // Trailing blanks of the item count as characters.
        {"(a80)", {title}, {"test" + std::string(76, ' ')}},
        {"(a6)", {"ab  "}, {"  ab  "}},
        // Byte for byte: zero bytes and bytes above 127 pass unchanged.
        {"(a5)", {std::string_view("a\0b\xff", 4)}, {std::string(" a\0b\xff", 5)}},
    };
    for (const statement_case& c : cases) expect_records(c);
}

// The sign counts toward the width. In i4, -999 just fits, while -1000 and 10000 need five
// characters and fill the field with asterisks instead of losing a digit.
TEST(FormattedWriter, RendersIntegerFields) {
    const statement_case cases[] = {
        {"(7(i4,'|'))",
         {0, 3, 627, 9999, 10000, -999, -1000},
         {"   0|   3| 627|9999|****|-999|****|"}},
        {"(i11,'|',i10,'|',i12)",
         {int32_min, int32_max, int32_min},
         {"-2147483648|2147483647| -2147483648"}},
        {"(i10,'|',i10,'|',i1,'|',i1,'|',i2)",
         {int32_min, -214748364, 0, -1, -1},
         {"**********|-214748364|0|*|-1"}},
    };
    for (const statement_case& c : cases) expect_records(c);
}

// Take (i1,(i1,(i1,'x')),'y') with items 1 to 6. The first pass writes 123xy. Item 4 needs a
// field, so a new record begins at the last group directly in the root's list: 4 and 5 fill it,
// then x and y follow. Item 6 reuses that group again and the walk stops before the next field,
// leaving "6". Reuse waits for a further item, which is why (2i1) with four items gives two
// records and no empty third one.
TEST(FormattedWriter, WalksTheLayout) {
    const statement_case cases[] = {
        // No items: start writes what stands before the first field, finish ends the record.
        {"()", {}, {""}},
        {"('abc')", {}, {"abc"}},
        {"(/)", {}, {"", ""}},
        {"('a',/,'b',i1,'c',/,'d')", {}, {"a", "b"}},
        // After the last item the walk goes on up to the next field or the end of the layout.
        {"('a',/,'b',i1,'c',/,'d')", {5}, {"a", "b5c", "d"}},
        {"('a',/,'b',i1,'c',/,'d')", {5, 6}, {"a", "b5c", "d", "a", "b6c", "d"}},
        {"(i1,'x',i1,'y')", {1}, {"1x"}},
        {"(i1,2/,i1)", {1, 2}, {"1", "", "2"}},
        {"(i1/i1)", {1, 2}, {"1", "2"}},
        // Reuse restarts at the root's first element when no group stands in the root's list.
        {"('<',i2,'>')", {1, 2, 3}, {"< 1>", "< 2>", "< 3>"}},
        {"(2i1)", {1, 2, 3, 4, 5}, {"12", "34", "5"}},
        {"(2i1)", {1, 2, 3, 4}, {"12", "34"}},
        // ... else at the last group directly in the root's list, making its full passes again.
        {"('h',2(i1,'-'),'t')", {1, 2, 3, 4, 5, 6}, {"h1-2-t", "3-4-t", "5-6-t"}},
        {"(i1,(i1,(i1,'x')),'y')", {1, 2, 3, 4, 5, 6}, {"123xy", "45xy", "6"}},
        {"(2(i1),'-',(i1,'x'),'y')", {1, 2, 3, 4, 5}, {"12-3xy", "4xy", "5xy"}},
        // A group's pass counter starts again each time the walk enters it.
        {"(2(2(i1,','),'.'))", {1, 2, 3, 4}, {"1,2,.3,4,."}},
        {"(2(2(i1,','),'.'))", {1, 2, 3, 4, 5}, {"1,2,.3,4,.", "5,"}},
        // Fields take one item per use, of whichever kind the field accepts.
        {"(a,'=',i3,2(' ',a1))", {"n", 42, "xy", "z"}, {"n= 42 x z"}},
        // Huge repeat counts over groups that write nothing are walked once.
        {"(2147483647(2147483647(1p, '')),i1)", {3}, {"3"}},
    };
    for (const statement_case& c : cases) expect_records(c);
}

// The statements share one set of units, so this shows that finish ends the record even when the
// layout holds no slash, and that the two output units keep separate records.
TEST(FormattedWriter, EachStatementBeginsANewRecord) {
    captured_units units;
    write_statement(recio::stdout_unit, "(i1,'x')", {1});
    write_statement(recio::stdout_unit, "('<',i1)", {2, 3});
    write_statement(recio::stderr_unit, "(a)", {"e"});
    units.close();
    EXPECT_EQ(units.output(), (std::vector<std::string>{"1x", "<2", "<3"}));
    EXPECT_EQ(units.error(), (std::vector<std::string>{"e"}));
}

// Before its first start and between a finish and the next start a writer writes nothing.
TEST(FormattedWriter, NothingIsWrittenOutsideAStatement) {
    captured_units units;
    recio::formatted_writer w;
    // Items 7 and 2 are put while no statement is open and must leave no trace. The repeated
    // finish calls must not end a record either, or empty records would appear in the result.
    w.put_integer(7);
    w.finish();
    w.start(recio::stdout_unit, test_locus, "(i2)");
    w.put_integer(1);
    w.finish();
    w.finish();
    w.put_integer(2);
    w.finish();
    w.start(recio::stdout_unit, test_locus, "(i2)");
    w.put_integer(3);
    w.finish();
    units.close();
    EXPECT_EQ(units.output(), (std::vector<std::string>{" 1", " 3"}));
}

TEST(FormattedWriter, RecordMayReachTheLimitExactly) {
    captured_units units;
    // Set after the constructor, which puts the default back. Seven literal characters and an i3
    // field make exactly 10. The second statement writes 20 characters in total, which passes
    // because the limit applies to a record and not to a statement.
    recio::detail::units().record_limit = 10;
    write_statement(recio::stdout_unit, "('1234567',i3)", {123});
    write_statement(recio::stdout_unit, "(a10/a10)", {"abcdefghij", "klmnopqrst"});
    units.close();
    EXPECT_EQ(units.output(), (std::vector<std::string>{"1234567123", "abcdefghij", "klmnopqrst"}));
}

// ---------------------------------------------------------------------------------------------
// Real fields, as the programs use them

TEST(FormattedWriter, RendersTheProgramsLayouts) {
    // Longer than the a80 field of header_layout, so the record shows only its first 80 characters
    // after the literal.
    const std::string title = "test" + std::string(96, ' ');
    const statement_case cases[] = {
        {mkbnd_layout,
         {1.0, 0.5, -0.0, 1.23456e-5, 0.0, 1e100},
         {"  1.0000E+00  5.0000E-01 -0.0000E+00  1.2346E-05  0.0000E+00  1.0000+100"}},
        {mkbnd_layout, {}, {""}},
        {header_layout,
         {title, 3, 0.04f, 0.0f},
         {"", "  Input:test" + std::string(76, ' '),
          "  Reading    3 data points at   0.0400 intervals, starting from r =  0.0000"}},
        {header_layout,
         {title, 10000, 0.04f, 0.0f},
         {"", "  Input:test" + std::string(76, ' '),
          "  Reading **** data points at   0.0400 intervals, starting from r =  0.0000"}},
        {report_layout,
         {25.0f, 3.14159f},
         {" Wfntn volume integral = 25.0000, rms radius =   3.142"}},
    };
    for (const statement_case& c : cases) expect_records(c);
}

// The layout is used up after six items and starts again for the seventh. For 627 items that makes
// 104 full records of 6 * 12 = 72 characters and one with the 3 items left, 36 characters long. A
// multiple of six must not leave an empty record at the end.
TEST(FormattedWriter, MkbndTableBreaksAfterEverySixthItem) {
    const struct {
        // The number of items put, and the number of 72-character records they must fill.
        int items;
        int full_records;
        std::size_t last_length;  // 0: no partial last record
    } cases[] = {{6, 1, 0}, {7, 1, 12}, {12, 2, 0}, {627, 104, 36}};
    for (const auto& c : cases) {
        std::vector<item> items;
        for (int i = 0; i < c.items; ++i) items.emplace_back(0.25 * i);
        const std::vector<std::string> records = records_of(mkbnd_layout, items);
        ASSERT_EQ(records.size(),
                  static_cast<std::size_t>(c.full_records + (c.last_length ? 1 : 0)))
            << c.items;
        for (int r = 0; r < c.full_records; ++r) {
            EXPECT_EQ(records[r].size(), 72u) << c.items;
        }
        if (c.last_length != 0) {
            EXPECT_EQ(records.back().size(), c.last_length) << c.items;
        }
    }
}

// Records are assembled in the unit's held output while they fit there: records that run past
// its end and one longer than all of it, on standard output and on a named file, must all come
// out whole and in order.
TEST(FormattedWriter, RecordsPastTheHeldOutputComeOutWhole) {
    // The 3000 items make 500 records of 72 characters through mkbnd_layout, then a single record
    // of 36000 characters through (3000e12.4).
    std::vector<item> items;
    std::string six_a_record, one_record;
    for (int i = 0; i < 3000; ++i) {
        const double x = 1.25e-3 * (i + 1) * (i % 3 == 0 ? -1 : 1);
        items.emplace_back(x);
        std::string field;
        // The last argument is the scale factor: 1 here to match the 1p of mkbnd_layout, 0 below
        // because the second layout sets none. The call appends to its string, so field is new for
        // each item while one_record grows.
        recio::put_exponent_field(field, x, 12, 4, 1);
        // The line feed follows items 6, 12 and so on. As 3000 is a multiple of six, this text
        // ends with one, and one_record can be joined on directly.
        six_a_record += field + (i % 6 == 5 ? "\n" : "");
        recio::put_exponent_field(one_record, x, 12, 4, 0);
    }
    const std::string expected = six_a_record + one_record + "\n";
    for (const bool to_file : {false, true}) {
        SCOPED_TRACE(to_file ? "a named file" : "standard output");
        captured_units units;
        // The name is kept because connect_file opens the file by its path. In the standard output
        // pass this file is not connected and its contents are replaced below.
        recio::testing::temp_file file("", recio::testing::file_name::kept);
        const int unit = to_file ? 20 : recio::stdout_unit;
        if (to_file) recio::connect_file(unit, file.path, test_locus);
        write_statement(unit, mkbnd_layout, items);
        write_statement(unit, "(3000e12.4)", items);
        // Closing has to write out the held bytes of unit 20 as well as those of the standard
        // units, since the named file is read right after it.
        units.close();
        std::string got = file.contents();
        if (!to_file) {
            got.clear();
            // Puts back the line feeds that split() removed. If the last one was missing, the
            // marker text stays in the string and the comparison fails.
            for (const std::string& r : units.output()) got += r + "\n";
        }
        EXPECT_EQ(got.size(), expected.size());
        // Compared as a plain condition so that a mismatch does not print two texts of over 70000
        // characters; the size check above gives the first hint.
        EXPECT_TRUE(got == expected);
    }
}

// A record that fills the held output to its last byte leaves no place there for the next
// record's line feed: each way of beginning that record must take it elsewhere.
TEST(FormattedWriter, RecordAfterTheHeldOutputIsFull) {
    // One character less than the buffer, so that the filler and its line feed together take
    // exactly stream_buffer_size bytes.
    const std::string filler(recio::detail::stream_buffer_size - 1, 'f');
    const statement_case cases[] = {
        {"(/)", {}, {"", ""}},
        {"(/'x')", {}, {"", "x"}},
        {"('x')", {}, {"x"}},
        {"(a)", {std::string_view("y")}, {"y"}},
        {"(e12.4)", {0.5}, {"  0.5000E+00"}},
        {"(i8)", {7}, {"       7"}},
    };
    for (const statement_case& c : cases) {
        // New units for each case, so the held output is empty when the filler is written and is
        // exactly full when the second statement starts.
        captured_units units;
        write_statement(recio::stdout_unit, "(a)", {std::string_view(filler)});
        write_statement(recio::stdout_unit, c.layout, c.items);
        units.close();
        std::vector<std::string> expected{filler};
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        EXPECT_TRUE(units.output() == expected) << c.layout;
    }
}

// In (e12.4,1p) the first item is written before the walk reaches 1p, giving 0.1000E+01. The
// factor is met on the way to the end and survives the reuse, so the second item gives 1.0000E+00.
// The value is the same; only the point and the exponent move.
TEST(FormattedWriter, ScaleFactorLastsForTheStatement) {
    const statement_case cases[] = {
        {"(e12.4)", {1.0}, {"  0.1000E+01"}},
        {"(1p,e12.4)", {1.0}, {"  1.0000E+00"}},
        // In force across record breaks and across reuse, until an element changes it.
        {"(1p,e12.4/e12.4)", {1.0, 1.0}, {"  1.0000E+00", "  1.0000E+00"}},
        {"(e12.4,1p)", {1.0, 1.0}, {"  0.1000E+01", "  1.0000E+00"}},
        {"(e12.4,1p,e12.4,0p)", {1.0, 1.0, 1.0}, {"  0.1000E+01  1.0000E+00", "  0.1000E+01"}},
    };
    for (const statement_case& c : cases) expect_records(c);

    // A new statement starts with scale factor 0.
    captured_units units;
    write_statement(recio::stdout_unit, "(1p,e12.4)", {1.0});
    write_statement(recio::stdout_unit, "(e12.4)", {1.0});
    units.close();
    EXPECT_EQ(units.output(), (std::vector<std::string>{"  1.0000E+00", "  0.1000E+01"}));
}

// Ten decimals are enough to tell the kinds apart: the float nearest 0.1 is about 0.10000000149,
// which rounds to 0.1000000015, while the double shows as 0.1000000000. With 2147483647 decimals
// or scale, adding even 1 in 32 bits would overflow, yet the field must come out as asterisks.
TEST(FormattedWriter, RealItemsKeepTheirKind) {
    const statement_case cases[] = {
        {"(f12.10)", {0.1f}, {"0.1000000015"}},
        {"(f12.10)", {0.1}, {"0.1000000000"}},
        {"(1p,e16.10)", {0.1f}, {"1.0000000149E-01"}},
        {"(1p,e16.10)", {0.1}, {"1.0000000000E-01"}},
        // Decimals and scale factors from the layout reach the field renderings unclipped.
        {"(f8.2147483647,'|',e9.2147483647,'|',2147483647p,e9.2)",
         {1.5, 1.5f, 1.5},
         {"********|*********|*********"}},
    };
    for (const statement_case& c : cases) expect_records(c);
}

// ---------------------------------------------------------------------------------------------
// Failures: the fatal report on standard error and exit status 2

void statement_in_captured_units(std::string_view layout, const std::vector<item>& items,
                                 std::size_t record_limit = recio::detail::default_record_limit) {
    // Runs in the child process of a death test, so neither the reconnected units nor the lowered
    // limit reach the parent. The limit is assigned after the constructor has reset it. There is
    // no close() because write_statement is expected to end the process.
    captured_units units;
    recio::detail::units().record_limit = record_limit;
    write_statement(recio::stdout_unit, layout, items);
}

using FormattedWriterDeathTest = ::testing::Test;

// The patterns are regular expressions matched against the child's own standard error, not the
// file behind error_, so parentheses and the caret are escaped. The caret stands under the closing
// parenthesis, where the walk ran out of fields.
TEST(FormattedWriterDeathTest, ItemWithNoFieldLeftExhaustsTheLayout) {
    EXPECT_EXIT(statement_in_captured_units("('abc')", {1}), ::testing::ExitedWithCode(2),
                "Exhausted data descriptors in format\n\\('abc'\\)\n      \\^\n");
    EXPECT_EXIT(statement_in_captured_units("()", {"x"}), ::testing::ExitedWithCode(2),
                "Exhausted data descriptors in format\n\\(\\)\n \\^\n");
    // The first item uses i1. Reuse for the second goes back to the last group in the root's list,
    // which is empty, so the walk must notice that a pass found no field instead of repeating it
    // without end.
    EXPECT_EXIT(statement_in_captured_units("(i1,())", {1, 2}), ::testing::ExitedWithCode(2),
                "Exhausted data descriptors in format\n");
}

// Floats and doubles are both reported as real. The caret marks the descriptor letter and not its
// repeat count: in (a, 2i4) it stands in column 5, under the i.
TEST(FormattedWriterDeathTest, ItemOfTheWrongKindFails) {
    EXPECT_EXIT(statement_in_captured_units("(i4)", {1.0}), ::testing::ExitedWithCode(2),
                "Item of kind real does not match the I field in format\n\\(i4\\)\n \\^\n");
    EXPECT_EXIT(statement_in_captured_units("('x',f8.4)", {1}), ::testing::ExitedWithCode(2),
                "Item of kind integer does not match the F field in format\n\\('x',f8.4\\)\n"
                "     \\^\n");
    EXPECT_EXIT(statement_in_captured_units("(e12.4)", {"t"}), ::testing::ExitedWithCode(2),
                "Item of kind text does not match the E field in format\n");
    EXPECT_EXIT(statement_in_captured_units("(a, 2i4)", {"t", 1, 2.0f}),
                ::testing::ExitedWithCode(2),
                "Item of kind real does not match the I field in format\n\\(a, 2i4\\)\n     \\^\n");
}

// No items are put, so the fault must be found without any item asking for a field. The caret
// column equals the position from parse_layout, 2 for (i0).
TEST(FormattedWriterDeathTest, MalformedLayoutFailsAtStart) {
    EXPECT_EXIT(statement_in_captured_units("(i0)", {}), ::testing::ExitedWithCode(2),
                "Positive width required in format\n\\(i0\\)\n  \\^\n");
    EXPECT_EXIT(statement_in_captured_units("(a,,i4)", {}), ::testing::ExitedWithCode(2),
                "Unexpected comma in format\n\\(a,,i4\\)\n   \\^\n");
}

TEST(FormattedWriterDeathTest, RecordPastTheLimitFails) {
    const char* recl = "Writing more data than the record size \\(RECL\\)\n";
    // The limit is 10 and each of the next four statements goes past it in a different way: a text
    // field of 11, a field of 3 after a literal of 8, the literal after the field, and two real
    // fields of 8. Each kind of output therefore has to check the length of the record so far.
    EXPECT_EXIT(statement_in_captured_units("(a)", {"12345678901"}, 10),
                ::testing::ExitedWithCode(2), recl);
    EXPECT_EXIT(statement_in_captured_units("('12345678',i3)", {1}, 10),
                ::testing::ExitedWithCode(2), recl);
    EXPECT_EXIT(statement_in_captured_units("(i3,'12345678')", {1}, 10),
                ::testing::ExitedWithCode(2), recl);
    EXPECT_EXIT(statement_in_captured_units("(f8.4,f8.4)", {1.0, 1.0}, 10),
                ::testing::ExitedWithCode(2), recl);
    // Huge widths fail at the default limit before anything is allocated for them.
    EXPECT_EXIT(statement_in_captured_units("(a2000000000)", {"x"}), ::testing::ExitedWithCode(2),
                recl);
    EXPECT_EXIT(statement_in_captured_units("(i2147483647)", {1}), ::testing::ExitedWithCode(2),
                recl);
    EXPECT_EXIT(statement_in_captured_units("(e2147483647.3)", {1.0}), ::testing::ExitedWithCode(2),
                recl);
}

}  // namespace
