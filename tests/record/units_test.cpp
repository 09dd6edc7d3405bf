#include "recio/units.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfenv>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "io_fixture.hpp"
#include "numeric/list_real.hpp"
#include "program_runner.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/program.hpp"
#include "record/held_output.hpp"
#include "record/unit_table.hpp"

namespace {

namespace fs = std::filesystem;
using recio::testing::standard_units;

// Runs the test body in a fresh temporary working directory.
class units_in_directory : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[] = "/tmp/recio-units-XXXXXX";
        dir_ = ::mkdtemp(name);
        old_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    static std::string read_file(const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void write_line(int unit, std::string_view text, int statement = 1) {
        recio::list_writer w;
        w.start(unit, {"test", statement});
        w.put_text(text);
        w.finish();
    }

  private:
    fs::path dir_, old_;
};

TEST_F(units_in_directory, output_is_held_until_the_buffer_fills) {
    standard_units io("");
    recio::detail::unit* out = recio::detail::get_unit(recio::stdout_unit);
    const std::string piece(1000, 'a');
    for (int i = 0; i < 16; ++i) recio::detail::write_record(*out, piece);  // 16016 bytes held
    EXPECT_EQ(io.output.contents().size(), 0u);
    recio::detail::write_record(*out, piece);  // does not fit: the held bytes go first
    EXPECT_EQ(io.output.contents().size(), 16016u);
    const std::string huge(20000, 'b');
    recio::detail::write_record(*out, huge);  // held bytes, then the long piece at once
    EXPECT_EQ(io.output.contents().size(), 16016u + 1001u + 20000u);
    io.close();
    EXPECT_EQ(io.output.contents().size(), 16016u + 1001u + 20001u);
}

TEST_F(units_in_directory, a_new_file_holds_exactly_what_the_run_wrote) {
    {
        std::ofstream old("fort.1");
        for (int i = 0; i < 1000; ++i) old << "an older line of the file\n";
    }
    standard_units io("");
    write_line(1, "first");
    EXPECT_EQ(read_file("fort.1"), " first\n");  // cut after the first record and statement
    write_line(1, "second");
    write_line(1, "third");
    io.close();
    EXPECT_EQ(read_file("fort.1"), " first\n second\n third\n");
}

// Every write call ends at a record's end, on a file the layer opened and on standard output in a
// file: read while the run goes on (or left by a run that was killed), the file ends with a whole
// line. Records assembled in place up to the end of the held output, and text longer than the
// room left, all shorter than the block.
TEST_F(units_in_directory, records_reach_the_file_whole) {
    for (const int unit : {7, recio::stdout_unit}) {
        SCOPED_TRACE(unit);
        standard_units io("");
        auto contents = [&] { return unit == 7 ? read_file("fort.7") : io.output.contents(); };
        std::string expected;
        for (int i = 0; i < 400; ++i) {
            recio::list_writer w;
            w.start(unit, {"test", 2});
            std::string record;
            for (int k = 0; k < i % 40; ++k) {
                const double value = 1.0 / (i + k + 3);
                w.put_double(value);
                char text[recio::detail::list_real_max];
                record += ' ';
                record.append(text, recio::detail::render_list_real(value, text));
            }
            const std::string text(static_cast<std::size_t>(i * 37 % 700), 'x');
            w.put_text(text);
            w.finish();
            expected += record + " " + text + "\n";
            const std::string written = contents();
            SCOPED_TRACE(i);
            ASSERT_TRUE(written.empty() || written.back() == '\n');
            ASSERT_EQ(written, expected.substr(0, written.size()));
            ASSERT_LE(expected.size() - written.size(), recio::detail::stream_buffer_size);
        }
        io.close();
        EXPECT_EQ(contents(), expected);
    }
}

TEST_F(units_in_directory, file_names_follow_the_unit_number) {
    standard_units io("");
    write_line(3, "x");
    write_line(-12, "y");
    write_line(2147483647, "z");
    io.close();
    EXPECT_EQ(read_file("fort.3"), " x\n");
    EXPECT_EQ(read_file("fort.-12"), " y\n");
    EXPECT_EQ(read_file("fort.2147483647"), " z\n");
}

TEST_F(units_in_directory, umask_applies_to_created_files) {
    const mode_t old = ::umask(022);
    standard_units io("");
    write_line(3, "x");
    io.close();
    ::umask(old);
    EXPECT_EQ(fs::status("fort.3").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST_F(units_in_directory, a_file_read_by_list_input_is_not_cut) {
    {
        std::ofstream f("fort.7");
        f << "1.5 2.5\nrest\n";
    }
    standard_units io("");
    double a = 0, b = 0;
    recio::list_reader r;
    r.start(7, {"test", 1});
    r.get_double(a);
    r.get_double(b);
    EXPECT_EQ(r.finish(), recio::read_status::ok);
    io.close();
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 2.5);
    EXPECT_EQ(read_file("fort.7"), "1.5 2.5\nrest\n");
}

TEST_F(units_in_directory, same_file_as_a_standard_stream_is_refused) {
    {
        std::ofstream f("fort.1");
        f << "1 2\n";
    }
    EXPECT_EXIT(
        {
            int in = ::open("fort.1", O_RDONLY);
            recio::init_units(in, 1, 2);
            write_line(1, "x", 122);
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        "^At line 122 of file test\n[^\n]*\n[^\n]*: File already opened in another unit\n$");
    EXPECT_EQ(read_file("fort.1"), "1 2\n");
}

// A read with an error branch takes it when its unit cannot be connected or read: the statement
// returns error, leaves its item, and the failure names the system's or the layer's reason.
TEST_F(units_in_directory, a_read_with_an_error_branch_takes_it_when_the_unit_fails) {
    fs::create_directory("fort.4");
    { std::ofstream f("fort.7"); }
    standard_units io("");
    recio::connect_file(20, "fort.7", {"test", 1});
    recio::connect_output_text(21, {"test", 1});
    const struct {
        int unit;
        const char* reason;
        const char* file_name;
    } cases[] = {
        {4, "Is a directory", "fort.4"},
        {7, "File already opened in another unit", "fort.7"},
        {21, "Cannot read from file opened for WRITE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        recio::statement_branches on_error;
        on_error.error = true;
        recio::list_reader r;
        std::int32_t v = -1;
        r.start(c.unit, {"test", 12}, on_error);
        r.get_integer(v);
        EXPECT_EQ(r.status(), recio::read_status::error);
        EXPECT_EQ(r.finish(), recio::read_status::error);
        EXPECT_EQ(v, -1);
        const recio::io_failure& f = recio::last_failure();
        EXPECT_EQ(f.reason, c.reason);
        EXPECT_EQ(f.file_name, c.file_name);
        EXPECT_EQ(f.statement, 12);
    }
    recio::disconnect(20);
    recio::disconnect(21);
}

// After close_units a file unit is opened again where it was by its next statement. When its file
// cannot be opened any more, that statement fails: a read with an error branch returns error
// with the system's reason, a write without one ends the run with the fatal report.
TEST_F(units_in_directory, a_closed_file_that_cannot_be_opened_again_fails_the_statement) {
    {
        std::ofstream f("fort.1");
        f << "1 2\n3 4\n";
    }
    const auto read_one = [](std::int32_t& v) {
        recio::statement_branches on_error;
        on_error.error = true;
        recio::list_reader r;
        r.start(1, {"test", 8}, on_error);
        r.get_integer(v);
        return r.finish();
    };
    EXPECT_EXIT(
        {
            recio::init_units(0, 1, 2);
            std::int32_t v = 0;
            const recio::read_status first = read_one(v);
            recio::close_units();
            fs::remove("fort.1");
            fs::create_directory("fort.1");
            std::int32_t w = -1;
            const recio::read_status again = read_one(w);
            const bool as_expected = first == recio::read_status::ok && v == 1 &&
                                     again == recio::read_status::error && w == -1 &&
                                     recio::last_failure().reason == "Is a directory";
            std::exit(as_expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    fs::remove("fort.1");
    EXPECT_EXIT(
        {
            recio::init_units(0, 1, 2);
            write_line(2, "first", 5);
            recio::close_units();
            fs::remove("fort.2");
            fs::create_directory("fort.2");
            write_line(2, "again", 6);
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        "^At line 6 of file test file: \"fort.2\"\n[^\n]*\n[^\n]*: Is a directory\n$");
}

TEST_F(units_in_directory, an_unopenable_file_names_the_file) {
    fs::create_directory("fort.4");
    EXPECT_EXIT(
        {
            recio::init_units(0, 1, 2);
            write_line(4, "x", 30);
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        "^At line 30 of file test file: \"fort.4\"\n[^\n]*\n[^\n]*: Is a directory\n$");
}

// A trapped arithmetic fault is reported by its kind, with exit status 95: each kind that the
// arithmetic of x86-64 raises (it has no trap for integer overflow or a subscript). The integer
// division is left out under UndefinedBehaviorSanitizer, which reports it first. The operands and
// results live in volatile objects, so that each operation happens at run time.
volatile double zero = 0, one = 1, three = 3, result = 0;
volatile int int_zero = 0, int_result = 1;

TEST(units, arithmetic_faults_are_reported_by_their_kind) {
    struct case_ {
        const char* kind;
        int trap;  // the exception to trap, or 0 for the integer division
        void (*fault)();
    };
    const case_ cases[] = {
        {"Integer divide by zero", 0, [] { int_result = int_result / int_zero; }},
        {"Division by zero", FE_DIVBYZERO, [] { result = one / zero; }},
        {"Overflow", FE_OVERFLOW, [] { result = DBL_MAX * three; }},
        {"Underflow", FE_UNDERFLOW, [] { result = DBL_MIN / three; }},
        {"Inexact result", FE_INEXACT, [] { result = one / three; }},
        {"Invalid operation", FE_INVALID, [] { result = zero / zero; }},
    };
    for (const case_& c : cases) {
        if (c.trap == 0 && recio::testing::sanitized) continue;
        EXPECT_EXIT(
            {
                recio::start_program();
                if (c.trap != 0) ::feenableexcept(c.trap);
                c.fault();
                std::exit(0);
            },
            ::testing::ExitedWithCode(recio::exit_fp_exception),
            std::string("^Floating point exception: ") + c.kind + "\n")
            << c.kind;
    }
}

// A program that returns from main, or calls exit, has its held output written out then; output
// that cannot be written turns the exit status into 2, after the reason.
TEST(units, held_output_lost_at_exit_ends_with_status_2) {
    EXPECT_EXIT(
        {
            const int full = ::open("/dev/full", O_WRONLY);
            recio::init_units(0, full, 2);
            recio::list_writer w;
            w.start(recio::stdout_unit, {"test", 3});
            w.put_text("lost");
            w.finish();
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        "^Output held for unit 6 could not be written: No space left on device\n$");
}

TEST(units, stop_with_text_comes_before_held_text) {
    EXPECT_EXIT(
        {
            recio::init_units(0, 1, 2);
            recio::detail::write_record(*recio::detail::get_unit(recio::stderr_unit), "held");
            recio::stop_program("nrmax1", recio::exit_capacity);
        },
        ::testing::ExitedWithCode(recio::exit_capacity), "^STOP nrmax1\nheld\n$");
}

TEST(units, a_normal_stop_writes_nothing_of_its_own) {
    EXPECT_EXIT(
        {
            recio::init_units(0, 1, 2);
            recio::stop_program();
        },
        ::testing::ExitedWithCode(recio::exit_normal), "^$");
}

TEST(units, held_output_lost_at_close_is_reported) {
    EXPECT_EXIT(
        {
            int full = ::open("/dev/full", O_WRONLY);
            recio::init_units(0, full, 2);
            recio::detail::write_record(*recio::detail::get_unit(recio::stdout_unit), "lost");
            recio::stop_program();
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        "^Output held for unit 6 could not be written: No space left on device\n$");
}

TEST(units, a_failed_write_during_a_statement_is_fatal) {
    EXPECT_EXIT(
        {
            int full = ::open("/dev/full", O_WRONLY);
            recio::init_units(0, full, 2);
            recio::detail::unit* out = recio::detail::begin_statement(
                recio::stdout_unit, {"prog", 145}, recio::detail::transfer::write, nullptr);
            const std::string piece(20000, 'x');
            recio::detail::write_record(*out, piece);
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_fatal_io),
        "^At line 145 of file prog \\(Unit 6\\)\n[^\n]*\n[^\n]*: No space left on device\n$");
}

}  // namespace

namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator reports an impossible allocation itself instead of failing it.
TEST(units, memory_failure_writes_units_then_the_report) {
    EXPECT_EXIT(
        {
            recio::start_program();
            recio::init_units(0, 1, 2);
            recio::detail::write_record(*recio::detail::get_unit(recio::stderr_unit), "held");
            recio::detail::begin_statement(recio::stdout_unit, {"prog", 5},
                                           recio::detail::transfer::write, nullptr);
            void* p = ::operator new (std::size_t{1} << 50);
            ::operator delete(p);
            std::exit(0);
        },
        ::testing::ExitedWithCode(recio::exit_memory),
        "^held\nAt line 5 of file prog \\(Unit 6\\)\n[^\n]*\nOperating system error: Cannot "
        "allocate memory\nMemory allocation failed\n$");
}
#endif

}  // namespace

namespace {

// A standard stream whose reader has gone ends the run with SIGPIPE at its first write; every
// file's held records must already be written by then, at the close and on the fatal path.
TEST_F(units_in_directory, files_are_written_before_a_broken_standard_stream) {
    using end_path = void (*)();
    const end_path paths[] = {
        [] { recio::stop_program(); },
        [] { recio::stop_program("nrmax1", recio::exit_capacity); },
        [] { recio::fatal_io_error("a reason"); },
    };
    for (const end_path end : paths) {
        int broken[2];
        ASSERT_EQ(::pipe(broken), 0);
        ::close(broken[0]);
        EXPECT_EXIT(
            {
                ::signal(SIGPIPE, SIG_DFL);
                recio::init_units(0, broken[1], broken[1]);
                write_line(1, "first record");   // written and cut at once
                write_line(1, "second record");  // held
                write_line(recio::stdout_unit, "held for standard output");
                write_line(recio::stderr_unit, "held for standard error");
                end();
            },
            ::testing::KilledBySignal(SIGPIPE), "");
        ::close(broken[1]);
        EXPECT_EQ(read_file("fort.1"), " first record\n second record\n");
        fs::remove("fort.1");
    }
}

// The programs' tables: zero wherever nothing was written, of any size, each its own memory.
TEST(zeroed_table, every_entry_reads_zero_until_written) {
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{3}, std::size_t{10000}, std::size_t{1} << 20}) {
        SCOPED_TRACE(count);
        const auto a = recio::zeroed_table<double>(count);
        const auto b = recio::zeroed_table<float>(count);
        ASSERT_NE(a.get(), nullptr);
        ASSERT_NE(b.get(), nullptr);
        a[count / 2] = 1.5;
        b[0] = 2.5f;
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(a[i], i == count / 2 ? 1.5 : 0.0) << i;
            ASSERT_EQ(b[i], i == 0 ? 2.5f : 0.0f) << i;
        }
    }
}

}  // namespace
