// End-to-end: the real mkbnd on small tables, in a directory of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using namespace recio::testing;

// Runs the real mkbnd executable on small inputs and compares its exit status, both output streams
// and the fort files it leaves with the expected text. Each run gets a scratch directory of its
// own, so files from one run can't satisfy the checks of another. Most tests hand the whole input
// to run_program and inspect the finished run; the two signal tests use start_fed, which leaves
// the child waiting on a pipe, and must signal, reap and close it themselves. Across the tests,
// fort.1 echoes the pairs, fort.2 holds each value divided by its radius, and fort.3 holds the 626
// grid points.
constexpr const char* mkbnd = MKBND_PATH;
// The line feed is part of the constant, so tests that compare a single split line add "\n" to
// that line first.
const std::string banner = "  This program creates wf/potl*wf file for TAVRIX\n";

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Radii run 1, 2, 3 and so on with value 1, so they increase strictly with spacing 1; pairs(2)
// gives "1 1\n2 1\n".
std::string pairs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(i + 1) + " 1\n";
    return text;
}

// A set makes the comparison independent of the order in which the directory is listed, which is
// unspecified.
std::set<std::string> files_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
    return names;
}

// The layout every bound-state file has, whatever the table.
void expect_bound_state_shape(const std::string& out) {
    const auto lines = lines_of(out);
    // The 212 lines are 2 header lines and two blocks of 105. A block holds the 627 numbers
    // announced in the second header line: 104 lines of six and one of three, 12 characters each,
    // hence the widths 72 and 36. The fixed indices below rely on this count.
    ASSERT_EQ(lines.size(), 212u);
    EXPECT_EQ(lines[0], "  Tavrix bound state created by mkbnd");
    EXPECT_EQ(lines[1], " 627 0.03999999910593033 0");
    for (int i = 2; i < 106; ++i) EXPECT_EQ(lines[i].size(), 72u) << "line " << i + 1;
    EXPECT_EQ(lines[106].size(), 36u);
    for (int i = 107; i < 211; ++i) EXPECT_EQ(lines[i], repeat("  0.0000E+00", 6));
    EXPECT_EQ(lines[211], repeat("  0.0000E+00", 3));
}

