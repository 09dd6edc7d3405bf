#include "recio/units.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace recio {

namespace {

constexpr std::string_view traceback_notice = "No traceback of the calls is available.\n";
constexpr std::string_view reason_label = "Run-time error: ";

// Writes all of data to fd, repeating after short writes. 0 or the errno of the failed call.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

void write_stderr(std::string_view text) {
    write_all(2, text.data(), text.size());
}

// Decimal digits of v into buf (at least 12 bytes); returns the length. No allocation, so that
// the memory-failure and signal paths may use it.
std::size_t format_int(char* buf, long long v) {
    char tmp[24];
    std::size_t n = 0;
    unsigned long long m = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : v;
    do {
        tmp[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m != 0);
    std::size_t len = 0;
    if (v < 0) buf[len++] = '-';
    while (n > 0) buf[len++] = tmp[--n];
    return len;
}

// Appends to a fixed buffer without allocating.
struct line_buffer {
    char text[512];
    std::size_t size = 0;
    void add(std::string_view s) {
        std::size_t n = s.size() < sizeof text - size ? s.size() : sizeof text - size;
        std::memcpy(text + size, s.data(), n);
        size += n;
    }
    void add_int(long long v) {
        char digits[24];
        add(std::string_view(digits, format_int(digits, v)));
    }
};

unit* find_unit(int number) {
    if (number >= 0 && number < quick_unit_numbers) return units().numbered[number];
    for (auto& u : units().units)
        if (u->number == number) return u.get();
    return nullptr;
}

unit& add_unit(int number, int fd, std::string name, access_mode mode, bool opened_here) {
    auto u = std::make_unique<unit>();
    u->number = number;
    u->file_name = std::move(name);
    u->permitted = mode;
    u->stream.descriptor = fd;
    u->stream.buffer = std::make_unique<char[]>(stream_buffer_size);
    u->stream.unbuffered = ::isatty(fd) == 1;
    u->stream.cut_pending = opened_here;
    struct stat st {};
    u->stream.cuttable = opened_here && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (number >= 0 && number < quick_unit_numbers) units().numbered[number] = u.get();
    units().units.push_back(std::move(u));
    return *units().units.back();
}

// The locus line of the current statement, in the form its failure calls for.
void write_locus_line() {
    const statement_context& s = units().statement;
    if (!s.active) return;
    line_buffer line;
    line.add("At line ");
    line.add_int(s.locus.statement);
    line.add(" of file ");
    line.add(s.locus.source);
    switch (s.form) {
        case locus_form::unit:
            line.add(" (Unit ");
            line.add_int(s.unit_number);
            if (s.current != nullptr && !s.current->file_name.empty()) {
                line.add(" \"");
                line.add(s.current->file_name);
                line.add("\"");
            }
            line.add(")");
            break;
        case locus_form::open_failed:
            line.add(" file: \"");
            line.add(s.file_name);
            line.add("\"");
            break;
        case locus_form::conflict:
            break;
    }
    line.add("\n");
    write_stderr(std::string_view(line.text, line.size));
}

// The notice line; after a failed read it also says where in the input the read failed.
void write_notice_line() {
    const input_position* p = units().statement.read_failure;
    if (p == nullptr) return write_stderr(traceback_notice);
    line_buffer line;
    line.add(traceback_notice.substr(0, traceback_notice.size() - 2));
    if (!p->item.empty()) {
        line.add("; the failing item is \"");
        line.add(p->item);
        line.add("\" at input line ");
        line.add_int(p->line);
        line.add(", column ");
        line.add_int(p->column);
    } else if (p->end_of_input && p->line == 0) {
        line.add("; the input is empty");
    } else if (p->end_of_input) {
        line.add("; the input ends after line ");
        line.add_int(p->line);
    } else {
        line.add("; the failure came while reading input line ");
        line.add_int(p->line);
    }
    line.add(".\n");
    write_stderr(std::string_view(line.text, line.size));
}

void write_files();

// Entered on every path that ends the program after something went wrong; a second entry while
// one is under way ends the run at once. The files' held bytes are written before anything goes
// to a standard stream.
void enter_report() {
    if (units().reporting) ::_exit(exit_nested_failure);
    units().reporting = true;
    write_files();
}

// Writes the held bytes of one stream. 0 or the errno of the failed write.
int flush_held(unit_stream& s) {
    if (s.held == 0) return 0;
    int err = write_all(s.descriptor, s.buffer.get(), s.held);
    if (err == 0) s.position += static_cast<off_t>(s.held);
    s.held = 0;
    return err;
}

// A second cut at the same position (the first write statement held one record) changes nothing
// and is skipped.
void cut_file(unit_stream& s) {
    if (!s.cuttable || s.position == s.cut_position) return;
    (void)::ftruncate(s.descriptor, s.position);
    s.cut_position = s.position;
}

// Appends one piece of output to the stream. 0 or the errno of a failed write.
int put_piece(unit_stream& s, const char* data, std::size_t size) {
    if (s.unbuffered) {
        int err = write_all(s.descriptor, data, size);
        if (err == 0) s.position += static_cast<off_t>(size);
        return err;
    }
    if (size > stream_buffer_size - s.held) {
        if (int err = flush_held(s); err != 0) return err;
        if (size > stream_buffer_size) {
            int err = write_all(s.descriptor, data, size);
            if (err == 0) s.position += static_cast<off_t>(size);
            return err;
        }
    }
    std::memcpy(s.buffer.get() + s.held, data, size);
    s.held += size;
    return 0;
}

bool fail_with_errno(int err) {
    generate_error(failure_kind::other, std::strerror(err));
    return false;
}

// Writes the held bytes of one unit and closes its descriptor. 0 or the errno of the failure.
int close_unit(unit& u) {
    int err = flush_held(u.stream);
    // The standard streams' descriptors stay open; only files the layer opened are closed.
    if (!u.file_name.empty()) ::close(u.stream.descriptor);
    return err;
}

void report_close_failure(const unit& u, int err) {
    line_buffer line;
    line.add("Output held for unit ");
    line.add_int(u.number);
    if (!u.file_name.empty()) {
        line.add(" \"");
        line.add(u.file_name);
        line.add("\"");
    }
    line.add(" could not be written: ");
    line.add(std::strerror(err));
    line.add("\n");
    write_stderr(std::string_view(line.text, line.size));
}

// Writes the held bytes of every file the layer opened. This comes before the standard streams:
// a write to a reader that went away can end the program with SIGPIPE, and that must not cost a
// file its records. A failure is kept in the stream and reported when the unit is closed, after
// the standard streams' own.
void write_files() {
    for (auto& u : units().units) {
        if (u->file_name.empty() || u->stream.descriptor < 0) continue;
        if (int err = flush_held(u->stream); err != 0) u->stream.failed_write = err;
    }
}

const char* fp_exception_name(int code) {
    switch (code) {
        case FPE_INTDIV:
            return "Integer divide by zero";
        case FPE_INTOVF:
            return "Integer overflow";
        case FPE_FLTDIV:
            return "Division by zero";
        case FPE_FLTOVF:
            return "Overflow";
        case FPE_FLTUND:
            return "Underflow";
        case FPE_FLTRES:
            return "Inexact result";
        case FPE_FLTINV:
            return "Invalid operation";
        case FPE_FLTSUB:
            return "Subscript out of range";
        default:
            return "Erroneous arithmetic operation";
    }
}

void on_fp_exception(int, siginfo_t* info, void*) {
    enter_report();
    line_buffer line;
    line.add("Floating point exception: ");
    line.add(fp_exception_name(info != nullptr ? info->si_code : 0));
    line.add("\n");
    write_stderr(std::string_view(line.text, line.size));
    write_locus_line();
    write_stderr(traceback_notice);
    close_units();
    ::_exit(exit_fp_exception);
}

// Memory for a unit, stream or record could not be obtained.
void on_memory_failure() {
    enter_report();
    close_units();
    write_locus_line();
    write_stderr(traceback_notice);
    line_buffer line;
    line.add("Operating system error: ");
    line.add(std::strerror(ENOMEM));
    line.add("\nMemory allocation failed\n");
    write_stderr(std::string_view(line.text, line.size));
    ::_exit(exit_memory);
}

// Connects "fort.<n>": the same-file check, the access checks and the open.
unit* connect_file(int number) {
    statement_context& s = units().statement;
    char digits[24];
    std::string name = "fort.";
    name.append(digits, format_int(digits, number));

    struct stat file_st {};
    const bool exists = ::stat(name.c_str(), &file_st) == 0;
    if (exists) {
        for (auto& u : units().units) {
            struct stat st {};
            if (::fstat(u->stream.descriptor, &st) != 0 || S_ISCHR(st.st_mode)) continue;
            if (st.st_dev == file_st.st_dev && st.st_ino == file_st.st_ino) {
                s.form = locus_form::conflict;
                generate_error(failure_kind::other, "File already opened in another unit");
                return nullptr;
            }
        }
    }

    const char* checked = exists ? name.c_str() : ".";
    const bool readable = ::access(checked, R_OK) == 0;
    const bool writable = ::access(checked, W_OK) == 0;
    access_mode mode = access_mode::both;
    int flags = O_RDWR;
    if (writable && !readable) {
        mode = access_mode::write_only;
        flags = O_WRONLY;
    } else if (readable && !writable) {
        mode = access_mode::read_only;
        flags = O_RDONLY;
    }

    int fd = ::open(name.c_str(), flags | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        s.form = locus_form::open_failed;
        s.file_name = name;
        fail_with_errno(err);
        return nullptr;
    }
    if (fd <= 2) {
        // A standard stream was closed at start; keep 0, 1 and 2 free of the file.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        const int err = errno;
        ::close(fd);
        if (moved < 0) {
            s.form = locus_form::open_failed;
            s.file_name = name;
            fail_with_errno(err);
            return nullptr;
        }
        fd = moved;
    }
    return &add_unit(number, fd, std::move(name), mode, true);
}

// Registered with atexit by the first init_units: a program that returns from main or calls exit
// without stopping gets its units written out and closed as at a stop. When held output could not
// be written the run ends with exit_fatal_io instead of the status it asked for, after the C
// streams are flushed; exit handlers registered before init_units are then skipped.
void write_out_at_exit() {
    if (units().reporting) return;  // a stop or a fatal report has closed the units already
    enter_report();
    if (!close_units()) {
        std::fflush(nullptr);
        ::_exit(exit_fatal_io);
    }
}

// The normal end of stop_program: the caller's exit handlers run, and the C and C++ streams are
// flushed, after the units are closed.
[[noreturn]] void end_run(bool units_written, int status) {
    std::exit(!units_written && status == exit_normal ? exit_fatal_io : status);
}

}  // namespace

unit_table detail::the_unit_table;

void init_units(int input_fd, int output_fd, int error_fd) {
    unit_table& t = units();
    t.units.clear();
    std::fill(std::begin(t.numbered), std::end(t.numbered), nullptr);
    t.statement = {};
    t.reporting = false;
    if (!t.write_out_registered) t.write_out_registered = std::atexit(write_out_at_exit) == 0;
    add_unit(stdin_unit, input_fd, {}, access_mode::both, false);
    add_unit(stdout_unit, output_fd, {}, access_mode::both, false);
    add_unit(stderr_unit, error_fd, {}, access_mode::both, false);
}

void start_program() {
    std::fesetenv(FE_DFL_ENV);
    std::fesetround(FE_TONEAREST);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    struct sigaction fpe {};
    fpe.sa_sigaction = on_fp_exception;
    fpe.sa_flags = SA_SIGINFO;
    sigemptyset(&fpe.sa_mask);
    ::sigaction(SIGFPE, &fpe, nullptr);
    std::set_new_handler(on_memory_failure);
    init_units();
}

unit* get_unit(int unit_number) {
    if (unit* u = find_unit(unit_number)) return u;
    return connect_file(unit_number);
}

unit* begin_statement(int unit_number, statement_locus locus, transfer direction,
                      statement_branches branches) {
    statement_context& s = units().statement;
    s.locus = locus;
    s.unit_number = unit_number;
    s.current = nullptr;
    s.branches = branches;
    s.form = locus_form::unit;
    s.file_name.clear();
    s.active = true;
    s.read_failure = nullptr;
    unit* u = get_unit(unit_number);
    if (u == nullptr) return nullptr;
    s.current = u;
    s.form = locus_form::unit;
    if (direction == transfer::write && u->permitted == access_mode::read_only) {
        generate_error(failure_kind::other, "Cannot write to file opened for READ");
        return nullptr;
    }
    if (direction == transfer::read && u->permitted == access_mode::write_only) {
        generate_error(failure_kind::other, "Cannot read from file opened for WRITE");
        return nullptr;
    }
    return u;
}

bool write_record(unit& u, std::string_view text) {
    unit_stream& s = u.stream;
    if (int err = put_piece(s, text.data(), text.size()); err != 0) return fail_with_errno(err);
    if (int err = put_piece(s, "\n", 1); err != 0) return fail_with_errno(err);
    return !s.cut_pending || detail::cut_after_first_record(u);
}

namespace detail {

bool cut_after_first_record(unit& u) {
    unit_stream& s = u.stream;
    if (int err = flush_held(s); err != 0) return fail_with_errno(err);
    cut_file(s);
    s.cut_pending = false;
    return true;
}

bool end_first_write_statement(unit& u) {
    u.write_started = true;
    if (u.file_name.empty()) return true;
    if (int err = flush_held(u.stream); err != 0) return fail_with_errno(err);
    cut_file(u.stream);
    return true;
}

}  // namespace detail

read_status generate_error(failure_kind kind, std::string_view reason) {
    const statement_branches& b = units().statement.branches;
    if (kind == failure_kind::end_of_input) {
        if (b.end) return read_status::end;
        fatal_io_error("End of file");
    }
    if (b.error) return read_status::error;
    fatal_io_error(reason);
}

void fatal_io_error(std::string_view reason) {
    enter_report();
    write_locus_line();
    write_notice_line();
    close_units();
    write_stderr(reason_label);
    write_stderr(reason);
    write_stderr("\n");
    ::_exit(exit_fatal_io);
}

bool close_units() {
    bool ok = true;
    // Nothing is freed here: the signal and memory-failure paths call this too, and the program
    // exits right after it.
    auto close_one = [&](unit& u) {
        if (u.stream.descriptor < 0) return;
        int err = close_unit(u);
        if (err == 0) err = u.stream.failed_write;
        if (err != 0) {
            report_close_failure(u, err);
            ok = false;
        }
        u.stream.descriptor = -1;
    };
    // Unit 0 goes before unit 6, so that standard error's lines precede standard output's when
    // both reach the same file or pipe.
    write_files();
    if (unit* u = find_unit(stderr_unit)) close_one(*u);
    if (unit* u = find_unit(stdout_unit)) close_one(*u);
    for (auto& u : units().units) close_one(*u);
    return ok;
}

void stop_program(int status) {
    enter_report();
    end_run(close_units(), status);
}

void stop_program(std::string_view text, int status) {
    enter_report();
    write_stderr("STOP ");
    write_stderr(text);
    write_stderr("\n");
    end_run(close_units(), status);
}

}  // namespace recio
