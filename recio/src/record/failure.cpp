/*
 * Decides how a failure ends and writes the final reports. generate_error returns to a branch that
 * the statement declares and otherwise goes to fatal_io_error, which throws io_error in throwing
 * mode or writes the report and ends the process. The statement context, error mode, last failure
 * and the reporting and transfer flags live in the table from units(). Reports that end the
 * process start with enter_report, then send their text through write_stderr, whose transfer
 * bracket may itself end the run for a waiting signal.
 */
#include "record/failure.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <utility>

#include "recio/errors.hpp"
#include "recio/program.hpp"
#include "record/descriptor_io.hpp"
#include "record/held_output.hpp"
#include "record/process_end.hpp"

namespace recio::detail {

namespace {

constexpr std::string_view reason_label = "Run-time error: ";

// Where in the input a read failed, as the notice line says it.
void add_input_place(line_buffer& line, const input_position& p) {
    if (!p.item.empty()) {
        line.add("; the failing item is \"");
        line.add(p.item);
        line.add("\" at input line ");
        line.add_int(p.line);
        line.add(", column ");
        line.add_int(p.column);
    } else if (p.end_of_input && p.line == 0) {
        line.add("; the input is empty");
    } else if (p.end_of_input) {
        line.add("; the input ends after line ");
        line.add_int(p.line);
    } else {
        line.add("; the failure came while reading input line ");
        line.add_int(p.line);
    }
}

// The notice line; after a failed read it also says where in the input the read failed, then
// the program's hint, if any.
void write_notice_line(std::string_view hint) {
    const input_position* p = units().statement.read_failure;
    if (p == nullptr && hint.empty()) return write_stderr(traceback_notice);
    line_buffer line;
    // Takes off the final full stop and line feed so that the additions continue the sentence;
    // both are put back at the end.
    line.add(traceback_notice.substr(0, traceback_notice.size() - 2));
    if (p != nullptr) add_input_place(line, *p);
    if (!hint.empty()) {
        line.add("; ");
        line.add(hint);
    }
    line.add(".\n");
    write_stderr(line.view());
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
    if (f.input.line != 0 || f.input.end_of_input) {
        line_buffer place;
        add_input_place(place, f.input);
        text += place.view();
    }
    return text;
}

const char* fp_exception_name(int code) {
    switch (code) {
        case FPE_INTDIV:
            return "Integer divide by zero";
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
        // GCOVR_EXCL_START: no trap of x86-64 raises these two
        case FPE_INTOVF:
            return "Integer overflow";
        case FPE_FLTSUB:
            return "Subscript out of range";
        // GCOVR_EXCL_STOP
        default:
            return "Erroneous arithmetic operation";
    }
}

}  // namespace

std::size_t format_int(char* buf, long long v) {
    char tmp[24];
    std::size_t n = 0;
    // Negated as unsigned, because the most negative value has no positive counterpart in long
    // long. The digits come out last first: -305 fills tmp with 5, 0, 3 and buf with -305, length
    // 4.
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

void write_stderr(std::string_view text) {
    begin_transfer();
    write_text(2, text);
    end_transfer();
}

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
    write_stderr(line.view());
}

// The flag is set before the files are written, so a failure in that write-out that comes back
// here ends the run instead of recursing. It also makes fatal_io_error report rather than throw
// from then on.
void enter_report() {
    if (units().reporting) detail::end_process(exit_nested_failure);
    units().reporting = true;
    write_files();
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
    write_stderr(line.view());
}

void report_fp_exception(int code) {
    enter_report();
    line_buffer line;
    line.add("Floating point exception: ");
    line.add(fp_exception_name(code));
    line.add("\n");
    write_stderr(line.view());
    write_locus_line();
    write_stderr(traceback_notice);
    close_units();
    detail::end_process(exit_fp_exception);
}

thread_local int value_level_depth = 0;

// The depth test stands before enter_report, so the throwing case leaves the reporting flag and
// the units untouched.
void report_memory_failure() {
    // operator new throws what its handler throws, so the value-level function's caller gets it.
    if (value_level_depth > 0) throw std::bad_alloc();
    enter_report();
    close_units();
    write_locus_line();
    write_stderr(traceback_notice);
    line_buffer line;
    line.add("Operating system error: ");
    line.add(std::strerror(ENOMEM));
    line.add("\nMemory allocation failed\n");
    write_stderr(line.view());
    detail::end_process(exit_memory);
}

// An atomic built on a lock could deadlock when the signal interrupts the thread that holds the
// lock.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler shares these flags");

void begin_transfer() {
    // A flag and not a count, so brackets must not nest: an inner end_transfer would also end the
    // outer bracket.
    units().transferring = true;
}

void end_transfer() {
    unit_table& t = units();
    // Cleared before the waiting flag is read; in the other order a signal landing between the two
    // steps would be left waiting.
    t.transferring = false;
    if (t.signal_waiting) {
        // Must be cleared before the report, whose own write_stderr calls come back through
        // end_transfer; a flag still set would enter the report a second time and end the run as a
        // nested failure.
        t.signal_waiting = false;
        report_fp_exception(t.signal_code);
    }
}

read_status generate_error(failure_kind kind, std::string_view reason) {
    const statement_branches& b = units().statement.branches;
    if (kind == failure_kind::end_of_input) {
        // An end of input looks only at the end branch, so a statement that declares just the
        // error branch still takes the fatal path. The caller's reason is replaced by end_of_file.
        if (b.end) return take_branch(read_status::end, end_of_file);
        fatal_io_error(end_of_file);
    }
    if (b.error) return take_branch(read_status::error, reason);
    fatal_io_error(reason);
}

bool fail_with_errno(int err) {
    generate_error(failure_kind::other, std::strerror(err));
    return false;
}

}  // namespace recio::detail

namespace recio {

void fatal_io_error(std::string_view reason) {
    fatal_io_error(reason, {});
}

void fatal_io_error(std::string_view reason, std::string_view hint) {
    detail::unit_table& t = detail::units();
    if (t.throw_errors && !t.reporting) {
        // Described first, since describe_failure leaves out the source and statement once active
        // is false.
        t.last_failure = detail::describe_failure(reason);
        t.statement.active = false;
        detail::end_statement(t.statement.current);  // the statement is over
        throw io_error(t.last_failure);
    }
    detail::enter_report();
    detail::write_locus_line();
    detail::write_notice_line(hint);
    close_units();
    detail::write_stderr(detail::reason_label);
    // Written directly, so a reason longer than a line_buffer's 512 bytes is not cut.
    detail::write_stderr(reason);
    detail::write_stderr("\n");
    detail::end_process(exit_fatal_io);
}

// The base is built before failure_, so the summary reads the failure before it is moved from.
io_error::io_error(io_failure failure)
    : std::runtime_error(detail::failure_summary(failure)), failure_(std::move(failure)) {}

io_error::io_error(io_failure failure, const std::string& message)
    : std::runtime_error(message), failure_(std::move(failure)) {}

error_mode current_error_mode() {
    return detail::units().throw_errors ? error_mode::throw_error : error_mode::report;
}

error_mode set_error_mode(error_mode mode) {
    const error_mode previous = current_error_mode();
    detail::units().throw_errors = mode == error_mode::throw_error;
    return previous;
}

void throw_io_errors() {
    set_error_mode(error_mode::throw_error);
}

// A reference into the table: the next recorded failure changes what it shows, so copy it to keep
// it.
const io_failure& last_failure() {
    return detail::units().last_failure;
}

}  // namespace recio
