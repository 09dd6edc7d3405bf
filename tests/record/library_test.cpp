// The library's own connections and failure mode, in one process that has chosen io_error:
// units on memory, files of any name and callers' descriptors, the one-call helpers, and what a
// failure carries and leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "io_fixture.hpp"
#include "recio/formatted_output.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/numbers.hpp"
#include "recio/units.hpp"

namespace {

using recio::testing::temp_file;

// Unless a test needs to tell two statements apart, its calls carry this locus, and the failures
// they cause are checked for the source "library_test" and statement 1. Tests that keep one
// statement open while another call is refused give one of the two a different number (4 or 9), so
// the number in the failure shows which call it belongs to.
constexpr recio::statement_locus here{"library_test", 1};

// The tests share the process's unit table and its error mode, so the fixture keeps both steady:
// the throwing mode is set once for the suite, and units 20, 21 and 22 are disconnected after each
// test. A test that connects another unit must disconnect it itself.
class library : public ::testing::Test {
  protected:
    // Runs once, before the first test of the suite, not before each one. A test that changes the
    // mode must therefore set it back, or the tests after it would end the process where they
    // expect an exception.
    static void SetUpTestSuite() { recio::throw_io_errors(); }
    void TearDown() override {
        // The result is ignored on purpose: many tests have already disconnected these units or
        // never connected them. Without this, a unit's connection would carry over into the next
        // test.
        for (int u : {20, 21, 22}) recio::disconnect(u);
    }
    // One complete list output statement holding one text. List output puts a blank before the
    // text, so "first" becomes the record " first\n" and an empty text becomes " \n"; the expected
    // strings below count on that blank.
    static void write_line(int unit, std::string_view text) {
        recio::list_writer w;
        w.start(unit, here);
        w.put_text(text);
        w.finish();
    }
    // The first value of the next record of the unit.
    static double read_one(int unit) {
        double v = 0;
        recio::list_reader r;
        // No branches are given, so a failure or the end of the input throws io_error in the
        // throwing mode and ends the process in the report mode. The error mode test uses both
        // outcomes.
        r.start(unit, here);
        r.get_double(v);
        // Finishing gives up the rest of the record: from "7 8\n" the caller gets 7, and the next
        // statement would start after the line.
        r.finish();
        return v;
    }
    // The details of the io_error that f throws; fails the test when it throws none.
    template <class F>
    static recio::io_failure failure_of(F f) {
        // Just io_error is caught. An exception of another type passes through to the test
        // framework, which fails the test.
        try {
            f();
        } catch (const recio::io_error& e) {
            // The details are returned by value, because the exception object is gone once the
            // handler ends.
            return e.failure();
        }
        // ADD_FAILURE marks the test failed without returning, which also makes it usable in a
        // function that returns a value. The caller then gets an empty io_failure, so its own
        // comparisons are likely to fail as well.
        ADD_FAILURE() << "no io_error";
        return {};
    }
};

TEST_F(library, numbers_survive_a_round_trip_through_list_output_and_input) {
    // The values sit at the edges of binary64: the smallest subnormal, the largest finite number,
    // a negative zero, a fraction with no exact binary form, and an integer above 2^53.
    const std::vector<double> values = {0.1,
                                        -0.0,
                                        1e7,
                                        1.0 / 3,
                                        5e-324,
                                        1e-300,
                                        1e300,
                                        -2.5,
                                        123456789012345678.0,
                                        1.7976931348623157e308};
    const std::vector<double> back = recio::read_numbers(recio::write_numbers(values));
    // This has to be an ASSERT: with fewer numbers read back than written, the loop below would
    // index past the end of back.
    ASSERT_EQ(back.size(), values.size());
    // Bit patterns are compared because == takes -0.0 and 0.0 as equal and would miss a lost sign.
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back[i]), std::bit_cast<std::uint64_t>(values[i]))
            << values[i];
}

