// Fault injection on the real programs: full devices, closed standard streams, slow and vanished
// readers, signals, a memory limit and the record length limit. In every failure path the bytes
// the units held must still reach their files and streams: each run is compared with a clean run
// of the same input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "program_runner.hpp"

namespace {

using namespace recio::testing;

constexpr const char* mkbnd = MKBND_PATH;
constexpr const char* rsum = RSUM_PATH;
constexpr const char* notice = "No traceback of the calls is available.\n";
// The notice of a read that failed on the first line of its input as a whole.
constexpr const char* line_1_notice =
    "No traceback of the calls is available; the failure came while reading input line 1.\n";
constexpr int run_timeout = 120;
constexpr std::size_t held_bytes = 16384;            // what a unit holds before writing
constexpr std::size_t record_limit = 1'000'000'000;  // the longest record a read takes

const std::string mkbnd_input = "0.5 1\n1 2\n1.5 3\n2 4\n";

// An rsum set whose plot table (about 35 KB) passes the 16384 bytes a unit holds.
std::string large_rsum_set() {
    const int n = 2000;
    std::string text = "large set\n" + std::to_string(n) + " 0.01 0\n";
    for (int i = 0; i < n; ++i) text += std::to_string(i % 7 + 1) + (i % 10 == 9 ? "\n" : " ");
    for (int i = 0; i < n; ++i) text += std::to_string(i % 5) + (i % 10 == 9 ? "\n" : " ");
    return text;
}

// Everything a run leaves: status, streams and the echo files.
struct outcome {
    run_result run;
    std::optional<std::string> fort[3];
};

outcome collect(const scratch_dir& dir, run_result r) {
    outcome o{std::move(r), {}};
    for (int n = 1; n <= 3; ++n) {
        const fs::path p = dir.work() / ("fort." + std::to_string(n));
        if (fs::exists(p)) o.fort[n - 1] = read_file(p);
    }
    return o;
}

outcome run_clean(const char* program, const std::string& input) {
    scratch_dir dir;
    run_result r = run_program(program, dir, {.input = input, .timeout_seconds = run_timeout});
    EXPECT_EQ(r.status, 0) << r.err;
    return collect(dir, std::move(r));
}

// Where two texts first differ, for failure messages that stay short.
std::string first_difference(const std::string& got, const std::string& want) {
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
           ", first difference at byte " + std::to_string(at);
}

void expect_same_files(const outcome& got, const outcome& clean) {
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(got.fort[n].has_value(), clean.fort[n].has_value()) << "fort." << n + 1;
        if (got.fort[n]) {
            EXPECT_TRUE(*got.fort[n] == *clean.fort[n])
                << "fort." << n + 1 << ": " << first_difference(*got.fort[n], *clean.fort[n]);
        }
    }
}

// A reader that has gone before the program starts: the read end is closed before the fork, so
// the program's first write to the pipe already finds no reader.
struct vanished_reader_t {};
constexpr vanished_reader_t vanished_reader;

// Runs the program with its standard output on the write end of a pipe and the read end handed
// to reader (which owns it); returns when both have ended.
template <typename Reader>
run_result run_into_pipe(const char* program, const scratch_dir& dir, const std::string& input,
                         const run_options& o, Reader reader) {
    const fs::path in = dir.root / "stdin", err = dir.root / "stderr";
    write_file(in, input);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const int in_fd = ::open(in.c_str(), O_RDONLY);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    constexpr bool gone = std::is_same_v<Reader, vanished_reader_t>;
    if constexpr (gone) ::close(pipe_fds[0]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if constexpr (!gone) ::close(pipe_fds[0]);
        exec_child(program, dir, o, in_fd, pipe_fds[1], err_fd);
    }
    ::close(pipe_fds[1]);
    ::close(in_fd);
    ::close(err_fd);
    run_result r;
    if constexpr (!gone) r.out = reader(pipe_fds[0]);
    int raw = 0;
    r.timed_out = !wait_for(pid, raw, run_timeout);
    r.status = decode_status(raw);
    r.err = read_file(err);
    return r;
}

