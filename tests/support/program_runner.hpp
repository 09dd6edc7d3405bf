// Test support: runs a real program in a directory of its own with chosen standard streams,
// file-creation mask, signal dispositions and user.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace recio::testing {

namespace fs = std::filesystem;

// Built with AddressSanitizer: slower, and with an allocator that reserves much address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

// The lines of a text, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) lf = text.size();
        lines.push_back(text.substr(at, lf - at));
        at = lf + 1;
    }
    return lines;
}

inline std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// A fresh directory, removed at the end; the programs run in work(), their captured streams live
// beside it so that they never count as files the program wrote.
struct scratch_dir {
    fs::path root;
    scratch_dir() {
        char name[] = "/tmp/recio-run-XXXXXX";
        root = ::mkdtemp(name);
        fs::create_directory(work());
        // Open to every user, so that runs as an unprivileged user can use it.
        fs::permissions(root, fs::perms::all);
        fs::permissions(work(), fs::perms::all);
    }
    ~scratch_dir() {
        std::error_code ec;
        fs::permissions(work(), fs::perms::all, ec);
        fs::remove_all(root, ec);
    }
    fs::path work() const { return root / "work"; }
};

struct run_options {
    std::vector<std::string> arguments{};  // the program's arguments after its name
    std::string input{};                   // standard input, unless input_path is set
    fs::path input_path{};                 // a file to read standard input from
    fs::path output_path{};                // a file for standard output (for example /dev/full)
    bool merge_output = false;             // standard output and standard error on one file
    bool close_input = false, close_output = false, close_error = false;
    int umask = 022;
    bool ignore_interrupt = false;
    bool ignore_broken_pipe = false;
    bool unprivileged = false;  // run as the user nobody when the tests run as root
    int timeout_seconds = 0;    // kill the program with SIGKILL after this long (0: wait forever)
    std::size_t address_space_limit = 0;  // RLIMIT_AS for the program in bytes (0: unchanged)
    std::size_t stack_limit = 0;          // RLIMIT_STACK in bytes (0: unchanged)
    std::size_t file_size_limit = 0;      // RLIMIT_FSIZE in bytes (0: unchanged)
    std::vector<std::string> wrapper{};   // a command, with its arguments, that runs the program
};

struct run_result {
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    std::string out, err;
    bool timed_out = false;  // killed after run_options::timeout_seconds
};

inline constexpr uid_t nobody_id = 65534;

// The child's side: set up the process as the options say and run the program.
[[noreturn]] inline void exec_child(const char* program, const scratch_dir& dir,
                                    const run_options& o, int in_fd, int out_fd, int err_fd) {
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    if (o.close_input) ::close(0);
    if (o.close_output) ::close(1);
    if (o.close_error) ::close(2);
    ::umask(static_cast<mode_t>(o.umask));
    ::signal(SIGINT, o.ignore_interrupt ? SIG_IGN : SIG_DFL);
    ::signal(SIGPIPE, o.ignore_broken_pipe ? SIG_IGN : SIG_DFL);
    for (const auto& [resource, bytes] :
         {std::pair{RLIMIT_AS, o.address_space_limit}, std::pair{RLIMIT_STACK, o.stack_limit},
          std::pair{RLIMIT_FSIZE, o.file_size_limit}}) {
        // The soft limit, the one enforced. The hard one stays, so that a coverage build may lift
        // the file-size limit to write its counters as the program ends.
        rlimit limit{};
        if (bytes == 0) continue;
        if (::getrlimit(resource, &limit) != 0) ::_exit(126);
        limit.rlim_cur = bytes;
        if (::setrlimit(resource, &limit) != 0) ::_exit(126);
    }
    if (o.unprivileged && ::geteuid() == 0) {
#ifdef RECIO_COVERAGE
        // The user nobody cannot write the build's coverage counters: the run writes its own
        // beside the scratch directory, and they are not counted.
        ::setenv("GCOV_PREFIX", (dir.root / "counters").c_str(), 1);
#endif
        if (::setgid(nobody_id) != 0 || ::setuid(nobody_id) != 0) ::_exit(126);
    }
    if (::chdir(dir.work().c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& word : o.wrapper) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : o.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

inline int decode_status(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// Waits for the child; with a timeout, kills it once the time has passed. True when it ended by
// itself.
inline bool wait_for(pid_t pid, int& raw, int timeout_seconds) {
    if (timeout_seconds <= 0) {
        ::waitpid(pid, &raw, 0);
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (::waitpid(pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &raw, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A program started on a pipe that the test feeds as its standard input, standard output on
// /dev/null and standard error in dir.root / "stderr". The test keeps both ends of the pipe (the
// read end lets it see what the program has taken) and closes them.
struct fed_program {
    pid_t pid = -1;
    int feed = -1;      // write end: the program's input
    int read_end = -1;  // the program's end, still open in the test
    fs::path err;
};

inline fed_program start_fed(const char* program, const scratch_dir& dir,
                             const run_options& o = {}) {
    fed_program p;
    int ends[2];
    if (::pipe(ends) != 0) return p;
    p.read_end = ends[0];
    p.feed = ends[1];
    p.err = dir.root / "stderr";
    p.pid = ::fork();
    if (p.pid == 0) {
        ::close(ends[1]);
        const int null_fd = ::open("/dev/null", O_WRONLY);
        const int err_fd = ::open(p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        exec_child(program, dir, o, ends[0], null_fd, err_fd);
    }
    return p;
}

inline run_result run_program(const char* program, const scratch_dir& dir,
                              const run_options& o = {}) {
    const fs::path in = o.input_path.empty() ? dir.root / "stdin" : o.input_path;
    if (o.input_path.empty()) write_file(in, o.input);
    const fs::path out = o.output_path.empty() ? dir.root / "stdout" : o.output_path;
    const fs::path err = dir.root / "stderr";
    int in_fd = ::open(in.c_str(), O_RDONLY);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err_fd = o.merge_output ? out_fd : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    pid_t pid = ::fork();
    if (pid == 0) exec_child(program, dir, o, in_fd, out_fd, err_fd);
    ::close(in_fd);
    ::close(out_fd);
    if (!o.merge_output) ::close(err_fd);
    int raw = 0;
    run_result r;
    r.timed_out = !wait_for(pid, raw, o.timeout_seconds);
    r.status = decode_status(raw);
    if (o.output_path.empty()) r.out = read_file(out);
    if (!o.merge_output) r.err = read_file(err);
    return r;
}

}  // namespace recio::testing