TEST_F(library, read_numbers_takes_every_item_to_the_end_or_a_slash) {
    struct case_ {
        const char* text;
        std::vector<double> expected;
    };
    // Blank records add no items, and a null item between two commas gives 0, so "1,,2" is {1, 0,
    // 2}. A repeat count expands, so "2*7 1.5" has three values. An exponent may lack its letter:
    // "2-1" is 2e-1, or 0.2. A slash ends the list, so 3 and 4 are dropped.
    const case_ cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"1 2", {1, 2}},
        {"1\n2\r\n  3\n", {1, 2, 3}},
        {"1,,2", {1, 0, 2}},
        {"2*7 1.5", {7, 7, 1.5}},
        {"1 2 / 3 4", {1, 2}},
        {"1d2 2-1 .5", {100, 0.2, 0.5}},
    };
    for (const case_& c : cases) EXPECT_EQ(recio::read_numbers(c.text), c.expected) << c.text;
}

TEST_F(library, write_numbers_writes_one_record) {
    // No values still make one record, an empty one without the leading blank that each value
    // otherwise brings.
    EXPECT_EQ(recio::write_numbers(std::vector<double>{}), "\n");
    EXPECT_EQ(recio::write_numbers(std::vector<double>{0.1, 2.5, 1e7}), " 0.1 2.5 1.E+7\n");
}

TEST_F(library, memory_units_keep_records_that_pass_their_blocks) {
    // Longer than an input block and than the held output: both are refilled and written out.
    std::string line;
    // Makes a single record of 80000 characters, so reading it back has to carry on across a
    // refill in the middle of a record.
    for (int i = 0; i < 40000; ++i) line += " 3";
    recio::connect_output_text(20, here);
    write_line(20, line);
    // Leaves a record of one blank between the long one and "7", which the integer read at the end
    // has to pass over.
    write_line(20, "");
    write_line(20, "7");
    // Taking the text empties it but keeps the unit connected; other tests go on writing to the
    // same unit after a take.
    const std::string text = recio::take_output_text(20);
    EXPECT_EQ(text, " " + line + "\n \n 7\n");
    EXPECT_EQ(recio::take_output_text(20), "");  // taken

    recio::connect_input_text(21, text, here);
    EXPECT_EQ(recio::take_output_text(21), "");  // any other unit: input, or not connected
    EXPECT_EQ(recio::take_output_text(22), "");
    recio::list_reader r;
    r.start(21, here);
    double sum = 0;
    for (int i = 0; i < 40000; ++i) {
        double v = 0;
        r.get_double(v);
        sum += v;
    }
    EXPECT_EQ(r.finish(), recio::read_status::ok);
    // 40000 items of 3 make 120000. Each partial sum is a small integer, exact in binary64, so
    // exact equality is sound here.
    EXPECT_EQ(sum, 120000);
    std::int32_t seven = 0;
    r.start(21, here);
    r.get_integer(seven);  // the blank record holds no item: the read goes on to the next
    EXPECT_EQ(r.finish(), recio::read_status::ok);
    EXPECT_EQ(seven, 7);
}

TEST_F(library, a_named_file_is_cut_to_what_the_run_writes) {
    // The old content is far longer than the 15 bytes written below, so any part of it that was
    // not cut off would show in the comparison. The file keeps its name because connect_file opens
    // it by path.
    temp_file file(std::string(5000, 'x') + "\n", recio::testing::file_name::kept);
    recio::connect_file(20, file.path, here);
    write_line(20, "first");
    write_line(20, "second");
    // The contents are compared after the disconnect, since records may be held in memory until
    // then.
    EXPECT_TRUE(recio::disconnect(20));
    EXPECT_EQ(file.contents(), " first\n second\n");
    // A file connected and never written keeps what it holds.
    recio::connect_file(20, file.path, here);
    // Connecting alone does not cut the file; the cut depends on something having been written.
    EXPECT_TRUE(recio::disconnect(20));
    EXPECT_EQ(file.contents(), " first\n second\n");
}

