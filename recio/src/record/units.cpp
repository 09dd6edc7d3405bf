#include "recio/units.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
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
#include <utility>

#include "record/descriptor_io.hpp"
#include "record/unit_table.hpp"

namespace recio {

namespace {

constexpr std::string_view traceback_notice = "No traceback of the calls is available.\n";
constexpr std::string_view reason_label = "Run-time error: ";

constexpr int zero_write_tries = 8;  // a write that takes nothing is tried this often, then fails

// Waits until fd is ready for events. A descriptor that the parent made non-blocking reports that
// a read or write would block, which is no failure. 0 or the errno of the failed poll.
int wait_for_descriptor(int fd, short events) {
    pollfd p{fd, events, 0};
    for (;;) {
        if (::poll(&p, 1, -1) >= 0) return (p.revents & POLLNVAL) != 0 ? EBADF : 0;
        if (errno != EINTR) return errno;
    }
}

// Writes data[done, size) to fd, adding to done what each write call takes, so that a path that
// ends the program meanwhile writes none of those bytes again. Repeats after short writes and
// interruptions, waits while the descriptor would block, and fails with EIO when a write takes
// nothing several times in a row. 0 or the errno of the failure.
int write_all(int fd, const char* data, std::size_t size, std::size_t& done) {
    int idle = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            idle = 0;
        } else if (n == 0) {
            if (++idle == zero_write_tries) return EIO;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (int err = wait_for_descriptor(fd, POLLOUT); err != 0) return err;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

void report_fp_exception(int code);

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler shares these flags");

// Brackets a write or close call on a unit's descriptor. A floating-point-exception signal that
// arrives meanwhile is reported only once the call's outcome is counted (end_transfer), so that
// its write-out neither repeats the bytes the call took nor skips the ones it did not.
void begin_transfer() {
    units().transferring = true;
}

void end_transfer() {
    unit_table& t = units();
    t.transferring = false;
    if (t.signal_waiting) {
        t.signal_waiting = false;
        report_fp_exception(t.signal_code);
    }
}

void write_stderr(std::string_view text) {
    begin_transfer();
    detail::write_text(2, text);
    end_transfer();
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

// Keeps what the same-file check needs of the file behind a unit's descriptor; known tells
// whether the look that filled st succeeded.
void set_identity(file_identity& id, bool known, const struct stat& st) {
    id.looked_at = true;
    id.comparable = known && !S_ISCHR(st.st_mode);
    id.device = st.st_dev;
    id.inode = st.st_ino;
}

// Whether the unit's descriptor is the file that st describes; a terminal or other character
// device never is. A descriptor that the layer did not open is looked at on its first check.
bool is_same_file(unit& u, const struct stat& st) {
    file_identity& id = u.identity;
    if (!id.looked_at) {
        struct stat own {};
        const int fd = u.stream.descriptor;
        set_identity(id, fd >= 0 && ::fstat(fd, &own) == 0, own);
    }
    return id.comparable && id.device == st.st_dev && id.inode == st.st_ino;
}

unit& add_unit(int number, int fd, std::string name, access_mode mode, bool opened_here) {
    auto u = std::make_unique<unit>();
    u->number = number;
    u->file_name = std::move(name);
    u->permitted = mode;
    u->stream.descriptor = fd;
    u->stream.buffer = std::make_unique_for_overwrite<char[]>(stream_buffer_size);
    u->stream.cut_pending = opened_here;
    if (opened_here) {
        // One look at the file serves the terminal test, the cuts and the same-file check: only
        // a character device can be a terminal, and a file that was empty when opened holds
        // nothing beyond what this run writes, so cutting it would change nothing.
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        set_identity(u->identity, known, st);
        u->stream.unbuffered = (!known || S_ISCHR(st.st_mode)) && ::isatty(fd) == 1;
        u->stream.cuttable = known && S_ISREG(st.st_mode) && st.st_size > 0;
    } else {
        u->stream.unbuffered = fd >= 0 && ::isatty(fd) == 1;
    }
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

// Writes one piece straight to the descriptor, or to the text of a unit in memory, bypassing the
// held bytes.
int write_piece(unit_stream& s, const char* data, std::size_t size) {
    if (s.in_memory) {
        s.text.append(data, size);
        s.position += static_cast<off_t>(size);
        return 0;
    }
    std::size_t done = 0;
    begin_transfer();
    const int err = write_all(s.descriptor, data, size, done);
    s.position += static_cast<off_t>(done);
    end_transfer();
    return err;
}

// Writes the held bytes of one stream; held bytes that cannot be written are dropped. 0 or the
// errno of the failed write.
int flush_held(unit_stream& s) {
    if (s.held == 0) return 0;
    if (s.in_memory) return write_piece(s, s.buffer.get(), std::exchange(s.held, 0));
    begin_transfer();
    const std::size_t before = s.taken;
    const int err = write_all(s.descriptor, s.buffer.get(), s.held, s.taken);
    s.position += static_cast<off_t>(s.taken - before);
    s.held = 0;
    s.taken = 0;
    end_transfer();
    return err;
}

// Cuts a file the layer opened to its position, dropping what an earlier run left after it (a
// file that was empty when opened is not cuttable: it has nothing to drop). A second cut at the
// same position (the first write statement held one record) changes nothing and is skipped. 0 or
// the errno of the failed cut.
int cut_file(unit_stream& s) {
    if (!s.cuttable || s.position == s.cut_position) return 0;
    while (::ftruncate(s.descriptor, s.position) != 0)
        if (errno != EINTR) return errno;
    s.cut_position = s.position;
    return 0;
}

// Appends one piece of output to the stream: when it does not fit in what is left of the block,
// the held bytes are written first, so that every write call ends where a piece ends. 0 or the
// errno of a failed write.
int put_piece(unit_stream& s, const char* data, std::size_t size) {
    if (s.unbuffered) return write_piece(s, data, size);
    if (size > stream_buffer_size - s.held) {
        if (int err = flush_held(s); err != 0) return err;
        if (size > stream_buffer_size) return write_piece(s, data, size);
    }
    std::memcpy(s.buffer.get() + s.held, data, size);
    s.held += size;
    return 0;
}

bool fail_with_errno(int err) {
    generate_error(failure_kind::other, std::strerror(err));
    return false;
}

// Writes the stream's held bytes and cuts the file to its position. False when it failed and
// generate_error returned.
bool write_held_and_cut(unit_stream& s) {
    if (int err = flush_held(s); err != 0) return fail_with_errno(err);
    if (int err = cut_file(s); err != 0) return fail_with_errno(err);
    return true;
}

// Closes a unit's descriptor; for a unit that was written, 0 or the errno of the close, which is
// where file systems that store on close (NFS, FUSE, quotas) report a store that failed. The
// standard streams' descriptors stay open: a duplicate is closed instead, which asks the file
// system the same (and is skipped when no descriptor is free for it).
int close_descriptor(const unit& u, int fd) {
    const bool written = u.stream.position > 0;
    if (u.file_name.empty()) {
        if (!written) return 0;
        fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return 0;
    }
    const int err = ::close(fd) == 0 ? 0 : errno;
    return written ? err : 0;
}

// Writes out a unit's held bytes and closes its descriptor, once. 0 or the errno of what failed.
// A unit in memory has no descriptor, and what it holds is dropped.
int close_unit(unit& u) {
    unit_stream& s = u.stream;
    if (s.descriptor < 0) return 0;
    int err = flush_held(s);
    if (err == 0) err = s.failed_write;
    begin_transfer();
    const int fd = s.descriptor;
    s.descriptor = -1;  // closed once, also when a signal's report closes the units meanwhile
    const int close_err = close_descriptor(u, fd);
    end_transfer();
    return err != 0 ? err : close_err;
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

void report_fp_exception(int code) {
    enter_report();
    line_buffer line;
    line.add("Floating point exception: ");
    line.add(fp_exception_name(code));
    line.add("\n");
    write_stderr(std::string_view(line.text, line.size));
    write_locus_line();
    write_stderr(traceback_notice);
    close_units();
    ::_exit(exit_fp_exception);
}

void on_fp_exception(int, siginfo_t* info, void*) {
    const int code = info != nullptr ? info->si_code : 0;
    unit_table& t = units();
    if (t.transferring) {
        // Reported by end_transfer, once the call under way is counted.
        t.signal_code = code;
        t.signal_waiting = true;
        return;
    }
    report_fp_exception(code);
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

// Connects a unit to a named file: the same-file check, the access checks and the open.
unit* open_file(int number, std::string name) {
    statement_context& s = units().statement;
    struct stat file_st {};
    const bool exists = ::stat(name.c_str(), &file_st) == 0;
    if (exists) {
        for (auto& u : units().units) {
            if (is_same_file(*u, file_st)) {
                s.form = locus_form::conflict;
                s.file_name = name;  // for io_failure; the locus line names no file here
                generate_error(failure_kind::other, "File already opened in another unit");
                return nullptr;
            }
        }
    }

    const char* checked = exists ? name.c_str() : ".";
    // One check answers the usual case, a file (or directory) open to both.
    bool readable = true, writable = true;
    if (::access(checked, R_OK | W_OK) != 0) {
        readable = ::access(checked, R_OK) == 0;
        writable = ::access(checked, W_OK) == 0;
    }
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

// Connects "fort.<n>".
unit* connect_file(int number) {
    char digits[24];
    std::string name = "fort.";
    name.append(digits, format_int(digits, number));
    return open_file(number, std::move(name));
}

// The details of the current statement's failure.
io_failure describe_failure(std::string_view reason) {
    const statement_context& s = units().statement;
    io_failure f;
    f.reason = reason;
    if (s.active) {
        f.source = s.locus.source;
        f.statement = s.locus.statement;
    }
    f.unit_number = s.unit_number;
    if (s.form != locus_form::unit)
        f.file_name = s.file_name;
    else if (s.current != nullptr)
        f.file_name = s.current->file_name;
    if (s.read_failure != nullptr) f.input = *s.read_failure;
    return f;
}

// A failure that returns to a branch is kept for last_failure.
read_status take_branch(read_status status, std::string_view reason) {
    units().last_failure = describe_failure(reason);
    return status;
}

std::string failure_summary(const io_failure& f) {
    std::string text;
    if (!f.source.empty()) {
        text = "At line " + std::to_string(f.statement) + " of file " + f.source + " ";
    }
    text += "(Unit " + std::to_string(f.unit_number);
    if (!f.file_name.empty()) text += " \"" + f.file_name + "\"";
    text += "): " + f.reason;
    return text;
}

void remove_unit(unit* u) {
    unit_table& t = units();
    if (u->number >= 0 && u->number < quick_unit_numbers) t.numbered[u->number] = nullptr;
    if (t.statement.current == u) t.statement.current = nullptr;
    if (t.statement.read_failure == &u->in.failure) t.statement.read_failure = nullptr;
    std::erase_if(t.units, [u](const std::unique_ptr<unit>& p) { return p.get() == u; });
}

// Registered with atexit by the first init_units: a program that returns from main or calls exit
// without stopping gets its units written out and closed as at a stop. When held output could not
// be written the run ends with exit_fatal_io instead of the status it asked for, after the C
// streams are flushed; exit handlers registered before init_units are then skipped. A fatal report
// never gets here: it ends with _exit.
void write_out_at_exit() {
    // Not a report, as at a stop: a floating-point-exception signal meanwhile gets its own. After
    // a stop every unit is closed already and this does nothing.
    if (!close_units()) {
        std::fflush(nullptr);
        ::_exit(exit_fatal_io);
    }
}

// The normal end of stop_program: the caller's exit handlers run, and the C and C++ streams are
// flushed, after the units are closed.
[[noreturn]] void end_run(bool units_written, int status) {
    std::exit(units_written ? status : exit_fatal_io);
}

}  // namespace

unit_table detail::the_unit_table;

unit* find_unit(int number) {
    if (number >= 0 && number < quick_unit_numbers) return units().numbered[number];
    for (auto& u : units().units)
        if (u->number == number) return u.get();
    return nullptr;
}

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
    // Past a file-size limit a write then fails with EFBIG and is reported, naming the file.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction fpe {};
    fpe.sa_sigaction = on_fp_exception;
    fpe.sa_flags = SA_SIGINFO;
    sigemptyset(&fpe.sa_mask);
    ::sigaction(SIGFPE, &fpe, nullptr);
    std::set_new_handler(on_memory_failure);
    init_units();
}

void* zeroed_memory(std::size_t n) {
    // As operator new does: the handler reports the failure and ends the run, or makes room.
    for (;;) {
        void* const p = ::mmap(nullptr, n == 0 ? 1 : n, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) return p;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void release_zeroed_memory(void* p, std::size_t n) noexcept {
    if (p != nullptr) ::munmap(p, n == 0 ? 1 : n);
}

unit* get_unit(int unit_number) {
    if (unit* u = find_unit(unit_number)) return u;
    return connect_file(unit_number);
}

unit* begin_statement_rest(int unit_number, transfer direction) {
    statement_context& s = units().statement;
    // The file name matters only to a connection that fails.
    s.current = nullptr;
    s.file_name.clear();
    unit* const u = get_unit(unit_number);
    if (u == nullptr) return nullptr;
    s.form = locus_form::unit;
    s.current = u;
    if (u->permitted == refusing_mode(direction)) {
        generate_error(failure_kind::other, direction == transfer::write
                                                ? "Cannot write to file opened for READ"
                                                : "Cannot read from file opened for WRITE");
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
    if (!write_held_and_cut(u.stream)) return false;
    u.stream.cut_pending = false;
    return true;
}

bool end_first_write_statement(unit& u) {
    u.write_started = true;
    return u.file_name.empty() || write_held_and_cut(u.stream);
}

ssize_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return n;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (int err = wait_for_descriptor(fd, POLLIN); err != 0) {
                errno = err;
                return -1;
            }
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

int write_text(int fd, std::string_view text) {
    std::size_t done = 0;
    return write_all(fd, text.data(), text.size(), done);
}

}  // namespace detail

read_status generate_error(failure_kind kind, std::string_view reason) {
    const statement_branches& b = units().statement.branches;
    if (kind == failure_kind::end_of_input) {
        if (b.end) return take_branch(read_status::end, end_of_file);
        fatal_io_error(end_of_file);
    }
    if (b.error) return take_branch(read_status::error, reason);
    fatal_io_error(reason);
}

void fatal_io_error(std::string_view reason) {
    unit_table& t = units();
    if (t.throw_errors && !t.reporting) {
        t.last_failure = describe_failure(reason);
        t.statement.active = false;
        throw io_error(t.last_failure);
    }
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
        if (const int err = close_unit(u); err != 0) {
            report_close_failure(u, err);
            ok = false;
        }
    };
    // Unit 0 goes before unit 6, so that standard error's lines precede standard output's when
    // both reach the same file or pipe.
    write_files();
    if (unit* u = find_unit(stderr_unit)) close_one(*u);
    if (unit* u = find_unit(stdout_unit)) close_one(*u);
    for (auto& u : units().units) close_one(*u);
    return ok;
}

// A stop is no report: a floating-point-exception signal during its write-out gets its own. Held
// output that is lost outranks the stop's status.
void stop_program(int status) {
    end_run(close_units(), status);
}

void stop_program(std::string_view text, int status) {
    write_files();
    write_stderr("STOP ");
    write_stderr(text);
    write_stderr("\n");
    end_run(close_units(), status);
}

io_error::io_error(io_failure failure)
    : std::runtime_error(failure_summary(failure)), failure_(std::move(failure)) {}

void throw_io_errors() {
    units().throw_errors = true;
}

const io_failure& last_failure() {
    return units().last_failure;
}

bool disconnect(int unit_number) {
    unit* u = find_unit(unit_number);
    if (u == nullptr) return true;
    const int err = close_unit(*u);
    remove_unit(u);
    return err == 0;
}

namespace {

// A connection is reported as a statement with the caller's locus when it fails.
void begin_connection(int unit_number, statement_locus locus) {
    statement_context& s = units().statement;
    s = {};
    s.locus = locus;
    s.unit_number = unit_number;
    s.active = true;
    disconnect(unit_number);
}

unit& add_memory_unit(int number, access_mode mode) {
    unit& u = add_unit(number, -1, {}, mode, false);
    u.stream.in_memory = true;
    return u;
}

}  // namespace

void connect_file(int unit_number, std::string_view path, statement_locus locus) {
    begin_connection(unit_number, locus);
    open_file(unit_number, std::string(path));
}

void connect_descriptor(int unit_number, int descriptor, statement_locus locus) {
    begin_connection(unit_number, locus);
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0) {
        fail_with_errno(errno);
        return;
    }
    access_mode mode = access_mode::both;
    if ((flags & O_ACCMODE) == O_RDONLY) mode = access_mode::read_only;
    if ((flags & O_ACCMODE) == O_WRONLY) mode = access_mode::write_only;
    add_unit(unit_number, descriptor, {}, mode, false);
}

void connect_input_text(int unit_number, std::string_view text, statement_locus locus) {
    begin_connection(unit_number, locus);
    add_memory_unit(unit_number, access_mode::read_only).stream.text = text;
}

void connect_output_text(int unit_number, statement_locus locus) {
    begin_connection(unit_number, locus);
    add_memory_unit(unit_number, access_mode::write_only);
}

std::string take_output_text(int unit_number) {
    unit* u = find_unit(unit_number);
    if (u == nullptr || !u->stream.in_memory || u->permitted != access_mode::write_only) return {};
    flush_held(u->stream);
    return std::exchange(u->stream.text, {});
}

}  // namespace recio
