#include "record/record_input.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "recio/list_input.hpp"
#include "record/descriptor_io.hpp"
#include "record/failure.hpp"

namespace recio::detail {

namespace {

constexpr std::size_t input_block_size = 65536;
constexpr std::string_view record_too_long = "Reading more data than the record size (RECL)";
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// Reads the next block of the stream (its descriptor, or its text in memory) into its input
// buffer. False on a read error (errno set).
bool fill_input(unit_stream& s) {
    if (!s.input) s.input = std::make_unique_for_overwrite<char[]>(input_block_size);
    if (s.in_memory) {
        const std::size_t n = std::min(input_block_size, s.text.size() - s.text_read);
        std::memcpy(s.input.get(), s.text.data() + s.text_read, n);
        s.text_read += n;
        s.input_begin = 0;
        s.input_end = n;
        s.input_exhausted = n == 0;
        return true;
    }
    const ssize_t n = read_some(s.descriptor, s.input.get(), input_block_size);
    if (n < 0) return false;
    s.input_begin = 0;
    s.input_end = static_cast<std::size_t>(n);
    if (n == 0) s.input_exhausted = true;
    return true;
}

// Reads the next block, and finds where its last line feed is: once a block, so that a record
// that starts before it is known to be whole in the block without a look at its characters.
bool fill_input_block(unit_stream& s) {
    if (!fill_input(s)) return false;
    const auto* const last =
        static_cast<const char*>(::memrchr(s.input.get(), record_end, s.input_end));
    s.lines_end = last != nullptr ? static_cast<std::size_t>(last + 1 - s.input.get()) : 0;
    return true;
}

// The start of every fetch: false, with the end reported, when the record before was the input's
// last; else the next record begins.
bool begin_fetch(input_state& in, std::string& reason) {
    if (in.have_record && in.end_of_input) {
        in.end_reported = true;
        reason = end_of_file;
        return false;
    }
    in.have_record = true;
    in.position = 0;
    in.handed_back_count = 0;
    return true;
}

// The end of every fetch: the carriage return before a line feed, and a UTF-8 byte-order mark at
// the very start of the input, are not data.
void trim_record(input_state& in) {
    if (!in.end_of_input && !in.record.empty() && in.record.back() == '\r')
        in.record.remove_suffix(1);
    if (in.line == 1 && in.record.starts_with(byte_order_mark))
        in.record.remove_prefix(byte_order_mark.size());
}

}  // namespace

const char* line_feed_after(const input_state& in, const char* p) {
    const char* const end = in.record.data() + in.record.size() + 1;  // the block's last line feed
    return static_cast<const char*>(std::memchr(p, record_end, static_cast<std::size_t>(end - p)));
}

fetch_result fetch_record_rest(unit& u, std::string& reason) {
    input_state& in = u.in;
    unit_stream& s = u.stream;
    // A record left open by a statement that did not finish is used up.
    if (in.end_open) end_open_record(u);
    if (!begin_fetch(in, reason)) return fetch_result::end;
    in.record = {};
    in.storage.clear();
    in.end_of_input = false;
    const std::size_t limit = units().record_limit;
    std::size_t size = 0;   // characters of the record so far
    bool too_long = false;  // the record passes the limit; its characters are skipped
    bool stored = false;    // the record is being gathered in storage
    for (;;) {
        if (s.input_begin == s.input_end) {
            if (s.input_exhausted || !fill_input_block(s)) {
                // A stream that cannot be read is fatal even where bad input is not: the
                // input is lost, not malformed, and ending as if it had ended would report a
                // truncated table as a success.
                if (!s.input_exhausted) {
                    const char* const error = std::strerror(errno);
                    ++in.line;
                    note_failure(u, failure_place::line);
                    fatal_io_error(error);
                }
                in.end_of_input = true;
                break;
            }
            continue;
        }
        const char* begin = s.input.get() + s.input_begin;
        const std::size_t available = s.input_end - s.input_begin;
        const void* lf = std::memchr(begin, record_end, available);
        const std::size_t take =
            lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin)
                          : available;
        if (!too_long && take > limit - size) too_long = true;
        if (!too_long) size += take;
        s.input_begin += take;
        if (lf != nullptr && !stored) {
            // The whole record lies in the block, which stays as it is until the next fetch.
            ++s.input_begin;
            if (!too_long) in.record = std::string_view(begin, take);
            break;
        }
        // The block is about to be refilled: keep what it holds of the record.
        stored = true;
        if (!too_long) in.storage.append(begin, take);
        if (lf != nullptr) {
            ++s.input_begin;
            break;
        }
    }
    // The empty remainder after the last line feed is no line of the input.
    if (size != 0 || too_long || !in.end_of_input) ++in.line;
    if (too_long) {
        in.record = {};
        in.storage.clear();
        reason = record_too_long;
        return fetch_result::failed;
    }
    if (stored) in.record = in.storage;
    trim_record(in);
    return fetch_result::ok;
}

