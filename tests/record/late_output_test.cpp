// Output after the units were closed, after stop_program and from an exit handler that runs after
// the run's write-out is written, never lost; and flush_units before fork() writes held output
// once.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.hpp"

namespace {

using recio::testing::run_options;
using recio::testing::run_program;
using recio::testing::scratch_dir;

TEST(late_output, every_way_of_ending_keeps_output_after_the_write_out) {
    struct case_ {
        const char* how;
        int status;
        const char* out;
        const char* err;
        const char* file;
    };
    const case_ cases[] = {
        {"return", 0, " main\n late\n", "", " file 1\n late file\n"},
        {"exit", 3, " main\n late\n", "", " file 1\n late file\n"},
        {"stop", 0, " main\n late\n", "", " file 1\n late file\n"},
        {"stop-text", 0, " main\n late\n", "STOP done\n", " file 1\n late file\n"},
        {"close", 0, " main\n after close\n late\n", "", " file 1\n file 2\n late file\n"},
    };
    for (const case_& c : cases) {
        SCOPED_TRACE(c.how);
        scratch_dir dir;
        const auto r = run_program(LATE_OUTPUT_PATH, dir, run_options{.arguments = {c.how}});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(recio::testing::read_file(dir.work() / "fort.1"), c.file);
    }
}

TEST(late_output, flush_units_before_fork_writes_held_output_once) {
    scratch_dir dir;
    const auto r = run_program(LATE_OUTPUT_PATH, dir, run_options{.arguments = {"fork"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, " main\n child\n parent\n");
}

}  // namespace