// --- Full devices ---------------------------------------------------------------------------

TEST(fault_injection, full_device_during_a_statement_is_a_fatal_error) {
    const std::string input = large_rsum_set();
    const outcome clean = run_clean(rsum, input);
    ASSERT_GT(clean.run.out.size(), held_bytes);
    scratch_dir dir;
    const run_result r = run_program(
        rsum, dir, {.input = input, .output_path = "/dev/full", .timeout_seconds = run_timeout});
    EXPECT_EQ(r.status, 2);
    // The locus, the notice, then every line unit 0 held, then the reason.
    EXPECT_EQ(r.err, std::string("At line 98 of file rsum (Unit 6)\n") + notice + clean.run.err +
                         "Run-time error: No space left on device\n");
}

TEST(fault_injection, full_device_at_close_keeps_every_file) {
    const outcome clean = run_clean(mkbnd, mkbnd_input);
    scratch_dir dir;
    const outcome got = collect(dir, run_program(mkbnd, dir,
                                                 {.input = mkbnd_input,
                                                  .output_path = "/dev/full",
                                                  .timeout_seconds = run_timeout}));
    EXPECT_EQ(got.run.status, 2);
    EXPECT_EQ(
        got.run.err,
        clean.run.err + "Output held for unit 6 could not be written: No space left on device\n");
    expect_same_files(got, clean);
}

// --- Standard streams closed at start --------------------------------------------------------

struct closed_case {
    const char* name;
    bool input, output, error;
    int status;
    std::string err_tail;  // what follows the clean run's standard error, when that is open
};

TEST(fault_injection, closed_standard_streams) {
    const outcome clean = run_clean(mkbnd, mkbnd_input);
    const std::string banner = clean.run.err.substr(0, clean.run.err.find('\n') + 1);
    const std::string bad_fd = "Output held for unit 6 could not be written: Bad file descriptor\n";
    const std::vector<closed_case> cases = {
        {"output", false, true, false, 2, bad_fd},
        {"error", false, false, true, 2, ""},
        {"output and error", false, true, true, 2, ""},
    };
    for (const closed_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        const outcome got = collect(dir, run_program(mkbnd, dir,
                                                     {.input = mkbnd_input,
                                                      .close_input = c.input,
                                                      .close_output = c.output,
                                                      .close_error = c.error,
                                                      .timeout_seconds = run_timeout}));
        EXPECT_EQ(got.run.status, c.status) << got.run.err;
        // A file connected while 0, 1 or 2 is free must not take it: its records alone are in it,
        // and nothing meant for a standard stream.
        expect_same_files(got, clean);
        if (!c.output) {
            EXPECT_EQ(got.run.out, clean.run.out);
        }
        if (!c.error) {
            EXPECT_EQ(got.run.err, clean.run.err + c.err_tail);
        }
    }
    // Standard input closed: the first read fails, which is fatal; no file is connected yet.
    for (const bool others_closed : {false, true}) {
        SCOPED_TRACE(others_closed ? "all three" : "input");
        scratch_dir dir;
        const outcome got = collect(dir, run_program(mkbnd, dir,
                                                     {.input = mkbnd_input,
                                                      .close_input = true,
                                                      .close_output = others_closed,
                                                      .close_error = others_closed,
                                                      .timeout_seconds = run_timeout}));
        EXPECT_EQ(got.run.status, 2);
        expect_same_files(got, outcome{});
        if (!others_closed) {
            EXPECT_EQ(got.run.out, "");
            EXPECT_EQ(got.run.err, std::string("At line 121 of file mkbnd (Unit 5)\n") +
                                       line_1_notice + banner +
                                       "Run-time error: Bad file descriptor\n");
        }
    }
}

// --- Pipes --------------------------------------------------------------------------------------

