// How a failure ends: a statement's dispatch to a declared branch, io_error or the fatal report;
// the reports of a floating-point-exception signal and of a memory failure, written without
// allocating; and the bracket that holds a signal's report while a write call is under way.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "recio/units.hpp"
#include "record/unit_table.hpp"

namespace recio::detail {

enum class failure_kind { end_of_input, other };
inline constexpr std::string_view end_of_file = "End of file";  // the end-of-input reason

// Dispatches a failure of the current statement: returns end or error when the statement
// declares that branch; otherwise ends the program with the fatal report.
read_status generate_error(failure_kind kind, std::string_view reason);

// generate_error for a failed system call, with the text of its errno; false.
bool fail_with_errno(int err);

// Decimal digits of v into buf (at least 12 bytes); returns the length.
std::size_t format_int(char* buf, long long v);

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
    std::string_view view() const { return {text, size}; }
};

inline constexpr std::string_view traceback_notice = "No traceback of the calls is available.\n";

// Writes text to standard error's descriptor, as a transfer that a signal waits for.
void write_stderr(std::string_view text);

// The locus line of the current statement, in the form its failure calls for.
void write_locus_line();

// Entered on every path that ends the program after something went wrong; a second entry while
// one is under way ends the run at once. The files' held bytes are written before anything goes
// to a standard stream.
void enter_report();

// The line that reports a unit whose held output could not be written or whose close failed.
void report_close_failure(const unit& u, int err);

// The reports of a floating-point-exception signal (with its code) and of a memory failure; each
// ends the run.
[[noreturn]] void report_fp_exception(int code);
// Reports a memory failure and ends the run, except on a thread inside a value-level function
// (value_level_scope), which gets std::bad_alloc: those functions never end the process.
[[noreturn]] void report_memory_failure();

// The value-level functions on this thread under way: while it is not 0, memory that runs out
// throws std::bad_alloc to them instead of ending the run. One per thread, as each thread's calls
// are its own.
extern thread_local int value_level_depth;

// Held by each value-level function that allocates, for the length of its call.
class value_level_scope {
  public:
    value_level_scope() noexcept { ++value_level_depth; }
    ~value_level_scope() { --value_level_depth; }
    value_level_scope(const value_level_scope&) = delete;
    value_level_scope& operator=(const value_level_scope&) = delete;
};

// Brackets a write or close call on a unit's descriptor. A floating-point-exception signal that
// arrives meanwhile is reported only once the call's outcome is counted (end_transfer), so that
// its write-out neither repeats the bytes the call took nor skips the ones it did not.
void begin_transfer();
void end_transfer();

}  // namespace recio::detail