TEST(mkbnd, ordinary_table_gives_the_bound_state_file_and_echoes) {
    scratch_dir dir;
    // The table also covers items after the first pair of a line (99 99), which are ignored, and a
    // pair split over two lines. Each value is twice its radius, so every quotient in fort.2 is 2
    // and the expected curve inside the table is constant.
    const run_result r = run_program(mkbnd, dir, {.input = "0.5 1\n1 2\n1.5 3 99 99\n2\n4\n"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last pair stands over two lines: it is read as one pair, with a warning.
    EXPECT_EQ(r.err, banner + " number of points = 4 , spacing = 0.5\n" +
                         "mkbnd: warning: 1 pair takes its value from a later line than the "
                         "radius, the first at input line 4: is a number missing there?\n");
    EXPECT_EQ(read_file(dir.work() / "fort.1"), " 0.5 1.\n 1. 2.\n 1.5 3.\n 2. 4.\n");
    EXPECT_EQ(read_file(dir.work() / "fort.2"), " 0.5 2.\n 1. 2.\n 1.5 2.\n 2. 2.\n");
    expect_bound_state_shape(r.out);
    EXPECT_EQ(lines_of(r.out)[2], repeat("  2.0000E+00", 6));
    EXPECT_EQ(files_in(dir.work()), (std::set<std::string>{"fort.1", "fort.2", "fort.3"}));

    // fort.3: the grid radii h * k and, beyond the last radius 2, the exponential tail of 2.
    const auto grid = lines_of(read_file(dir.work() / "fort.3"));
    ASSERT_EQ(grid.size(), 626u);
    EXPECT_EQ(grid.front().substr(0, 21), " 0.03999999910593033 ");
    EXPECT_EQ(grid.back().substr(0, 20), " 25.039999440312386 ");
    // Both constants are rounded to float before being widened. A plain double 0.04 would not
    // equal 0.03999999910593033, and the exact comparisons below would fail.
    const double h = static_cast<double>(0.04f), kappa = static_cast<double>(0.306f);
    for (int k = 1; k <= 626; ++k) {
        const double x = h * static_cast<double>(k);
        char* end = nullptr;
        const char* line = grid[k - 1].c_str();
        // The first strtod leaves end just past the radius, and the second call reads the value
        // from there. Exact equality also requires the printed radius to read back as the same
        // double.
        EXPECT_EQ(std::strtod(line, &end), x);
        const double v = std::strtod(end, nullptr);
        // The step is slightly below 0.04, so k = 50 gives x just under 2 and still counts as
        // inside the table. The tail starts at k = 51, where x is about 2.04 and v about 2 *
        // exp(-0.01224) = 1.9757.
        if (x > 2.0) {
            EXPECT_EQ(v, std::exp((2.0 - x) * kappa) * 2.0) << grid[k - 1];
        } else {
            // Values inside the table are interpolated, so a rounding error is allowed here,
            // unlike in the tail.
            EXPECT_NEAR(v, 2.0, 1e-14) << grid[k - 1];
        }
    }
}

TEST(mkbnd, nulls_slashes_and_repeat_counts) {
    scratch_dir dir;
    // "3*4" supplies 4 for both items of its pair, "5,," leaves the value null, and "/" ends its
    // record with both items empty. The "x" ends the table, so the unfinished pair at 6 is dropped
    // and "7 8" is never taken: four points remain. The spacing 3 is the gap between the first two
    // radii, 1 and 4.
    const run_result r = run_program(mkbnd, dir, {.input = "1 2\n3*4\n5,,\n/\n6 x\n7 8\n"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              banner + " number of points = 4 , spacing = 3.\n" +
                  "mkbnd: the table ends before \"x\" at input line 5, column 3: not a number\n"
                  "mkbnd: warning: the radii do not increase strictly at input line 4; the "
                  "cubic and the tail need increasing radii\n"
                  "mkbnd: warning: the radius at input line 4 is zero; its value is not "
                  "divided\n"
                  "mkbnd: warning: the pair at input line 3 has an empty item (a null value, "
                  "or one after a slash), read as zero\n");
    EXPECT_EQ(read_file(dir.work() / "fort.1"), " 1. 2.\n 4. 4.\n 5. 0.\n 0. 0.\n");
    EXPECT_EQ(read_file(dir.work() / "fort.2"), " 1. 2.\n 4. 1.\n 5. 0.\n 0. 0.\n");
    expect_bound_state_shape(r.out);
}

TEST(mkbnd, empty_input_still_writes_every_line) {
    scratch_dir dir;
    const run_result r = run_program(mkbnd, dir, {.input = ""});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, banner + " number of points = 0 , spacing = 0.\n" +
                         "mkbnd: warning: no pairs were read; the bound-state file holds only "
                         "zeros\n");
    expect_bound_state_shape(r.out);
    EXPECT_EQ(lines_of(r.out)[2], repeat("  0.0000E+00", 6));
    // Without a pair there is nothing to echo, and fort.1 and fort.2 are not even created.
    EXPECT_EQ(files_in(dir.work()), (std::set<std::string>{"fort.3"}));
    EXPECT_EQ(lines_of(read_file(dir.work() / "fort.3")).size(), 626u);
}

TEST(mkbnd, capacity_is_ten_thousand_pairs) {
    scratch_dir dir;
    run_result r = run_program(mkbnd, dir, {.input = pairs(10000)});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_bound_state_shape(r.out);

    scratch_dir over;
    r = run_program(mkbnd, over, {.input = pairs(10001)});
    EXPECT_EQ(r.status, 3);
    // The banner is held while the program runs, so the STOP line comes out ahead of it.
    EXPECT_EQ(r.err, "STOP nrmax1\n" + banner + " number of points = 10001 , spacing = 1.\n");
    EXPECT_EQ(r.out, "");
    // All 10001 pairs are echoed before the run stops, but the grid file is never begun.
    EXPECT_EQ(lines_of(read_file(over.work() / "fort.1")).size(), 10001u);
    EXPECT_EQ(lines_of(read_file(over.work() / "fort.2")).back(), " 10001. 0.00009999000099990002");
    EXPECT_FALSE(fs::exists(over.work() / "fort.3"));
}

TEST(mkbnd, an_older_echo_file_is_cut_to_what_the_run_wrote) {
    scratch_dir dir;
    // The old file has 29000 bytes and the new echo 21, so any remainder left uncut would show in
    // the comparison.
    write_file(dir.work() / "fort.1", repeat("an older record of this file\n", 1000));
    const run_result r = run_program(mkbnd, dir, {.input = "1 1\n2 2\n3 3\n"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.work() / "fort.1"), " 1. 1.\n 2. 2.\n 3. 3.\n");
}

TEST(mkbnd, umask_sets_the_echo_files_permissions) {
    scratch_dir dir;
    const run_result r = run_program(mkbnd, dir, {.input = "1 1\n", .umask = 022});
    ASSERT_EQ(r.status, 0);
    // 0666 with the bits of umask 022 removed leaves 0644.
    EXPECT_EQ(fs::status(dir.work() / "fort.3").permissions() & fs::perms::all, fs::perms(0644));
}

TEST(mkbnd, read_only_echo_file_is_a_fatal_error) {
    scratch_dir dir;
    write_file(dir.work() / "fort.1", "keep me\n");
    fs::permissions(dir.work() / "fort.1", fs::perms(0444));
    // Permission bits do not stop a privileged user, so the run must be unprivileged for the 0444
    // mode to matter.
    const run_result r = run_program(mkbnd, dir, {.input = "1 1\n", .unprivileged = true});
    EXPECT_EQ(r.status, 2);
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 4u) << r.err;
    EXPECT_EQ(err[0], "At line 122 of file mkbnd (Unit 1 \"fort.1\")");
    EXPECT_EQ(err[2] + "\n", banner);
    EXPECT_EQ(err[3], "Run-time error: Cannot write to file opened for READ");
    EXPECT_EQ(read_file(dir.work() / "fort.1"), "keep me\n");
}

// An echo file that may be written but not read is opened for writing only: the run is as with
// a fresh file, and what the file held before is cut away.
TEST(mkbnd, write_only_echo_file_is_written_and_cut) {
    scratch_dir clean, dir;
    const run_result expected = run_program(mkbnd, clean, {.input = "1 1\n2 2\n"});
    ASSERT_EQ(expected.status, 0);
    write_file(dir.work() / "fort.1", std::string(5000, 'x') + "\n");
    fs::permissions(dir.work() / "fort.1", fs::perms(0222));
    const run_result r = run_program(mkbnd, dir, {.input = "1 1\n2 2\n", .unprivileged = true});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, expected.err);
    // Mode 0222 also keeps an unprivileged test from reading the file, so read permission is given
    // back before the comparison.
    fs::permissions(dir.work() / "fort.1", fs::perms(0644));
    EXPECT_EQ(read_file(dir.work() / "fort.1"), read_file(clean.work() / "fort.1"));
}

