// Fault injection on the real programs: full devices, closed standard streams, slow and vanished
// readers, signals, a memory limit and the record length limit. In every failure path the bytes
// the units held must still reach their files and streams: each run is compared with a clean run
// of the same input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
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

// Waits for the program and completes r with its status and standard error.
void finish_run(pid_t pid, const fs::path& err, run_result& r) {
    int raw = 0;
    r.timed_out = !wait_for(pid, raw, run_timeout);
    r.status = decode_status(raw);
    r.err = read_file(err);
}

// Reads fd to its end in 700-byte pieces with a pause before each, so that the writer's writes
// block (or would block) and resume; closes fd.
std::string drain_slowly(int fd) {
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
}

constexpr int small_pipe = 4096;  // the smallest pipe the system makes: one page

// Runs the program with its standard output on the write end of a small pipe and the read end
// handed to reader (which owns it), with the program's process id; returns when both have ended.
template <typename Reader>
run_result run_into_pipe(const char* program, const scratch_dir& dir, const std::string& input,
                         const run_options& o, Reader reader) {
    const fs::path in = dir.root / "stdin", err = dir.root / "stderr";
    write_file(in, input);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    // Before the program starts: a pipe that already holds more cannot shrink.
    (void)::fcntl(pipe_fds[0], F_SETPIPE_SZ, small_pipe);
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
    if constexpr (!gone) r.out = reader(pipe_fds[0], pid);
    finish_run(pid, err, r);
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
        const run_result r = run_into_pipe(program, dir, input, {}, [](int fd, pid_t) {
            // The small pipe read in small pieces, so that the program's writes block and resume.
            return drain_slowly(fd);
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

// --- System calls that fail, come back short, would block or take nothing ---------------------

constexpr const char* strace_path = "/usr/bin/strace";

// strace can trace the programs here (it is installed, and tracing is permitted).
bool strace_usable() {
    static const bool usable =
        std::system(
            (std::string(strace_path) + " -o /dev/null /bin/true >/dev/null 2>&1").c_str()) == 0;
    return usable;
}

// mkbnd on count pairs: past 10000 it stops at the capacity.
std::string many_pairs(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + "e-3 " + std::to_string(i % 97 + 1) + ".25\n";
    return text;
}

// Runs the program as the case's strace command: the placeholders {in}, {out}, {err} and {work}
// become the paths of its standard input, output, error and working directory.
run_result run_traced(const char* program, const scratch_dir& dir, const std::string& input,
                      const std::vector<std::string>& strace_args) {
    const fs::path root = fs::canonical(dir.root);
    std::vector<std::string> wrapper = {strace_path, "-qq", "-o", "/dev/null"};
    if (sanitized) {
        // The leak checker cannot run under a tracer; everything else of the sanitizers can.
        const char* options = std::getenv("ASAN_OPTIONS");
        wrapper.push_back("-E");
        wrapper.push_back("ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") +
                          ":detect_leaks=0");
    }
    for (std::string arg : strace_args) {
        for (const auto& [key, path] :
             {std::pair{"{in}", root / "stdin"}, std::pair{"{out}", root / "stdout"},
              std::pair{"{err}", root / "stderr"}, std::pair{"{work}", root / "work"}}) {
            if (std::size_t at = arg.find(key); at != std::string::npos)
                arg.replace(at, std::string_view(key).size(), path.string());
        }
        wrapper.push_back(arg);
    }
    return run_program(program, dir,
                       {.input = input, .timeout_seconds = run_timeout, .wrapper = wrapper});
}

bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& l : lines_of(text))
        if (l == line) return true;
    return false;
}

bool is_prefix(const std::string& part, const std::string& whole) {
    return whole.compare(0, part.size(), part) == 0 && part.size() <= whole.size();
}