TEST_F(library, a_callers_descriptor_is_neither_cut_nor_closed) {
    temp_file file("old text that stays past the new record\n");
    recio::connect_descriptor(20, file.fd, here);
    write_line(20, "new");
    EXPECT_TRUE(recio::disconnect(20));
    // The record " new\n" is 5 bytes long and replaces the first 5 bytes, "old t"; the rest, from
    // "ext" on, stays because a caller's descriptor is not truncated.
    EXPECT_EQ(file.contents(), " new\next that stays past the new record\n");
    // F_GETFD gives -1 for a closed descriptor, so any other result shows that the disconnect left
    // it open.
    EXPECT_NE(::fcntl(file.fd, F_GETFD), -1);
}

TEST_F(library, disconnect_reports_held_output_that_cannot_be_written) {
    // On Linux, /dev/full opens normally and refuses every write with "No space left on device",
    // which makes the failure repeatable.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    recio::connect_descriptor(20, full, here);
    // The write itself succeeds because the record is only held; the device's refusal comes out
    // when the disconnect writes it.
    write_line(20, "lost");
    // The loss is reported through the result, not by an exception, even in the throwing mode.
    EXPECT_FALSE(recio::disconnect(20));
    ::close(full);
}

TEST_F(library, failures_throw_with_their_details) {
    temp_file file;
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char directory[] = "/tmp/recio-library-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    struct case_ {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; the directory
        // made at run time reaches them as the argument.
        void (*statement)(const char* path);
        const char* reason;
        int unit_number;
        bool file_named;
    };
    // The cases run in order on the same units, with no disconnect between them, so a connection
    // made by one is still there when the next begins. Each therefore makes the connections it
    // depends on itself.
    const case_ cases[] = {
        {"a directory for a file", [](const char* dir) { recio::connect_file(20, dir, here); },
         "Is a directory", 20, true},
        {"a file that another unit has",
         [](const char* dir) {
             const std::string path = std::string(dir) + "/shared.txt";
             recio::connect_file(21, path, here);
             recio::connect_file(20, path, here);
         },
         "File already opened in another unit", 20, true},
        {"a descriptor that is not open",
         [](const char*) { recio::connect_descriptor(20, 1000, here); }, "Bad file descriptor", 20,
         false},
        {"reading a unit connected for output",
         [](const char*) {
             recio::connect_output_text(20, here);
             recio::list_reader r;
             std::int32_t v = 0;
             r.start(20, here);
             r.get_integer(v);
             r.finish();
         },
         "Cannot read from file opened for WRITE", 20, false},
        {"writing a unit connected for input",
         [](const char*) {
             recio::connect_input_text(20, "1\n", here);
             write_line(20, "x");
         },
         "Cannot write to file opened for READ", 20, false},
        {"a file name holding a NUL byte",
         [](const char* dir) {
             // The length 4 is passed because a string built from a bare character pointer would
             // stop at the NUL and hold just "/a".
             recio::connect_file(20, std::string(dir) + std::string("/a\0b", 4), here);
         },
         "File name holds a NUL byte", 20, true},
        {"the end of the input with no end branch",
         [](const char*) {
             recio::connect_input_text(21, "", here);
             recio::list_reader r;
             double v = 0;
             r.start(21, here);
             r.get_double(v);
             r.finish();
         },
         "End of file", 21, false},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement may fail at its connect, start, get or finish; the wrapper catches the
        // io_error from whichever of them throws.
        const recio::io_failure f = failure_of([&] { c.statement(directory); });
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(f.source, "library_test");
        EXPECT_EQ(f.statement, 1);
        EXPECT_EQ(f.unit_number, c.unit_number);
        // The directory's name is random, so just the start of the file name is compared: rfind
        // with position 0 is a prefix test. Failures on units without a named file must leave the
        // name empty.
        if (c.file_named)
            EXPECT_EQ(f.file_name.rfind(directory, 0), 0u) << f.file_name;
        else
            EXPECT_EQ(f.file_name, "");
        // The failure stays available after the exception has been handled, with the same reason.
        EXPECT_EQ(recio::last_failure().reason, c.reason);
    }
    // The name up to the NUL was not opened either.
    EXPECT_NE(::access((std::string(directory) + "/a").c_str(), F_OK), 0);
    recio::disconnect(21);
    ::unlink((std::string(directory) + "/shared.txt").c_str());
    ::rmdir(directory);
}