TEST(mkbnd, input_from_its_own_echo_file_is_refused) {
    scratch_dir dir;
    write_file(dir.work() / "fort.1", "1 1\n2 2\n");
    // Standard input is the very file the echo would overwrite. The refusal must come before
    // anything is cut, which the last check confirms.
    const run_result r = run_program(mkbnd, dir, {.input_path = dir.work() / "fort.1"});
    EXPECT_EQ(r.status, 2);
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 4u) << r.err;
    EXPECT_EQ(err[0], "At line 122 of file mkbnd");
    EXPECT_EQ(err[3], "Run-time error: File already opened in another unit");
    EXPECT_EQ(read_file(dir.work() / "fort.1"), "1 1\n2 2\n");
}

TEST(mkbnd, unwritable_directory_names_the_file) {
    scratch_dir dir;
    fs::permissions(dir.work(), fs::perms(0555));
    const run_result r = run_program(mkbnd, dir, {.input = "1 1\n", .unprivileged = true});
    EXPECT_EQ(r.status, 2);
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 4u) << r.err;
    // The file could not be created, so the message names it without a unit number, unlike the
    // read-only case.
    EXPECT_EQ(err[0], "At line 122 of file mkbnd file: \"fort.1\"");
    EXPECT_EQ(err[3], "Run-time error: Permission denied");
}

TEST(mkbnd, both_streams_on_one_file_keep_unit_order) {
    scratch_dir dir;
    // Four pairs are enough for the cubic; with fewer, a warning would add to the line count
    // below.
    run_result r = run_program(mkbnd, dir, {.input = "1 1\n2 2\n3 3\n4 4\n", .merge_output = true});
    ASSERT_EQ(r.status, 0);
    const std::string both = read_file(dir.root / "stdout");
    EXPECT_EQ(both.substr(0, banner.size()), banner);
    const auto lines = lines_of(both);
    // Two lines from standard error and the 212 of the bound state.
    ASSERT_EQ(lines.size(), 214u);
    EXPECT_EQ(lines[1], " number of points = 4 , spacing = 1.");
    // The search starts after the banner, finds the end of the spacing line, and passes on
    // everything behind it.
    expect_bound_state_shape(both.substr(both.find('\n', banner.size()) + 1));

    scratch_dir over;
    r = run_program(mkbnd, over, {.input = pairs(10001), .merge_output = true});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(read_file(over.root / "stdout"),
              "STOP nrmax1\n" + banner + " number of points = 10001 , spacing = 1.\n");
}

