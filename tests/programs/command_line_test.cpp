// End-to-end: both programs' command line. The options answer on standard output without reading
// the input or creating a file, fail like any other lost output when standard output cannot be
// written, and any other argument is refused by name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

using namespace recio::testing;

constexpr const char* mkbnd = MKBND_PATH;
constexpr const char* rsum = RSUM_PATH;

std::string version_text(const std::string& program) {
    return program + " (recio) " RECIO_VERSION "\n" +
           "Copyright (C) 2026 the recio developers\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string refusal(const std::string& program, const std::string& shown,
                    const std::string& usage) {
    return program + ": unexpected argument '" + shown +
           "': it takes only the options that --help lists and reads standard input; run it as: " +
           usage + "\n";
}

const std::string mkbnd_usage = "mkbnd [--strict] < table.dat > table.bnd";
const std::string rsum_usage = "rsum [--strict] < sets.dat > sets.plot";
const std::string full = "standard output could not be written: No space left on device\n";

struct case_ {
    const char* program;
    std::vector<std::string> arguments;
    bool to_full_device;  // standard output on /dev/full
    int status;
    std::string out;  // exact, or the start of it for the help text ("Usage: ...")
    std::string err;
};

TEST(command_line, options_and_refusals_of_both_programs) {
    const case_ cases[] = {
        {mkbnd, {"--version"}, false, 0, version_text("mkbnd"), ""},
        {rsum, {"--version"}, false, 0, version_text("rsum"), ""},
        {mkbnd, {"--help"}, false, 0, "Usage: " + mkbnd_usage + "\n", ""},
        {rsum, {"-h"}, false, 0, "Usage: " + rsum_usage + "\n", ""},
        {mkbnd, {"--help"}, true, 2, "", "mkbnd --help: " + full},
        {rsum, {"-h"}, true, 2, "", "rsum -h: " + full},
        {mkbnd, {"--version"}, true, 2, "", "mkbnd --version: " + full},
        {rsum, {"--version"}, true, 2, "", "rsum --version: " + full},
        {mkbnd, {"table.dat"}, false, 2, "", refusal("mkbnd", "table.dat", mkbnd_usage)},
        {rsum, {"-"}, false, 2, "", refusal("rsum", "-", rsum_usage)},
        {rsum, {""}, false, 2, "", refusal("rsum", "", rsum_usage)},
        {mkbnd, {"--helpme"}, false, 2, "", refusal("mkbnd", "--helpme", mkbnd_usage)},
        // An option is taken only alone; the argument after it is the one named.
        {mkbnd, {"--help", "table.dat"}, false, 2, "", refusal("mkbnd", "table.dat", mkbnd_usage)},
        {rsum, {"--version", "--help"}, false, 2, "", refusal("rsum", "--help", rsum_usage)},
        {mkbnd, {"in.dat", "--help"}, false, 2, "", refusal("mkbnd", "in.dat", mkbnd_usage)},
        {mkbnd,
         {"--strict", "table.dat"},
         false,
         2,
         "",
         refusal("mkbnd", "table.dat", mkbnd_usage)},
        // The same option twice is named as repeated.
        {rsum,
         {"--strict", "--strict"},
         false,
         2,
         "",
         "rsum: option '--strict' given more than once; run it as: " + rsum_usage + "\n"},
        {mkbnd,
         {"-h", "-h", "x"},
         false,
         2,
         "",
         "mkbnd: option '-h' given more than once; run it as: " + mkbnd_usage + "\n"},
        {mkbnd, {"--help", "--strict"}, false, 2, "", refusal("mkbnd", "--strict", mkbnd_usage)},
        {rsum, {"-strict"}, false, 2, "", refusal("rsum", "-strict", rsum_usage)},
        // Control bytes are shown escaped, so that the message stays one line.
        {rsum, {"a\nb\x1b[0m"}, false, 2, "", refusal("rsum", "a\\x0ab\\x1b[0m", rsum_usage)},
    };
    for (const case_& c : cases) {
        std::string what = c.program;
        for (const std::string& a : c.arguments) what += " [" + a + "]";
        if (c.to_full_device) what += " > /dev/full";
        SCOPED_TRACE(what);
        scratch_dir dir;
        run_options options{.arguments = c.arguments, .input = "1 1\n2 2\n3 3\n4 4\n"};
        if (c.to_full_device) options.output_path = "/dev/full";
        const run_result r = run_program(c.program, dir, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        if (c.out.rfind("Usage: ", 0) == 0) {
            EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
            EXPECT_NE(r.out.find("\nOptions, each alone: --strict, --help (-h), --version."),
                      std::string::npos)
                << r.out;
        } else {
            EXPECT_EQ(r.out, c.out);
        }
        // Nothing was read or written in the working directory: no echo file was created.
        EXPECT_TRUE(fs::is_empty(dir.work()));
    }
}

// The exit statuses that --help lists: the program's own among the shared ones, in increasing
// order, a meaning of two lines indented under its first, and the shared lines the same in both.
TEST(command_line, help_lists_every_exit_status_in_order) {
    const std::pair<const char*, std::vector<int>> programs[] = {{mkbnd, {0, 1, 2, 3, 4, 5, 95}},
                                                                 {rsum, {0, 1, 2, 3, 4, 95}}};
    std::vector<std::vector<std::string>> shared;
    for (const auto& [program, statuses] : programs) {
        SCOPED_TRACE(program);
        scratch_dir dir;
        const run_result r = run_program(program, dir, {.arguments = {"--help"}});
        ASSERT_EQ(r.status, 0);
        const std::string heading = "\nExit status:\n";
        const std::size_t from = r.out.find(heading);
        ASSERT_NE(from, std::string::npos) << r.out;
        std::istringstream lines(r.out.substr(from + heading.size()));
        std::vector<int> listed;
        std::vector<std::string> shared_lines;
        std::string line;
        while (std::getline(lines, line) && !line.empty()) {
            if (line.rfind("      ", 0) == 0) {
                EXPECT_FALSE(listed.empty()) << line;
                EXPECT_NE(line[6], ' ') << line;
                continue;
            }
            ASSERT_EQ(line.substr(0, 2), "  ") << line;
            listed.push_back(std::stoi(line.substr(2)));
            EXPECT_EQ(line.find_first_not_of(' ', 2 + std::to_string(listed.back()).size()), 6u)
                << line;
            if (listed.back() == 1 || listed.back() == 4 || listed.back() == 95)
                shared_lines.push_back(line);
        }
        EXPECT_EQ(listed, statuses);
        EXPECT_TRUE(std::getline(lines, line)) << "no options line";
        EXPECT_EQ(line,
                  "Options, each alone: --strict, --help (-h), --version. Others are refused.");
        EXPECT_FALSE(std::getline(lines, line)) << "after the options line: " << line;
        shared.push_back(shared_lines);
    }
    EXPECT_EQ(shared[0], shared[1]);
}

// Past a file-size limit the option's text is lost output like any other, not a silent signal
// (the limit leaves room for the report on standard error, a file too).
TEST(command_line, an_option_past_the_file_size_limit_is_reported) {
    const std::pair<const char*, const char*> cases[] = {{mkbnd, "--help"}, {rsum, "--version"}};
    for (const auto& [program, option] : cases) {
        SCOPED_TRACE(std::string(program) + " " + option);
        scratch_dir dir;
        const run_result r =
            run_program(program, dir, {.arguments = {option}, .file_size_limit = 100});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out.size(), 100u);
        EXPECT_EQ(r.err, fs::path(program).filename().string() + " " + option +
                             ": standard output could not be written: File too large\n");
    }
}

// A parent may leave standard output non-blocking: an option's text then waits for a full pipe
// to drain instead of failing.
TEST(command_line, an_option_waits_while_a_non_blocking_pipe_is_full) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::string block(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t n; (n = ::write(ends[1], block.data(), block.size())) > 0;) filled += n;
    scratch_dir dir;
    const fs::path err = dir.root / "stderr";
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        exec_child(mkbnd, dir, {.arguments = {"--version"}}, in_fd, ends[1], err_fd);
    }
    ::close(ends[1]);
    ::close(in_fd);
    ::close(err_fd);
    // Let the program meet the full pipe before any of it is read.
    ::usleep(100000);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    ::close(ends[0]);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    EXPECT_EQ(decode_status(raw), 0);
    EXPECT_EQ(read_file(err), "");
    ASSERT_GE(out.size(), filled);
    EXPECT_EQ(out.substr(filled), version_text("mkbnd"));
}

}  // namespace