TEST_F(library, a_bad_number_throws_with_its_place_and_the_unit_reads_on) {
    recio::connect_input_text(21, "1 2\n3 4x 5\n6\n", here);
    // Each call is one statement taking two items under statement number 7, and any items left on
    // the line are given up. The first call returns 1 + 2 = 3; the second fails on "4x".
    auto read_two = [] {
        double a = 0, b = 0;
        recio::list_reader r;
        r.start(21, {"library_test", 7});
        r.get_double(a);
        r.get_double(b);
        r.finish();
        return a + b;
    };
    EXPECT_EQ(read_two(), 3);
    try {
        read_two();
        ADD_FAILURE() << "no io_error";
    } catch (const recio::io_error& e) {
        // The message joins the locus, the unit, the reason and the place in the input. Columns
        // count from 1, so "4x" in "3 4x 5" is at column 3.
        EXPECT_STREQ(e.what(),
                     "At line 7 of file library_test (Unit 21): Bad real number in item 2 of list "
                     "input; the failing item is \"4x\" at input line 2, column 3");
    }
    recio::connect_input_text(21, "1 2\n3 4x 5\n6\n", here);
    read_two();
    const recio::io_failure f = failure_of(read_two);
    EXPECT_EQ(f.reason, "Bad real number in item 2 of list input");
    EXPECT_EQ(f.statement, 7);
    EXPECT_EQ(f.input.line, 2);
    EXPECT_EQ(f.input.column, 3);
    EXPECT_EQ(f.input.item, "4x");
    // The failed statement is over; the next one starts with the next record.
    recio::connect_output_text(22, here);
    double six = 0;
    recio::list_reader r;
    r.start(21, here);
    r.get_double(six);
    EXPECT_EQ(r.finish(), recio::read_status::ok);
    EXPECT_EQ(six, 6);
}

// flush_units writes every unit's held bytes; one that cannot be written is reported on standard
// error and makes it return false, and the units stay connected.
TEST_F(library, flush_units_reports_held_output_that_cannot_be_written) {
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    recio::connect_descriptor(20, full, here);
    recio::connect_output_text(21, here);
    write_line(20, "lost");
    // A second unit that can be written shows that the failure on unit 20 does not keep the others
    // from being flushed.
    write_line(21, "kept");
    ::testing::internal::CaptureStderr();
    const bool flushed = recio::flush_units();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(flushed);
    EXPECT_EQ(err, "Output held for unit 20 could not be written: No space left on device\n");
    // Text that has been flushed to a memory unit can still be taken.
    EXPECT_EQ(recio::take_output_text(21), " kept\n");
    // The failed flush left unit 20 connected, so it is disconnected before its descriptor is
    // closed; otherwise TearDown would work on a closed descriptor.
    recio::disconnect(20);
    ::close(full);
}

TEST_F(library, held_output_survives_a_failure_on_another_unit) {
    recio::connect_output_text(22, here);
    write_line(22, "kept");
    recio::connect_input_text(21, "x\n", here);
    // The returned details are not needed; the helper still fails the test if the bad item "x"
    // does not throw.
    failure_of([] {
        recio::list_reader r;
        double v = 0;
        r.start(21, here);
        r.get_double(v);
        r.finish();
    });
    write_line(22, "and after");
    EXPECT_EQ(recio::take_output_text(22), " kept\n and after\n");
}