TEST(mkbnd, output_lost_on_a_full_device_is_reported) {
    scratch_dir dir;
    const run_result r =
        run_program(mkbnd, dir, {.input = "1 1\n2 2\n", .output_path = "/dev/full"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, banner + " number of points = 2 , spacing = 1.\n" +
                         "mkbnd: warning: only 2 pairs were read; the cubic needs four, so the "
                         "values inside the table are not meaningful\n" +
                         "Output held for unit 6 could not be written: No space left on device\n");
    // The grid file is complete even though standard output was lost.
    EXPECT_EQ(lines_of(read_file(dir.work() / "fort.3")).size(), 626u);
}

TEST(mkbnd, an_ignored_interrupt_is_restored) {
    scratch_dir dir;
    // The child starts with SIGINT ignored, so it can die of the signal only after it has restored
    // the default action. The feed stays open until the child is reaped, so it can't finish by
    // reaching the end of its input.
    const fed_program p = start_fed(mkbnd, dir, {.ignore_interrupt = true});
    ASSERT_GT(p.pid, 0);
    const pid_t pid = p.pid;
    ::close(p.read_end);
    int raw = 0;
    pid_t done = 0;
    // Keep interrupting until it ends: the first signal may come before the program has started.
    for (int tries = 0; tries < 1000 && done == 0; ++tries) {
        ::kill(pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // WNOHANG returns 0 while the child still runs, which keeps the loop going for up to about
        // ten seconds.
        done = ::waitpid(pid, &raw, WNOHANG);
    }
    // A child that outlived the loop is killed and reaped so that none is left behind; its status
    // then fails the check below.
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
    }
    ::close(p.feed);
    EXPECT_EQ(decode_status(raw), 128 + SIGINT);
}

TEST(mkbnd, a_floating_point_exception_signal_ends_with_its_report) {
    scratch_dir dir;
    const fed_program p = start_fed(mkbnd, dir);
    ASSERT_GT(p.pid, 0);
    const pid_t pid = p.pid;
    const fs::path& err = p.err;
    ::close(p.read_end);
    // One pair, so that the banner is held and fort.1 has a record; then the program waits.
    ASSERT_EQ(::write(p.feed, "1 2\n", 4), 4);
    int raw = 0;
    pid_t done = 0;
    for (int tries = 0; tries < 1000 && done == 0; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A non-empty fort.2 shows that the pair has been handled, so the signal finds the program
        // waiting for more input, as the expected "Unit 5" line requires.
        if (fs::exists(dir.work() / "fort.2") && fs::file_size(dir.work() / "fort.2") > 0)
            ::kill(pid, SIGFPE);
        done = ::waitpid(pid, &raw, WNOHANG);
    }
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &raw, 0);
    }
    ::close(p.feed);
    // 95 is an exit status the program chose itself; death by the signal would not give it.
    EXPECT_EQ(decode_status(raw), 95);
    const auto lines = lines_of(read_file(err));
    ASSERT_EQ(lines.size(), 4u) << read_file(err);
    EXPECT_EQ(lines[0].rfind("Floating point exception: ", 0), 0u);
    EXPECT_EQ(lines[1], "At line 121 of file mkbnd (Unit 5)");
    EXPECT_EQ(lines[3] + "\n", banner);
    EXPECT_EQ(read_file(dir.work() / "fort.1"), " 1. 2.\n");
}

TEST(mkbnd, an_unreadable_input_is_fatal_not_an_end) {
    scratch_dir dir;
    // A directory can be opened for reading, but the read itself fails. Taken for an end of input,
    // it would look like the empty table, which ends with status 0.
    const run_result r = run_program(mkbnd, dir, {.input_path = dir.root});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const auto err = lines_of(r.err);
    ASSERT_EQ(err.size(), 4u) << r.err;
    EXPECT_EQ(err[0], "At line 121 of file mkbnd (Unit 5)");
    EXPECT_EQ(err[3], "Run-time error: Is a directory");
}

}  // namespace
