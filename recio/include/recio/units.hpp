// Numbered units, where they lead, how failed I/O statements end, and program termination.
//
// Threads: the unit table is one per process and is not locked. Every I/O statement, connection
// and stop must come from one thread at a time (the conversions and fields may run anywhere).
//
// Units 5, 6 and 0 are standard input, output and error; any other unit number n is the file
// "fort.<n>" in the working directory, connected by the first statement that names it, unless
// connect_file, connect_descriptor or connect_input_text/connect_output_text connected it before
// to a file of another name, a descriptor or memory. Output is held in a 16384-byte buffer per
// unit (terminals are written at once) and written out when the buffer fills, when a file's first
// record and first statement are cut, and at the end of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "recio/api.hpp"

namespace recio {

// Exit statuses of the programs.
inline constexpr int exit_normal = 0;
inline constexpr int exit_memory = 1;
inline constexpr int exit_fatal_io = 2;
inline constexpr int exit_capacity = 3;
inline constexpr int exit_nested_failure = 4;
inline constexpr int exit_fp_exception = 95;

// The units that start_program connects to standard input, output and error.
inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;
inline constexpr int stderr_unit = 0;
// The unit that read_numbers and write_numbers connect for their statement; not for other use.
inline constexpr int helper_unit = -2147483647 - 1;

// The source name and statement number that every I/O statement carries.
struct statement_locus {
    const char* source = "";
    int statement = 0;
};

// The outcome of one read statement.
enum class read_status : int { ok = 0, error = 1, end = 2 };

// The branches a read statement declares; write statements declare none.
struct statement_branches {
    bool error = false;
    bool end = false;
};

// Where a read statement failed in its unit's input. Lines are the input's records counted from
// 1; columns count the bytes of the line from 1, a byte-order mark at the start of the input left
// out. (Only numbers, blanks and commas can stand before a failing item, so bytes are
// characters there.)
struct input_position {
    std::int64_t line = 0;      // the line of the failure; after the end of the input, its last
    std::int64_t column = 0;    // where the failing item starts; 0 when no item failed
    std::string item;           // the failing item's text, cut to 40 bytes and followed by "..."
                                // when longer, with control bytes, '"' and '\\' escaped
    bool end_of_input = false;  // the input ended where the read needed more
};

// The details of a failed I/O statement, as its fatal report gives them.
struct io_failure {
    std::string reason;  // the reason line's text: "Bad real number in item 3 of list input"
    std::string source;  // the statement's locus: its source name and statement number
    int statement = 0;
    int unit_number = 0;    // the statement's unit
    std::string file_name;  // the unit's file, or the file that could not be opened; empty for a
                            // standard stream, a caller's descriptor or memory
    input_position input;   // for a read: where in the unit's input it failed
};

// What a failed statement throws once throw_io_errors has been called. what() is a one-line
// summary: the locus, the unit and the reason.
class RECIO_API io_error : public std::runtime_error {
  public:
    explicit io_error(io_failure failure);
    const io_failure& failure() const noexcept { return failure_; }

  private:
    io_failure failure_;
};

// Program start: IEEE default floating-point environment with every exception masked; hang-up,
// interrupt and quit reset to their default action; the file-size-limit signal ignored, so that a
// write past the limit fails and is reported; the floating-point-exception and memory failure
// handlers; units 5, 6 and 0 connected.
RECIO_API void start_program();

// n zero bytes in pages of their own, which the system gives zero-filled and maps only as they
// are written: a program's fixed-size table uses memory only as far as it is used. A failure goes
// to the memory-failure handler, as it does for new. Released with release_zeroed_memory.
RECIO_API void* zeroed_memory(std::size_t n);
RECIO_API void release_zeroed_memory(void* p, std::size_t n) noexcept;

// A table of count zero values of the trivial type T, in zeroed_memory.
template <typename T>
struct zeroed_release {
    std::size_t count;
    void operator()(T* p) const noexcept { release_zeroed_memory(p, count * sizeof(T)); }
};

template <typename T>
std::unique_ptr<T[], zeroed_release<T>> zeroed_table(std::size_t count) {
    static_assert(std::is_trivial_v<T>);
    return {static_cast<T*>(zeroed_memory(count * sizeof(T))), zeroed_release<T>{count}};
}

// Connects units 5, 6 and 0 to the descriptors given (0, 1 and 2 for a program).
RECIO_API void init_units(int input_fd = 0, int output_fd = 1, int error_fd = 2);

// Fails the statement in progress with the reason given, as a failure with no branch: the fatal
// report and exit status 2, or io_error when throw_io_errors was called.
[[noreturn]] RECIO_API void fatal_io_error(std::string_view reason);

// From this call on, for the rest of the process, a failed statement that has no branch for its
// failure throws io_error instead of ending the program with the fatal report. The statement is
// then over: its unit stays connected, keeps its held output and its place in the input, and the
// next statement may use it. The memory-failure and signal paths still end the program.
RECIO_API void throw_io_errors();

// The last statement that failed, whether it took a branch, threw or ended the program: after a
// read that returned read_status error or end, the same details that io_error carries.
RECIO_API const io_failure& last_failure();

// Connecting a unit. Each call closes the unit first if it is connected (its held output written,
// a file the layer opened closed), and fails as a statement with the locus given does.

// Connects the unit to the file named path, as a unit connected on first use is to "fort.<n>":
// created if missing, the permitted direction from the access checks, the same-file check, and
// cut to what the run writes once its first record and its first write statement are written.
RECIO_API void connect_file(int unit_number, std::string_view path, statement_locus locus);

// Connects the unit to an open descriptor that stays the caller's: never cut and never closed.
// The permitted direction is the descriptor's open mode.
RECIO_API void connect_descriptor(int unit_number, int descriptor, statement_locus locus);

// Connects the unit, for reading only, to a copy of text: its records are the lines of text.
RECIO_API void connect_input_text(int unit_number, std::string_view text, statement_locus locus);

// Connects the unit, for writing only, to memory: take_output_text hands over its records.
RECIO_API void connect_output_text(int unit_number, statement_locus locus);

// The records written to a unit connected by connect_output_text since it was connected or last
// taken, each with its line feed; empty for any other unit.
RECIO_API std::string take_output_text(int unit_number);

// Writes out the unit's held output, closes a file the layer opened and removes the unit from the
// table; its number may be connected again. False when the held output could not be written.
RECIO_API bool disconnect(int unit_number);

// Writes out every unit's held bytes and closes the units, unit 0 before unit 6. Reports each
// unit whose held bytes could not be written, or whose close failed after it was written, on
// standard error and returns false if any.
RECIO_API bool close_units();

// Ends the run: the optional stop line "STOP <text>", then the units are closed, then exit runs the
// caller's exit handlers and flushes the C and C++ streams. A run whose held output could not be
// written ends with exit_fatal_io instead of the status given. A program that returns from main or
// calls exit instead has its units written out and closed the same way, at exit.
[[noreturn]] RECIO_API void stop_program(int status = exit_normal);
[[noreturn]] RECIO_API void stop_program(std::string_view text, int status = exit_normal);

}  // namespace recio