// Every output of a run that failed holds the start of the clean run's: nothing twice, nothing
// out of order. A file that held `old` before the run and was not cut keeps old's bytes past
// those written.
void expect_prefixes(const outcome& got, const outcome& clean, const std::string& old = {}) {
    EXPECT_TRUE(is_prefix(got.run.out, clean.run.out))
        << "standard output: " << first_difference(got.run.out, clean.run.out);
    for (int n = 0; n < 3; ++n) {
        if (!got.fort[n]) continue;
        ASSERT_TRUE(clean.fort[n].has_value()) << "fort." << n + 1;
        const std::string& g = *got.fort[n];
        const std::string& w = *clean.fort[n];
        std::size_t written = 0;
        while (written < g.size() && written < w.size() && g[written] == w[written]) ++written;
        const std::size_t kept = std::min(written, old.size());
        EXPECT_TRUE(written == g.size() || g.compare(written, std::string::npos, old, kept) == 0)
            << "fort." << n + 1 << ": " << first_difference(g, w);
    }
}

struct injected_case {
    const char* name;
    const char* program;
    const std::string& input;
    const char* strace;  // strace's options, separated by blanks
    int status;
    std::vector<std::string> lines;  // in standard error; none: the run is the clean one
    bool complete = false;           // every output as in the clean run despite the failure
    bool old_files = false;          // fort.1 to fort.3 hold an earlier run's lines at the start
};

// What an earlier run left in fort.1 to fort.3: more than any run of these cases writes.
std::string old_lines() {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "an earlier run's line " + std::to_string(i) + "\n";
    return text;
}

void write_old_files(const scratch_dir& dir) {
    for (int n = 1; n <= 3; ++n)
        write_file(dir.work() / ("fort." + std::to_string(n)), old_lines());
}

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::string held_line(const std::string& unit, const std::string& reason) {
    return "Output held for unit " + unit + " could not be written: " + reason;
}