fetch_result fetch_text_record(text_records& t, std::string& reason) {
    input_state& in = t.in;
    if (!begin_fetch(in, reason)) return fetch_result::end;
    const std::string_view rest = t.text.substr(t.next);
    const std::size_t lf = rest.find(record_end);
    std::string_view record = rest.substr(0, lf);
    in.end_of_input = lf == std::string_view::npos;
    t.next += in.end_of_input ? rest.size() : lf + 1;
    if (!record.empty() || !in.end_of_input) ++in.line;
    if (record.size() > default_record_limit) {
        in.record = {};
        reason = record_too_long;
        return fetch_result::failed;
    }
    in.record = record;
    trim_record(in);
    return fetch_result::ok;
}

input_position& note_failure(unit& u, failure_place place) {
    input_position& f = u.in.failure;
    f = {};
    f.line = u.in.line;
    f.end_of_input = place == failure_place::end;
    units().statement.read_failure = &f;
    return f;
}

read_status dispatch_read_failure(failure_place place, std::string_view reason) {
    return generate_error(
        place == failure_place::end ? failure_kind::end_of_input : failure_kind::other, reason);
}

namespace {

// A failed read of the text-record statement: kept where it failed, then dispatched.
read_status text_read_failed(unit& u, failure_place place, std::string_view reason) {
    note_failure(u, place);
    return dispatch_read_failure(place, reason);
}

// read_text_record on its unit, once the statement has begun.
read_status read_text(unit& u, char* text, std::size_t length) {
    std::string reason;
    const fetch_result fetched = fetch_record(u, reason);
    if (fetched != fetch_result::ok)
        return text_read_failed(
            u, fetched == fetch_result::end ? failure_place::end : failure_place::line, reason);
    input_state& in = u.in;
    if (in.record.empty() && in.end_of_input) {
        in.end_reported = true;
        return text_read_failed(u, failure_place::end, end_of_file);
    }
    const std::size_t n = in.record.size() < length ? in.record.size() : length;
    if (length != 0) {  // text may be null then, which memcpy and memset do not take
        std::memcpy(text, in.record.data(), n);
        std::memset(text + n, ' ', length - n);
    }
    in.position = in.record.size() + 1;
    return read_status::ok;
}

}  // namespace

}  // namespace recio::detail

namespace recio {

namespace {

// The owner of every read_text_record statement, which begins and ends in one call.
constexpr char text_reader = 0;

}  // namespace

read_status read_text_record(int unit_number, statement_locus locus, statement_branches branches,
                             char* text, std::size_t length) {
    detail::unit* const u =
        detail::begin_statement(unit_number, locus, detail::transfer::read, &text_reader, branches);
    if (u == nullptr) return branches.error ? read_status::error : read_status::end;
    const read_status status = detail::read_text(*u, text, length);
    detail::end_statement(u);
    return status;
}

input_position last_read_failure(int unit_number) {
    const detail::unit* u = detail::find_unit(unit_number);
    return u != nullptr ? u->in.failure : input_position{};
}

std::int64_t input_line(int unit_number) {
    const detail::unit* u = detail::find_unit(unit_number);
    return u != nullptr ? u->in.line : 0;
}

}  // namespace recio
