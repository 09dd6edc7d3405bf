// Numbered units and their streams, the failure path of I/O statements, and program termination.
//
// Threads: the unit table is one per process and is not locked. Every I/O statement, connection
// and stop must come from one thread at a time (the conversions and fields may run anywhere).
//
// Units 5, 6 and 0 are standard input, output and error; any other unit number n is the file
// "fort.<n>" in the working directory, connected by the first statement that names it, unless
// connect_file, connect_descriptor or connect_input_text/connect_output_text connected it before
// to a file of another name, a descriptor or memory. Output is
// held in a 16384-byte buffer per unit (terminals are written at once) and written out when the
// buffer fills, when a file's first record and first statement are cut, and at the end of the run.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "recio/api.hpp"

namespace recio {

// Exit statuses of the programs.
inline constexpr int exit_normal = 0;
inline constexpr int exit_memory = 1;
inline constexpr int exit_fatal_io = 2;
inline constexpr int exit_capacity = 3;
inline constexpr int exit_nested_failure = 4;
inline constexpr int exit_fp_exception = 95;

inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;
inline constexpr int stderr_unit = 0;
// The unit that read_numbers and write_numbers connect for their statement; not for other use.
inline constexpr int helper_unit = -2147483647 - 1;

inline constexpr std::size_t stream_buffer_size = 16384;
inline constexpr std::size_t default_record_limit = 1'000'000'000;

// The source name and statement number that every I/O statement carries.
struct statement_locus {
    const char* source = "";
    int statement = 0;
};

// The outcome of one read statement.
enum class read_status : int { ok = 0, error = 1, end = 2 };

enum class failure_kind { end_of_input, other };

enum class access_mode { read_only, write_only, both };
enum class transfer { read, write };

// The branches a read statement declares; write statements declare none.
struct statement_branches {
    bool error = false;
    bool end = false;
};

struct unit_stream {
    int descriptor = -1;
    std::unique_ptr<char[]> buffer;  // stream_buffer_size bytes of held output
    std::size_t held = 0;
    std::size_t taken = 0;     // held bytes that write calls have taken while the held are written
    bool unbuffered = false;   // a terminal when connected: every piece is written at once
    bool cut_pending = false;  // a file the layer opened itself, not yet cut after its first record
    bool cuttable = false;     // a regular file, so cutting it to its position is meaningful
    off_t position = 0;        // offset of the next byte to be written
    off_t cut_position = -1;   // where the file was last cut, -1 before the first cut
    int failed_write = 0;      // errno of held bytes lost at the end, reported at the close

    // Input side: the block read from the descriptor and the part not yet taken.
    std::unique_ptr<char[]> input;
    std::size_t input_begin = 0;
    std::size_t input_end = 0;
    bool input_exhausted = false;  // the descriptor reported the end of its data

    // A unit connected to memory has no descriptor (-1): its output is appended to text, its
    // input is taken from text, from text_read on.
    bool in_memory = false;
    std::string text;
    std::size_t text_read = 0;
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

// Input position of a unit, kept across statements.
struct input_state {
    // The current record without its line feed: a view into the stream's input block when the
    // record lies inside it, else into storage, which holds a record that straddles blocks.
    std::string_view record;
    std::string storage;
    std::size_t position = 0;   // next character of the record
    bool have_record = false;   // false until the first record is fetched
    bool end_of_input = false;  // the current record was ended by the end of the input
    bool end_reported = false;  // the end of the input has been reported for this unit
    int handed_back[4] = {};    // characters handed back, last in first out
    int handed_back_count = 0;
    std::int64_t line = 0;       // the lines fetched: the current record's line number
    std::size_t item_start = 0;  // where the character-level reader took its last item, or npos
    input_position failure;      // the last failed read
};

struct unit {
    int number = 0;
    unit_stream stream;
    std::string file_name;  // empty for the standard streams
    access_mode permitted = access_mode::both;
    bool write_started = false;
    std::string record;  // the output record being assembled
    input_state in;
};

// How the locus line of a fatal report names the statement's unit.
enum class locus_form { unit, open_failed, conflict };

// The statement in progress, which failures and signals report.
struct statement_context {
    statement_locus locus;
    int unit_number = 0;
    unit* current = nullptr;
    statement_branches branches;
    locus_form form = locus_form::unit;
    std::string file_name;  // the file being connected, for locus_form::open_failed
    bool active = false;
    const input_position* read_failure = nullptr;  // where this statement's read failed
};

// Every connected unit, and the state of the statement in progress. The one piece of global
// mutable state in the layer.
inline constexpr int quick_unit_numbers = 64;  // units numbered below this are found by index

struct unit_table {
    std::vector<std::unique_ptr<unit>> units;
    unit* numbered[quick_unit_numbers] = {};  // units[i] by number, for the numbers below 64
    statement_context statement;
    std::size_t record_limit = default_record_limit;
    bool reporting = false;             // a fatal report is under way
    bool write_out_registered = false;  // the exit-time write-out is registered with atexit
    // A write or close call on a unit is under way, and a floating-point-exception signal (with
    // its code) that arrived during it and is reported when it ends.
    std::atomic<bool> transferring = false;
    std::atomic<bool> signal_waiting = false;
    std::atomic<int> signal_code = 0;
    bool throw_errors = false;  // failures throw io_error (throw_io_errors)
    io_failure last_failure;    // the last statement that failed
};

namespace detail {
RECIO_API extern unit_table the_unit_table;  // a plain global: no guard on the per-statement path
}
inline unit_table& units() {
    return detail::the_unit_table;
}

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

// Makes the statement current and finds or connects its unit, checking that it permits the
// transfer. Returns nullptr when that failed and generate_error returned for a declared branch.
RECIO_API unit* begin_statement(int unit_number, statement_locus locus, transfer direction,
                                statement_branches branches = {});

// The connected unit with this number, connecting "fort.<n>" on first use. nullptr when the
// connection failed and generate_error returned.
RECIO_API unit* get_unit(int unit_number);

// Hands a finished record to the unit's stream, followed by one line feed, and cuts a newly
// connected file after its first record. False when it failed and generate_error returned.
RECIO_API bool write_record(unit& u, std::string_view text);

// The free part of the unit's held output, where a record can be assembled in place: its start,
// with its size in room; nullptr (and room 0) when the stream writes every piece at once.
inline char* held_space(unit& u, std::size_t& room) {
    unit_stream& s = u.stream;
    room = s.unbuffered ? 0 : stream_buffer_size - s.held;
    return s.unbuffered ? nullptr : s.buffer.get() + s.held;
}

// Hands over a record assembled in place: length characters, the record and its line feed, at
// the start of held_space, which had room for them. The same as write_record of that record.
namespace detail {
RECIO_API bool cut_after_first_record(unit& u);
RECIO_API bool end_first_write_statement(unit& u);
}  // namespace detail

inline bool write_held_record(unit& u, std::size_t length) {
    u.stream.held += length;
    return !u.stream.cut_pending || detail::cut_after_first_record(u);
}

// Ends a write statement: the first write statement on a connected file writes its held bytes
// and cuts the file. False when it failed and generate_error returned.
inline bool end_write_statement(unit& u) {
    return u.write_started || detail::end_first_write_statement(u);
}

// Dispatches a failure of the current statement: returns end or error when the statement
// declares that branch; otherwise ends the program with the fatal report.
RECIO_API read_status generate_error(failure_kind kind, std::string_view reason);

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
