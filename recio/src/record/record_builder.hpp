// An output record being assembled, for both writers (list output and formatted output): in
// place in the unit's held output while it fits there, else in the unit's record string.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "record/held_output.hpp"
#include "record/unit_table.hpp"

namespace recio::detail {

inline constexpr std::string_view output_record_too_long =
    "Writing more data than the record size (RECL)";

// The record of a write statement: in place in the unit's held output (held not null, its length
// characters from held), else the unit's record string (held null, length 0). room is how far
// the record may grow in place, its line feed included: the held output's free part at most the
// record limit; 0 when nothing more goes in place (a stream that writes every piece at once, a
// full held output, a record moved to the record string, a failed statement).
//
// The one invariant: whatever goes in place keeps length < room, and a record is handed over in
// place only while length < room (ends_in_place). So the place of its line feed is always inside
// the held output, a record in place is within the record limit, and one test of room sends
// every other case to the general path: an empty record with room 0 (a full held output) is
// handed over from the record string.
//
// Plain data, so that a writer's state can hold it in its storage. The functions touch nothing
// global (the writer passes the record limit), so that a writer on a unit of its own can use them
// from any thread.
struct record_builder {
    unit* target;
    char* held;
    std::size_t room;
    std::size_t length;
};

// Starts an empty record for u, whose stream holds its output, under the record limit given.
inline void begin_record_in_held(record_builder& r, unit& u, std::size_t limit) {
    unit_stream& s = u.stream;
    const std::size_t free = stream_buffer_size - s.held;
    r.target = &u;
    r.held = s.buffer.get() + s.held;
    r.room = free < limit ? free : limit;
    r.length = 0;
}

// Starts an empty record for u under the record limit given: in the held output, or in the
// record string when the stream writes every piece at once.
inline void begin_record(record_builder& r, unit& u, std::size_t limit) {
    if (!u.stream.unbuffered) return begin_record_in_held(r, u, limit);
    r.target = &u;
    r.held = nullptr;
    r.room = 0;
    r.length = 0;
    u.record.clear();
}

// Drops the record of a failed statement: nothing more goes in place.
inline void drop_record(record_builder& r) {
    r.held = nullptr;
    r.room = 0;
    r.length = 0;
}

// Moves a record in place to the record string, where the pieces go that do not fit in place.
inline void move_to_record(record_builder& r) {
    if (r.held == nullptr) return;
    r.target->record.assign(r.held, r.length);
    drop_record(r);
}

inline std::size_t record_length(const record_builder& r) {
    return r.held != nullptr ? r.length : r.target->record.size();
}

// Whether n more characters keep the record within the record limit, the one begin_record had.
inline bool within_record_limit(const record_builder& r, std::size_t n, std::size_t limit) {
    return n <= limit && record_length(r) <= limit - n;
}

// Whether n more characters fit in place with the invariant kept.
inline bool fits_in_place(const record_builder& r, std::size_t n) {
    return r.length + n < r.room;
}

// Where n more characters go in place; nullptr when the record is in the record string, or moves
// there since they do not fit.
inline char* place_for(record_builder& r, std::size_t n) {
    if (fits_in_place(r, n)) return r.held + r.length;
    move_to_record(r);
    return nullptr;
}

inline void append(record_builder& r, std::string_view text) {
    if (char* p = place_for(r, text.size())) {
        std::memcpy(p, text.data(), text.size());
        r.length += text.size();
    } else {
        r.target->record.append(text);
    }
}

inline void append_repeated(record_builder& r, std::size_t n, char c) {
    if (char* p = place_for(r, n)) {
        std::memset(p, c, n);
        r.length += n;
    } else {
        r.target->record.append(n, c);
    }
}

// Whether the record is handed over in place: it is there, with the place of its line feed.
inline bool ends_in_place(const record_builder& r) {
    return r.length < r.room;
}

// The record that ends_in_place, with its line feed, added to the held output; the cut of a newly
// connected file after its first record is the caller's.
inline void add_to_held_output(record_builder& r) {
    unit_stream& s = r.target->stream;  // read before the store, which may alias r
    const std::size_t length = r.length;
    r.held[length] = '\n';
    s.held += length + 1;
}

// Hands the record to the unit's stream with its line feed. False when that failed and
// generate_error returned.
inline bool hand_over_record(record_builder& r) {
    if (ends_in_place(r)) {
        add_to_held_output(r);
        return !r.target->stream.cut_pending || cut_after_first_record(*r.target);
    }
    move_to_record(r);
    return write_record(*r.target, r.target->record);
}

}  // namespace recio::detail
