// Record input: the records of a unit read one at a time from its stream's input buffer.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>
#include <string>
#include <string_view>

#include "record/unit_table.hpp"

namespace recio::detail {

inline constexpr int record_end = '\n';

// The characters of one record, the line feed left out. See fetch_record for the outcome.
enum class fetch_result { ok, end, failed };

// The first line feed from p on, looked for 16 characters at a time (with SSE2) while whole
// groups of 16 lie before end, with no call; nullptr when none of those groups holds one.
inline const char* find_line_feed(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8(record_end);
    for (; end - p >= 16; p += 16) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, lf)));
        if (found != 0) return p + std::countr_zero(found);
    }
    return nullptr;
#else
    return static_cast<const char*>(std::memchr(p, record_end, static_cast<std::size_t>(end - p)));
#endif
}

// fetch_record's usual case, inline so that a read statement costs no call for it: after the
// first line, the next record lies whole in the input block, ends before its last 16 characters,
// and is within the record limit. False, with nothing changed, in every other case.
inline bool fetch_record_in_block(unit& u) {
    input_state& in = u.in;
    unit_stream& s = u.stream;
    if (in.end_of_input || in.line == 0 || in.end_open) return false;
    const char* const begin = s.input.get() + s.input_begin;
    const char* const lf = find_line_feed(begin, s.input.get() + s.input_end);
    if (lf == nullptr) return false;
    std::size_t take = static_cast<std::size_t>(lf - begin);
    if (take > units().record_limit) return false;
    s.input_begin += take + 1;
    in.position = 0;
    in.handed_back_count = 0;
    ++in.line;
    if (take != 0 && begin[take - 1] == '\r') --take;
    in.record = std::string_view(begin, take);
    return true;
}

// A read statement's usual start: after the first line, the next record lies whole in the input
// block (a line feed follows it there) and so does everything up to the block's last line feed,
// within the record limit. The record becomes current with its end open (see input_state); no
// character is looked at. False, with nothing changed, in every other case.
inline bool open_record_in_block(unit& u) {
    input_state& in = u.in;
    unit_stream& s = u.stream;
    if (in.end_of_input || in.line == 0 || in.end_open || s.input_begin >= s.lines_end)
        return false;
    const std::size_t size = s.lines_end - 1 - s.input_begin;
    if (size > units().record_limit) return false;
    in.record = std::string_view(s.input.get() + s.input_begin, size);
    in.end_open = true;
    in.position = 0;
    in.handed_back_count = 0;
    ++in.line;
    return true;
}

// The line feed of an open record at or after p, which is not at p: the out-of-line search.
const char* line_feed_after(const input_state& in, const char* p);

// Finds the end of the open current record: its line feed, which no character taken from it lies
// beyond, is at the position or after it. The record becomes the usual view of its characters
// (a carriage return right before the line feed left out), the position at most its end, and the
// stream's next record the one after it.
inline void end_open_record(unit& u) {
    input_state& in = u.in;
    const char* const begin = in.record.data();
    const char* lf = begin + in.position;
    if (*lf != record_end) [[unlikely]]
        lf = line_feed_after(in, lf);
    std::size_t take = static_cast<std::size_t>(lf - begin);
    u.stream.input_begin = static_cast<std::size_t>(lf + 1 - u.stream.input.get());
    if (take != 0 && lf[-1] == '\r') --take;
    in.record = std::string_view(begin, take);
    if (in.position > take) in.position = take;
    in.end_open = false;
}

// fetch_record for every case: the first record, one that straddles two blocks or passes the
// limit, the end of the input.
fetch_result fetch_record_rest(unit& u, std::string& reason);

// Makes the next record of u its current one, at position 0: ok; end at the end of the input
// after its last record, with reason set; failed when the record is longer than the record
// limit, with reason set. A stream that cannot be read is fatal. Counts the input's lines and
// leaves a UTF-8 byte-order mark at the start of the input out of the first record.
inline fetch_result fetch_record(unit& u, std::string& reason) {
    return fetch_record_in_block(u) ? fetch_result::ok : fetch_record_rest(u, reason);
}

// The records of a text read by no unit (read_numbers), in an input state of their own: the
// records are views into the text.
struct text_records {
    std::string_view text;
    std::size_t next = 0;  // the first byte not yet fetched
    input_state in;
};

// fetch_record for text_records, with the same records, line count and outcomes; never fatal.
fetch_result fetch_text_record(text_records& t, std::string& reason);

// Where a read fails: at an item, at the end of the input, or at the current line as a whole (a
// line too long, a stream that cannot be read).
enum class failure_place { item, end, line };

// Keeps the line where the current statement's read failed, as the unit's last failure and the
// one the fatal report names; the caller adds the item for failure_place::item.
input_position& note_failure(unit& u, failure_place place);

// Dispatches a failed read that note_failure kept, as the statement declares: the end of the
// input or another failure.
read_status dispatch_read_failure(failure_place place, std::string_view reason);

}  // namespace recio::detail
