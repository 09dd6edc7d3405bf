// How a failed I/O statement ends and what it tells: the fatal report or, once a program has
// chosen it, an io_error exception carrying the failure's details.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "recio/api.hpp"

namespace recio {

// The source name and statement number that every I/O statement carries.
struct statement_locus {
    const char* source = "";
    int statement = 0;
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

// What a failed statement throws in the error mode throw_error. what() is a one-line summary:
// the locus, the unit, the reason and, for a read, where in the input it failed:
// `At line 3 of file prog (Unit 8): Bad real number in item 4 of list input; the failing item is
// "x7" at input line 2, column 5`. The functions of numbers.hpp throw it with a message of their
// own.
class RECIO_API io_error : public std::runtime_error {
  public:
    explicit io_error(io_failure failure);
    io_error(io_failure failure, const std::string& message);
    const io_failure& failure() const noexcept { return failure_; }

  private:
    io_failure failure_;
};

// Fails the statement in progress with the reason given, as a failure with no branch: the fatal
// report and exit status 2, or io_error when throw_io_errors was called.
[[noreturn]] RECIO_API void fatal_io_error(std::string_view reason);
// The same, with a hint of the program's about the cause after the fatal report's notice line
// ("...; <hint>."). io_error does not carry the hint.
[[noreturn]] RECIO_API void fatal_io_error(std::string_view reason, std::string_view hint);

// How a failed statement that has no branch for its failure ends. The mode is one per process,
// as the unit table is.
enum class error_mode {
    report,       // the fatal report and exit status 2, as the programs end: the default
    throw_error,  // io_error is thrown. The statement is then over: its unit stays connected,
                  // keeps its held output and its place in the input, and the next statement may
                  // use it. The memory-failure and signal paths still end the program.
};

RECIO_API error_mode current_error_mode();
// Sets the mode; returns the one it replaces.
RECIO_API error_mode set_error_mode(error_mode mode);

// The error mode given for the guard's lifetime, and the mode before it again at its end (also
// when an io_error leaves the scope).
class scoped_error_mode {
  public:
    explicit scoped_error_mode(error_mode mode) : previous_(set_error_mode(mode)) {}
    ~scoped_error_mode() { set_error_mode(previous_); }
    scoped_error_mode(const scoped_error_mode&) = delete;
    scoped_error_mode& operator=(const scoped_error_mode&) = delete;

  private:
    error_mode previous_;
};

// set_error_mode(error_mode::throw_error), for the rest of the process unless set again.
RECIO_API void throw_io_errors();

// The last statement that failed, whether it took a branch, threw or ended the program: after a
// read that returned read_status error or end, the same details that io_error carries.
RECIO_API const io_failure& last_failure();

}  // namespace recio