TEST(fault_injection, system_call_faults_on_both_programs) {
    if (!strace_usable()) GTEST_SKIP() << "strace cannot trace programs here";
    const std::string& small = mkbnd_input;
    const std::string large = large_rsum_set();
    const std::string past_capacity = many_pairs(10001);
    const std::string eio = "Input/output error";
    const std::string fatal_eio = "Run-time error: " + eio;
    // A set whose table unit 6 holds, then one past the capacity.
    const std::string sets_past_capacity = "first\n3 0.5 0\n1 2 3\n4 5 6\nsecond\n10001 0.1 0\n";
    // clang-format off
    const std::vector<injected_case> cases = {
        // A close that fails after the unit was written, a cut that fails.
        {"close of a file fails", mkbnd, small,
         "-P {work}/fort.3 -e inject=close:error=EIO", 2, {held_line("3 \"fort.3\"", eio)}, true},
        {"close of standard output fails", mkbnd, small,
         "-P {out} -e inject=close:error=EDQUOT", 2, {held_line("6", "Disk quota exceeded")}, true},
        {"close of standard output fails", rsum, large,
         "-P {out} -e inject=close:error=EIO", 2, {held_line("6", eio)}, true},
        {"close of standard error fails", rsum, large,
         "-P {err} -e inject=close:error=EIO", 2, {held_line("0", eio)}, true},
        {"close fails after a capacity stop", mkbnd, past_capacity,
         "-P {work}/fort.1 -e inject=close:error=EIO", 2,
         {"STOP nrmax1", held_line("1 \"fort.1\"", eio)}, true},
        {"held output lost after a capacity stop", rsum, sets_past_capacity,
         "-P {out} -e inject=write:error=ENOSPC", 2, {held_line("6", "No space left on device")}},
        {"cut of an earlier run's file fails", mkbnd, small,
         "-P {work}/fort.2 -e inject=ftruncate:error=EIO", 2,
         {"At line 124 of file mkbnd (Unit 2 \"fort.2\")", fatal_eio}, false, true},
        // Writes that fail, take nothing, are interrupted or would block.
        {"write of held records fails at the stop", mkbnd, small,
         "-P {work}/fort.1 -e inject=write:error=EIO:when=2", 2, {held_line("1 \"fort.1\"", eio)}},
        {"write to a file takes nothing", mkbnd, small,
         "-P {work}/fort.3 -e inject=write:retval=0", 2,
         {"At line 143 of file mkbnd (Unit 3 \"fort.3\")", fatal_eio}},
        {"write to standard output takes nothing", rsum, large,
         "-P {out} -e inject=write:retval=0", 2, {"At line 98 of file rsum (Unit 6)", fatal_eio}},
        {"write takes nothing three times", mkbnd, small,
         "-P {work}/fort.3 -e inject=write:retval=0:when=2..4", 0, {}},
        {"write interrupted", mkbnd, small,
         "-P {out} -e inject=write:error=EINTR:when=1", 0, {}},
        {"every other write would block", mkbnd, small,
         "-P {work}/fort.3 -e inject=write:error=EAGAIN:when=1+2", 0, {}},
        {"every other write would block", rsum, large,
         "-P {out} -e inject=write:error=EAGAIN:when=1+2", 0, {}},
        {"poll fails while a write waits", mkbnd, small,
         "-P {out} -e inject=write:error=EAGAIN:when=1 -e inject=poll,ppoll:error=ENOMEM", 2,
         {held_line("6", "Cannot allocate memory")}},
        // Reads.
        {"every other read would block", mkbnd, small,
         "-P {in} -e inject=read:error=EAGAIN:when=1+2", 0, {}},
        {"every other read would block", rsum, large,
         "-P {in} -e inject=read:error=EAGAIN:when=1+2", 0, {}},
        {"read interrupted", rsum, large,
         "-P {in} -e inject=read:error=EINTR:when=1", 0, {}},
        {"poll fails while a read waits", mkbnd, small,
         "-P {in} -e inject=read:error=EAGAIN:when=1 -e inject=poll,ppoll:error=EINVAL", 2,
         {"At line 121 of file mkbnd (Unit 5)", "Run-time error: Invalid argument"}},
        {"read fails", rsum, large,
         "-P {in} -e inject=read:error=EIO", 2, {"At line 70 of file rsum (Unit 5)", fatal_eio}},
    };
    // clang-format on
    for (const injected_case& c : cases) {
        SCOPED_TRACE(std::string(c.program == mkbnd ? "mkbnd: " : "rsum: ") + c.name);
        scratch_dir clean_dir;
        if (c.old_files) write_old_files(clean_dir);
        const outcome clean = collect(
            clean_dir,
            run_program(c.program, clean_dir, {.input = c.input, .timeout_seconds = run_timeout}));
        scratch_dir dir;
        if (c.old_files) write_old_files(dir);
        const outcome got =
            collect(dir, run_traced(c.program, dir, c.input, split_words(c.strace)));
        EXPECT_FALSE(got.run.timed_out);
        EXPECT_EQ(got.run.status, c.lines.empty() ? clean.run.status : c.status) << got.run.err;
        for (const std::string& line : c.lines) EXPECT_TRUE(has_line(got.run.err, line)) << line;
        if (c.lines.empty()) {
            EXPECT_EQ(got.run.err, clean.run.err);
        }
        if (c.lines.empty() || c.complete) {
            EXPECT_TRUE(got.run.out == clean.run.out)
                << first_difference(got.run.out, clean.run.out);
            expect_same_files(got, clean);
        } else {
            expect_prefixes(got, clean, c.old_files ? old_lines() : std::string());
        }
    }
}

// Every heap growth after the start fails: the drivers' tables, taken right after the standard
// units are connected, get the memory report rather than a crash.
TEST(fault_injection, tables_under_exhausted_memory) {
    if (!strace_usable()) GTEST_SKIP() << "strace cannot trace programs here";
    if (sanitized) GTEST_SKIP() << "the sanitizers' allocator takes its memory differently";
    for (const auto& [program, input] :
         {std::pair{mkbnd, mkbnd_input}, std::pair{rsum, large_rsum_set()}}) {
        SCOPED_TRACE(program);
        // Count the heap calls up to the connection of unit 0, whose terminal check comes last.
        scratch_dir trace_dir;
        const fs::path trace = fs::canonical(trace_dir.root) / "trace";
        run_program(
            program, trace_dir,
            {.input = input,
             .timeout_seconds = run_timeout,
             .wrapper = {strace_path, "-qq", "-o", trace.string(), "-e", "trace=brk,mmap,ioctl"}});
        int brk_calls = 0, mmap_calls = 0;
        for (const std::string& line : lines_of(read_file(trace))) {
            if (line.rfind("ioctl(2,", 0) == 0) break;
            brk_calls += line.rfind("brk(", 0) == 0;
            mmap_calls += line.rfind("mmap(", 0) == 0;
        }
        scratch_dir dir;
        const outcome got = collect(
            dir,
            run_program(
                program, dir,
                {.input = input,
                 .timeout_seconds = run_timeout,
                 .wrapper = {
                     strace_path, "-qq", "-o", "/dev/null", "-e",
                     "inject=brk:retval=0:when=" + std::to_string(brk_calls + 1) + "+", "-e",
                     "inject=mmap:error=ENOMEM:when=" + std::to_string(mmap_calls + 1) + "+"}}));
        EXPECT_EQ(got.run.status, 1) << got.run.err;
        EXPECT_EQ(got.run.err, std::string(notice) +
                                   "Operating system error: Cannot allocate memory\n"
                                   "Memory allocation failed\n");
        EXPECT_EQ(got.run.out, "");
        expect_same_files(got, outcome{});
    }
}

