// Numbered units and where they lead: the standard units, the locus and branches that every I/O
// statement carries, and the connections to files, descriptors and memory. Includes errors.hpp
// (how failed statements end) and program.hpp (program start and stop).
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

#include <string>
#include <string_view>

#include "recio/api.hpp"
#include "recio/errors.hpp"
#include "recio/program.hpp"

namespace recio {

// The units that start_program connects to standard input, output and error.
inline constexpr int stdin_unit = 5;
inline constexpr int stdout_unit = 6;
inline constexpr int stderr_unit = 0;

// The outcome of one read statement.
enum class read_status : int { ok = 0, error = 1, end = 2 };

// The branches a read statement declares; write statements declare none.
struct statement_branches {
    bool error = false;
    bool end = false;
};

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
// table; its number may be connected again. False when the held output could not be written. A
// unit with a statement in progress is refused as connect_file refuses it, the failure naming
// the locus given.
RECIO_API bool disconnect(int unit_number, statement_locus locus = {});

}  // namespace recio