// Each kind of item against fields that cannot take it: the reason names both and shows the layout
// with a caret under the field; the unit takes the next statement.
TEST_F(library, an_item_of_the_wrong_kind_throws_naming_the_item_and_the_field) {
    struct case_ {
        const char* layout;
        void (*items)(recio::formatted_writer& w);
        const char* reason;
    };
    // The caret stands under the field's letter, not its repeat count: in "(a, 2i4)" the i is the
    // sixth character, so five blanks precede the caret. Single and double items are both named
    // "real".
    const case_ cases[] = {
        {"(i4)", [](recio::formatted_writer& w) { w.put_double(1.0); },
         "Item of kind real does not match the I field in format\n(i4)\n ^"},
        {"(a)", [](recio::formatted_writer& w) { w.put_single(1.0f); },
         "Item of kind real does not match the A field in format\n(a)\n ^"},
        {"('x',f8.4)", [](recio::formatted_writer& w) { w.put_integer(1); },
         "Item of kind integer does not match the F field in format\n('x',f8.4)\n     ^"},
        {"(a3)", [](recio::formatted_writer& w) { w.put_integer(7); },
         "Item of kind integer does not match the A field in format\n(a3)\n ^"},
        {"(1p,e12.4)", [](recio::formatted_writer& w) { w.put_text("t"); },
         "Item of kind text does not match the E field in format\n(1p,e12.4)\n    ^"},
        {"(i3)", [](recio::formatted_writer& w) { w.put_text("t"); },
         "Item of kind text does not match the I field in format\n(i3)\n ^"},
        // The second use of a repeated field, after items that matched.
        {"(a, 2i4)",
         [](recio::formatted_writer& w) {
             w.put_text("t");
             w.put_integer(1);
             w.put_single(2.0f);
         },
         "Item of kind real does not match the I field in format\n(a, 2i4)\n     ^"},
    };
    // One connection serves all the cases, so anything a failed statement left behind would turn
    // up in the comparison at the end.
    recio::connect_output_text(20, here);
    for (const case_& c : cases) {
        SCOPED_TRACE(c.layout);
        const recio::io_failure f = failure_of([&] {
            recio::formatted_writer w;
            w.start(20, here, c.layout);
            c.items(w);
            w.finish();
        });
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(f.unit_number, 20);
        // Writing at once after the failure shows that the failed statement no longer holds the
        // unit.
        write_line(20, "next");
    }
    // A failed statement leaves no record, not even the part before its fault.
    std::string expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) expected += " next\n";
    EXPECT_EQ(recio::take_output_text(20), expected);
}

TEST_F(library, a_read_with_a_branch_keeps_its_failure) {
    recio::connect_input_text(21, "12 +-3\n", here);
    recio::statement_branches on_error;
    // With an error branch the failure comes back as the status of finish and nothing is thrown,
    // although the throwing mode is on.
    on_error.error = true;
    recio::list_reader r;
    std::int32_t a = 0, b = 0;
    r.start(21, {"library_test", 9}, on_error);
    r.get_integer(a);
    r.get_integer(b);
    ASSERT_EQ(r.finish(), recio::read_status::error);
    const recio::io_failure& f = recio::last_failure();
    EXPECT_EQ(f.reason, "Bad integer for item 2 in list input");
    EXPECT_EQ(f.statement, 9);
    EXPECT_EQ(f.unit_number, 21);
    EXPECT_EQ(f.input.line, 1);
    // "12 " takes three characters, so the failing item begins at column 4.
    EXPECT_EQ(f.input.column, 4);
    EXPECT_EQ(f.input.item, "+-3");
}