// --- Signals on a full pipe
// -----------------------------------------------------------------------

// Waits until the child sleeps in a write to its standard output, with the pipe full.
bool wait_until_writing(pid_t pid, int read_end) {
    const std::string in_write = std::to_string(SYS_write) + " 0x1 ";
    for (int tries = 0; tries < 2000; ++tries) {
        int queued = 0;
        if (::ioctl(read_end, FIONREAD, &queued) == 0 && queued == small_pipe &&
            read_file("/proc/" + std::to_string(pid) + "/syscall").rfind(in_write, 0) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Standard output on a 4096-byte pipe that nobody drains; once the program sleeps in a write to
// it, the floating-point-exception signal; then everything is read.
run_result signal_while_writing(const char* program, const scratch_dir& dir,
                                const std::string& input, bool& was_writing) {
    return run_into_pipe(program, dir, input, {}, [&](int fd, pid_t pid) {
        was_writing = wait_until_writing(pid, fd);
        ::kill(pid, SIGFPE);
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
        return got;
    });
}

TEST(fault_injection, floating_point_exception_signal_during_the_stop) {
    // mkbnd holds its whole bound-state file until the stop writes it out.
    const outcome clean = run_clean(mkbnd, mkbnd_input);
    ASSERT_GT(clean.run.out.size(), static_cast<std::size_t>(small_pipe));
    scratch_dir dir;
    bool was_writing = false;
    const outcome got = collect(dir, signal_while_writing(mkbnd, dir, mkbnd_input, was_writing));
    ASSERT_TRUE(was_writing);
    EXPECT_FALSE(got.run.timed_out);
    EXPECT_EQ(got.run.status, 95);
    EXPECT_TRUE(got.run.out == clean.run.out) << first_difference(got.run.out, clean.run.out);
    expect_same_files(got, clean);
    // Unit 0 was closed before unit 6; then the report, citing the last statement.
    ASSERT_TRUE(is_prefix(clean.run.err, got.run.err)) << got.run.err;
    const std::vector<std::string> report = lines_of(got.run.err.substr(clean.run.err.size()));
    ASSERT_EQ(report.size(), 3u) << got.run.err;
    EXPECT_EQ(report[0].rfind("Floating point exception: ", 0), 0u) << report[0];
    EXPECT_EQ(report[1], "At line 146 of file mkbnd (Unit 6)");
    EXPECT_EQ(report[2] + "\n", notice);
}

TEST(fault_injection, floating_point_exception_signal_during_a_partial_write) {
    // rsum's table passes what unit 6 holds: the write of the held bytes takes the pipe's 4096
    // and sleeps; the rest of them must follow once, and nothing after them.
    const std::string input = large_rsum_set();
    const outcome clean = run_clean(rsum, input);
    scratch_dir dir;
    bool was_writing = false;
    const run_result r = signal_while_writing(rsum, dir, input, was_writing);
    ASSERT_TRUE(was_writing);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 95);
    EXPECT_GT(r.out.size(), static_cast<std::size_t>(small_pipe));
    EXPECT_LE(r.out.size(), held_bytes);
    EXPECT_TRUE(is_prefix(r.out, clean.run.out)) << first_difference(r.out, clean.run.out);
    EXPECT_EQ(r.out.back(), '\n');
    const std::size_t first_lf = r.err.find('\n');
    ASSERT_NE(first_lf, std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("Floating point exception: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(first_lf + 1),
              std::string("At line 98 of file rsum (Unit 6)\n") + notice + clean.run.err);
}

// --- Non-blocking standard streams, stack and file-size limits ----------------------------------

// Standard input and output on small pipes that the parent made non-blocking, fed and drained in
// small pieces.
run_result run_nonblocking(const char* program, const scratch_dir& dir, const std::string& input) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return {};
    for (int fd : {in[0], out[1]}) {
        (void)::fcntl(fd, F_SETPIPE_SZ, small_pipe);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    const fs::path err = dir.root / "stderr";
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(program, dir, {}, in[0], out[1], err_fd);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err_fd);
    std::thread feeder([&] {
        // A program that ended early leaves no reader: the write then fails, without the signal.
        sigset_t broken_pipe;
        sigemptyset(&broken_pipe);
        sigaddset(&broken_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
        for (std::size_t at = 0; at < input.size(); at += 500) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::size_t n = std::min<std::size_t>(500, input.size() - at);
            if (::write(in[1], input.data() + at, n) != static_cast<ssize_t>(n)) break;
        }
        ::close(in[1]);
    });
    run_result r;
    r.out = drain_slowly(out[0]);
    feeder.join();
    finish_run(pid, err, r);
    return r;
}

TEST(fault_injection, non_blocking_standard_streams) {
    for (const auto& [program, input] :
         {std::pair{rsum, large_rsum_set()}, std::pair{mkbnd, many_pairs(3000)}}) {
        SCOPED_TRACE(program);
        const outcome clean = run_clean(program, input);
        scratch_dir dir;
        const outcome got = collect(dir, run_nonblocking(program, dir, input));
        EXPECT_FALSE(got.run.timed_out);
        EXPECT_EQ(got.run.status, 0) << got.run.err;
        EXPECT_TRUE(got.run.out == clean.run.out) << first_difference(got.run.out, clean.run.out);
        EXPECT_EQ(got.run.err, clean.run.err);
        expect_same_files(got, clean);
    }
}

TEST(fault_injection, small_stack_limit) {
    for (const auto& [program, input] :
         {std::pair{mkbnd, many_pairs(3000)}, std::pair{rsum, large_rsum_set()}}) {
        SCOPED_TRACE(program);
        const outcome clean = run_clean(program, input);
        scratch_dir dir;
        const outcome got = collect(
            dir, run_program(
                     program, dir,
                     {.input = input, .timeout_seconds = run_timeout, .stack_limit = 200 * 1024}));
        EXPECT_EQ(got.run.status, 0) << got.run.err;
        EXPECT_TRUE(got.run.out == clean.run.out) << first_difference(got.run.out, clean.run.out);
        EXPECT_EQ(got.run.err, clean.run.err);
        expect_same_files(got, clean);
    }
}

TEST(fault_injection, file_size_limit) {
    constexpr std::size_t limit = 64 * 1024;
    struct limit_case {
        const char* program;
        std::string input;
        std::string locus;
    };
    // rsum: 10000 points, about 170 KB of table; mkbnd: 9000 pairs, each echo file past 64 KB.
    std::string rsum_input = "large set\n10000 0.001 0\n";
    for (int i = 0; i < 2 * 10000; ++i) rsum_input += std::to_string(i % 9 + 1) + "\n";
    const std::vector<limit_case> cases = {
        {rsum, rsum_input, "At line 98 of file rsum (Unit 6)"},
        {mkbnd, many_pairs(9000), "At line 124 of file mkbnd (Unit 2 \"fort.2\")"},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(c.program);
        const outcome clean = run_clean(c.program, c.input);
        scratch_dir dir;
        const outcome got = collect(
            dir, run_program(
                     c.program, dir,
                     {.input = c.input, .timeout_seconds = run_timeout, .file_size_limit = limit}));
        EXPECT_EQ(got.run.status, 2) << got.run.err;
        EXPECT_TRUE(has_line(got.run.err, c.locus)) << got.run.err;
        EXPECT_TRUE(has_line(got.run.err, "Run-time error: File too large")) << got.run.err;
        expect_prefixes(got, clean);
        // The output that reached the limit holds every byte up to it.
        const std::string& full = c.program == rsum ? got.run.out : *got.fort[1];
        EXPECT_EQ(full.size(), limit);
    }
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