TEST(fault_injection, a_slow_reader_gets_everything) {
    for (const auto& [program, input] :
         {std::pair{rsum, large_rsum_set()}, std::pair{mkbnd, mkbnd_input}}) {
        const outcome clean = run_clean(program, input);
        scratch_dir dir;
        const run_result r = run_into_pipe(program, dir, input, {}, [](int fd) {
            // A small pipe read in small pieces, so that the program's writes block and resume.
            (void)::fcntl(fd, F_SETPIPE_SZ, 4096);
            std::string got;
            char buf[700];
            for (;;) {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0) break;
                got.append(buf, static_cast<std::size_t>(n));
            }
            ::close(fd);
            return got;
        });
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, clean.run.out);
        EXPECT_EQ(r.err, clean.run.err);
        expect_same_files(collect(dir, r), clean);
    }
}

TEST(fault_injection, broken_pipe_with_the_default_action_kills_silently) {
    // During a statement: rsum's table passes what unit 6 holds.
    {
        scratch_dir dir;
        const run_result r = run_into_pipe(rsum, dir, large_rsum_set(), {}, vanished_reader);
        EXPECT_EQ(r.status, 128 + SIGPIPE);
        EXPECT_EQ(r.err.find("Run-time error"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("At line"), std::string::npos) << r.err;
    }
    // At close: mkbnd's bound-state file. Standard error and every file are written first.
    {
        const outcome clean = run_clean(mkbnd, mkbnd_input);
        scratch_dir dir;
        const outcome got =
            collect(dir, run_into_pipe(mkbnd, dir, mkbnd_input, {}, vanished_reader));
        EXPECT_EQ(got.run.status, 128 + SIGPIPE);
        EXPECT_EQ(got.run.err, clean.run.err);
        expect_same_files(got, clean);
    }
}

TEST(fault_injection, broken_pipe_with_the_signal_ignored_is_reported) {
    const run_options ignore{.ignore_broken_pipe = true};
    {
        const std::string input = large_rsum_set();
        const outcome clean = run_clean(rsum, input);
        scratch_dir dir;
        const run_result r = run_into_pipe(rsum, dir, input, ignore, vanished_reader);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("At line 98 of file rsum (Unit 6)\n") + notice +
                             clean.run.err + "Run-time error: Broken pipe\n");
    }
    {
        const outcome clean = run_clean(mkbnd, mkbnd_input);
        scratch_dir dir;
        const outcome got =
            collect(dir, run_into_pipe(mkbnd, dir, mkbnd_input, ignore, vanished_reader));
        EXPECT_EQ(got.run.status, 2);
        EXPECT_EQ(got.run.err,
                  clean.run.err + "Output held for unit 6 could not be written: Broken pipe\n");
        expect_same_files(got, clean);
    }
}

// --- Signals ------------------------------------------------------------------------------------