TEST_F(library, the_error_mode_holds_for_a_scope) {
    ASSERT_EQ(recio::current_error_mode(), recio::error_mode::throw_error);
    {
        const recio::scoped_error_mode report(recio::error_mode::report);
        EXPECT_EQ(recio::current_error_mode(), recio::error_mode::report);
        // The statement runs in a child process, so the exit and the connection made there do not
        // touch this one. The report mode ends that child with status 2.
        EXPECT_EXIT(
            {
                recio::connect_input_text(21, "x\n", here);
                read_one(21);
            },
            ::testing::ExitedWithCode(2), "Bad real number in item 1 of list input");
        {
            const recio::scoped_error_mode inner(recio::error_mode::throw_error);
            recio::connect_input_text(21, "x\n", here);
            failure_of([] { read_one(21); });
        }
        // The inner guard gives back the mode it found, report, and not the suite's throwing mode.
        EXPECT_EQ(recio::current_error_mode(), recio::error_mode::report);
    }
    EXPECT_EQ(recio::current_error_mode(), recio::error_mode::throw_error);
    // The guard gives the mode back when an io_error leaves its scope.
    recio::set_error_mode(recio::error_mode::report);
    // The surrounding mode was set to report first, so that it differs from the guard's; otherwise
    // a guard that failed to restore it would go unnoticed.
    try {
        const recio::scoped_error_mode inner(recio::error_mode::throw_error);
        recio::connect_input_text(21, "x\n", here);
        read_one(21);
    } catch (const recio::io_error&) {
    }
    // set_error_mode returns the mode it replaces, so this line both checks the restored mode and
    // puts the throwing mode back for later tests.
    EXPECT_EQ(recio::set_error_mode(recio::error_mode::throw_error), recio::error_mode::report);
}

TEST_F(library, a_unit_with_a_statement_in_progress_keeps_its_connection) {
    const char* const busy =
        "Cannot connect or disconnect a unit while a statement on it is in progress";
    recio::connect_input_text(21, "1 2\n", here);
    recio::connect_output_text(20, here);
    recio::list_reader r;
    double a = 0, b = 0, c = 0;
    recio::statement_branches at_end;
    at_end.end = true;
    // Statement 4 sets the open read apart from the refused calls, which carry statement 1 from
    // here.
    r.start(21, {"library_test", 4}, at_end);
    r.get_double(a);
    // Each refused, as a statement of its own.
    const recio::io_failure refused =
        failure_of([] { recio::connect_input_text(21, "7 8\n", here); });
    EXPECT_EQ(refused.reason, busy);
    EXPECT_EQ(refused.unit_number, 21);
    EXPECT_EQ(refused.statement, 1);
    EXPECT_EQ(failure_of([] { recio::connect_output_text(21, here); }).reason, busy);
    EXPECT_EQ(failure_of([] { recio::disconnect(21); }).reason, busy);
    // Another unit may be connected meanwhile, and the statement keeps its own end branch.
    recio::connect_output_text(22, here);
    r.get_double(b);
    // The input holds two items, so this third get meets its end and c keeps 0; the sum checked
    // below is 1 + 2 + 0.
    r.get_double(c);
    EXPECT_EQ(r.finish(), recio::read_status::end);
    EXPECT_EQ(a + b + c, 3);
    // The end of the input is recorded as well, under the reading statement's own number, in place
    // of the refusals before it.
    EXPECT_EQ(recio::last_failure().statement, 4);
    // Over: the unit may be connected again.
    recio::connect_input_text(21, "7 8\n", here);
    EXPECT_EQ(read_one(21), 7);

    recio::list_writer w;
    w.start(20, here);
    w.put_text("kept");
    EXPECT_EQ(failure_of([] { recio::connect_output_text(20, here); }).reason, busy);
    w.finish();
    EXPECT_EQ(recio::take_output_text(20), " kept\n");

    // Without the throwing mode, the fatal report.
    EXPECT_EXIT(
        {
            const recio::scoped_error_mode report(recio::error_mode::report);
            recio::list_reader open;
            open.start(21, here);
            recio::disconnect(21);
        },
        ::testing::ExitedWithCode(2), busy);
}

