// A unit's held output: records handed to its stream, the write-out of the held bytes, the cut
// of a file the layer opened, and the close of a unit.
#pragma once

#include <cstddef>
#include <string_view>

#include "record/unit_table.hpp"

namespace recio::detail {

// Hands a finished record to the unit's stream, followed by one line feed, and cuts a newly
// connected file after its first record. The text and the line feed are two pieces, each written
// after the held bytes when it does not fit beside them: a write call ends at a record's end
// unless the record's text exactly filled the held output, whose line feed then goes out with the
// next write call. False when it failed and generate_error returned.
bool write_record(unit& u, std::string_view text);

// Writes the held bytes and cuts a newly connected file after its first record, one handed over
// in place in the held output. False when it failed and generate_error returned.
bool cut_after_first_record(unit& u);

// The out-of-line end of end_write_statement.
bool end_first_write_statement(unit& u);

// Ends a write statement: the first write statement on a connected file writes its held bytes
// and cuts the file. False when it failed and generate_error returned.
inline bool end_write_statement(unit& u) {
    return u.write_started || end_first_write_statement(u);
}

// Writes the held bytes of one stream; held bytes that cannot be written are dropped. 0 or the
// errno of the failed write.
int flush_held(unit_stream& s);

// Writes the held bytes of every file the layer opened. This comes before the standard streams:
// a write to a reader that went away can end the program with SIGPIPE, and that must not cost a
// file its records. A failure is kept in the stream and reported when the unit is closed, after
// the standard streams' own.
void write_files();

// Writes out a unit's held bytes and closes its descriptor, once. 0 or the errno of what failed.
// A unit in memory has no descriptor, and what it holds is dropped.
int close_unit(unit& u);

}  // namespace recio::detail