// Waits until the child has taken every byte of the pipe and sleeps (in its next read).
bool wait_until_blocked(pid_t pid, int read_end) {
    for (int tries = 0; tries < 1000; ++tries) {
        int queued = 0;
        if (::ioctl(read_end, FIONREAD, &queued) == 0 && queued == 0) {
            const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
            const std::size_t paren = stat.rfind(')');
            if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S')
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(fault_injection, floating_point_exception_signal_while_rsum_reads) {
    // One set's title, header and first array; rsum then waits in the read of the second array.
    const std::string sent = "signal set\n3 0.5 0\n1 2 3\n";
    scratch_dir dir;
    const fed_program p = start_fed(rsum, dir);
    ASSERT_GT(p.pid, 0);
    const pid_t pid = p.pid;
    const fs::path& err = p.err;
    ASSERT_EQ(::write(p.feed, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    const bool blocked = wait_until_blocked(pid, p.read_end);
    ::kill(pid, SIGFPE);
    int raw = 0;
    const bool ended = wait_for(pid, raw, run_timeout);
    ::close(p.read_end);
    ::close(p.feed);
    ASSERT_TRUE(blocked);
    ASSERT_TRUE(ended);
    EXPECT_EQ(decode_status(raw), 95);
    // The echo lines that unit 0 held come after the report's lines.
    const std::string echo =
        "\n  Input:signal set" + std::string(70, ' ') +
        "\n  Reading    3 data points at   0.5000 intervals, starting from r =  0.0000\n";
    const std::string text = read_file(err);
    const std::size_t first_lf = text.find('\n');
    ASSERT_NE(first_lf, std::string::npos) << text;
    EXPECT_EQ(text.rfind("Floating point exception: ", 0), 0u) << text;
    EXPECT_EQ(text.substr(first_lf + 1),
              std::string("At line 81 of file rsum (Unit 5)\n") + notice + echo);
}

// --- Memory -------------------------------------------------------------------------------------

TEST(fault_injection, allocation_failure_under_a_memory_limit) {
    if (sanitized) GTEST_SKIP() << "the sanitizers reserve far more address space than the limit";
    // Two pairs, then a 200 MB line that the record must hold in one piece.
    scratch_dir holder;
    const fs::path input = holder.root / "input";
    {
        std::FILE* f = std::fopen(input.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(mkbnd_input.c_str(), f);
        const std::string chunk(1 << 20, '5');
        for (int i = 0; i < 200; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fputs(" 1\n", f);
        std::fclose(f);
    }
    const outcome clean = run_clean(mkbnd, mkbnd_input);
    scratch_dir dir;
    const outcome got = collect(dir, run_program(mkbnd, dir,
                                                 {.input_path = input,
                                                  .timeout_seconds = run_timeout,
                                                  .address_space_limit = 64u << 20}));
    EXPECT_EQ(got.run.status, 1) << got.run.err;
    // The banner the unit held, then the report.
    const std::string banner = clean.run.err.substr(0, clean.run.err.find('\n') + 1);
    EXPECT_EQ(got.run.err, banner + "At line 121 of file mkbnd (Unit 5)\n" + notice +
                               "Operating system error: Cannot allocate memory\n"
                               "Memory allocation failed\n");
    ASSERT_TRUE(got.fort[0].has_value());
    EXPECT_EQ(*got.fort[0], *clean.fort[0]);
    ASSERT_TRUE(got.fort[1].has_value());
    EXPECT_EQ(*got.fort[1], *clean.fort[1]);
}

// --- The record length limit ------------------------------------------------------------------

// Writes a title of the given length and one small set after it. About 1 GB on disk and in the
// program's memory, so it is not part of the test run: run it with
// --gtest_also_run_disabled_tests --gtest_filter='*record_length_limit*'.
fs::path write_long_title_set(const fs::path& dir, std::size_t length) {
    const fs::path p = dir / ("title-" + std::to_string(length));
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr) return {};
    const std::string chunk(1 << 20, 't');
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(chunk.size(), length - done);
        std::fwrite(chunk.data(), 1, n, f);
        done += n;
    }
    std::fputs("\n1 1 0\n2\n3\n", f);
    std::fclose(f);
    return p;
}

TEST(fault_injection, DISABLED_record_length_limit_of_a_billion_bytes) {
    scratch_dir holder;
    {
        // At the limit: read, echoed as its first 80 characters.
        const fs::path input = write_long_title_set(holder.root, record_limit);
        scratch_dir dir;
        const run_result r = run_program(rsum, dir, {.input_path = input, .timeout_seconds = 600});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, " 0. 0. 3.\n &\n");
        EXPECT_EQ(r.err.substr(0, 90), "\n  Input:" + std::string(80, 't') + "\n");
        fs::remove(input);
    }
    {
        // One byte more: the title read fails.
        const fs::path input = write_long_title_set(holder.root, record_limit + 1);
        scratch_dir dir;
        const run_result r = run_program(rsum, dir, {.input_path = input, .timeout_seconds = 600});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("At line 70 of file rsum (Unit 5)\n") + line_1_notice +
                             "Run-time error: Reading more data than the record size (RECL)\n");
    }
}

}  // namespace