// One statement on a unit at a time: a second one, close_units and a disconnect are refused
// with the locus of the call that was refused, and the statement in progress goes on.
TEST_F(library, a_unit_with_a_statement_in_progress_refuses_what_would_break_it) {
    constexpr recio::statement_locus other{"library_test", 9};
    const std::string in_use =
        "Cannot start a statement on a unit while another statement on it is in progress";
    struct case_ {
        const char* name;
        // These calls capture the local locus, which a plain function pointer could not hold,
        // hence std::function.
        std::function<void()> refused;
        std::string reason;
    };
    const case_ cases[] = {
        {"a second writer",
         [&] {
             recio::list_writer b;
             b.start(20, other);
             b.put_integer(2);
             b.finish();
         },
         in_use},
        {"a formatted writer",
         [&] {
             recio::formatted_writer b;
             b.start(20, other, "(i3)");
             b.put_integer(2);
             b.finish();
         },
         in_use},
        {"close_units", [&] { recio::close_units(other); },
         "Cannot close a unit while a statement on it is in progress"},
        {"disconnect", [&] { recio::disconnect(20, other); },
         "Cannot connect or disconnect a unit while a statement on it is in progress"},
    };
    recio::connect_output_text(20, here);
    for (const case_& c : cases) {
        recio::list_writer a;
        a.start(20, here);
        a.put_integer(1);
        const recio::io_failure f = failure_of(c.refused);
        EXPECT_EQ(f.reason, c.reason) << c.name;
        EXPECT_EQ(f.unit_number, 20) << c.name;
        EXPECT_EQ(f.source, "library_test") << c.name;
        EXPECT_EQ(f.statement, 9) << c.name;
        // The open record takes its next item after the refusal. The result " 1 3\n" shows that
        // the 2 from the refused writers never entered it.
        a.put_integer(3);
        a.finish();
        EXPECT_EQ(recio::take_output_text(20), " 1 3\n") << c.name;
    }
    try {
        recio::list_writer a;
        // The exception leaves this block with the statement unfinished, and destroying the writer
        // is what frees unit 20 for TearDown.
        a.start(20, here);
        recio::disconnect(20, other);
        ADD_FAILURE() << "no io_error";
    } catch (const recio::io_error& e) {
        // The first 35 characters end inside "(Unit", just enough to show the refused call's line
        // and source.
        EXPECT_EQ(std::string_view(e.what()).substr(0, 35), "At line 9 of file library_test (Uni");
    }
}

// A statement the caller abandons between its start and its finish holds its unit no longer:
// its writer's or reader's destruction frees the unit, and the same writer's next start on it
// drops the unfinished record.
TEST_F(library, a_statement_abandoned_midway_leaves_its_unit_free) {
    recio::connect_output_text(20, here);
    recio::connect_input_text(21, "1 2\n3 4\n", here);
    try {
        recio::list_writer w;
        w.start(20, here);
        w.put_integer(1);
        // Unwinding destroys the writer before finish is reached, so the record holding 1 is
        // dropped.
        throw std::runtime_error("the caller's own failure");
    } catch (const std::runtime_error&) {
    }
    {
        recio::formatted_writer w;
        w.start(20, here, "(i3)");
        w.put_integer(7);
    }
    {
        double v = 0;
        recio::list_reader r;
        r.start(21, here);
        // Just one item is taken, yet the whole first record counts as used: the next read below
        // gets 3, not 2.
        r.get_double(v);
    }
    write_line(20, "next");
    EXPECT_EQ(recio::take_output_text(20), " next\n");
    EXPECT_EQ(read_one(21), 3);
    EXPECT_TRUE(recio::disconnect(21));

    recio::list_writer w;
    w.start(20, here);
    w.put_integer(1);
    // The same writer may start again without a finish; the 1 is discarded and just " 2\n" is
    // written.
    w.start(20, here);
    w.put_integer(2);
    w.finish();
    EXPECT_EQ(recio::take_output_text(20), " 2\n");
    EXPECT_TRUE(recio::disconnect(20));
}

}  // namespace
