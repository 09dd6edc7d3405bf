// A unit's held output: records handed to its stream, the write-out of the held bytes, the cut
// of a file the layer opened, and the close of a unit.
#pragma once

#include <cstddef>
#include <string_view>

#include "record/unit_table.hpp"

namespace recio::detail {

// Hands a finished record to the unit's stream, followed by one line feed, and cuts a newly
// connected file after its first record. False when it failed and generate_error returned.
bool write_record(unit& u, std::string_view text);

// The free part of the unit's held output, where a record can be assembled in place: its start,
// with its size in room; nullptr (and room 0) when the stream writes every piece at once. room is
// 0 too when the held output is full: a record kept there needs a place for its line feed as
// well. A record that does not fit there goes through write_record, which hands its text and its
// line feed over as two pieces, each written after the held bytes when it does not fit beside
// them: a write call ends at a record's end unless the record's text exactly filled the held
// output, whose line feed then goes out with the next write call.
inline char* held_space(unit& u, std::size_t& room) {
    unit_stream& s = u.stream;
    room = s.unbuffered ? 0 : stream_buffer_size - s.held;
    return s.unbuffered ? nullptr : s.buffer.get() + s.held;
}

// The out-of-line ends of write_held_record and end_write_statement.
bool cut_after_first_record(unit& u);
bool end_first_write_statement(unit& u);

// Hands over a record assembled in place: length characters, the record and its line feed, at
// the start of held_space, which had room for them. The same as write_record of that record.
inline bool write_held_record(unit& u, std::size_t length) {
    u.stream.held += length;
    return !u.stream.cut_pending || cut_after_first_record(u);
}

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
