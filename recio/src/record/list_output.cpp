#include "recio/list_output.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "numeric/list_real.hpp"
#include "record/failure.hpp"
#include "record/held_output.hpp"
#include "record/unit_table.hpp"

namespace recio {

namespace detail {

// What a list output statement keeps between its calls, in the storage of its list_writer. The
// record is assembled in place in the unit's held output while it fits there (held, length
// characters used), else in the unit's record string (held null). room is how long the record
// may grow in place: the held output's free part, at most the record limit, so that a record
// within room needs no check of the limit; 0 once the record has left the held output or the
// statement has failed, so that one test of room sends everything else to the general path.
struct list_writer_state {
    unit* target;
    char* held;
    std::size_t room;
    std::size_t length;
    bool first_item;
    bool after_text;
    bool failed;
};

// The storage holds the state as an object of an implicit-lifetime type, which start fills in.
struct list_writer_access {
    static list_writer_state& of(list_writer& w) {
        return *std::launder(reinterpret_cast<list_writer_state*>(w.state_));
    }
    static constexpr bool fits = sizeof(list_writer_state) <= sizeof(list_writer::state_) &&
                                 alignof(list_writer_state) <= alignof(list_writer);
};
static_assert(std::is_trivial_v<list_writer_state> && list_writer_access::fits,
              "list_writer's storage does not suit its state");

}  // namespace detail

namespace {

using detail::begin_statement;
using detail::end_write_statement;
using detail::failure_kind;
using detail::generate_error;
using detail::held_space;
using detail::list_writer_state;
using detail::make_current;
using detail::stream_buffer_size;
using detail::transfer;
using detail::unit;
using detail::unit_stream;
using detail::units;
using detail::usual_unit;
using detail::write_held_record;
using detail::write_record;

constexpr char item_separator = ' ';
constexpr std::string_view record_too_long = "Writing more data than the record size (RECL)";

// How long a record may grow in place in a held output with room characters free.
std::size_t room_in_place(std::size_t room) {
    const std::size_t limit = units().record_limit;
    return room < limit ? room : limit;
}

// start for every case but the usual one, from the statement that start made current: a unit to
// find or connect, one that refuses the transfer, a terminal's stream.
[[gnu::noinline]] void start_rest(list_writer_state& w) {
    const detail::statement_context& s = units().statement;
    w.target = begin_statement(s.unit_number, s.locus, transfer::write);
    w.failed = w.target == nullptr;
    w.first_item = true;
    w.after_text = false;
    w.held = nullptr;
    w.room = 0;
    w.length = 0;
    if (w.target == nullptr) return;
    std::size_t room;
    w.held = held_space(*w.target, room);
    if (w.held == nullptr) return w.target->record.clear();
    w.room = room_in_place(room);
}

}  // namespace

// The usual case saves no registers: a connected unit below 64 that permits writing, with a held
// output; everything else goes to start_rest.
void list_writer::start(int unit_number, statement_locus locus) {
    list_writer_state& w = detail::list_writer_access::of(*this);
    unit* const u = usual_unit(unit_number, transfer::write);
    make_current(unit_number, locus, {}, u);
    if (u == nullptr || u->stream.unbuffered) [[unlikely]]
        return start_rest(w);
    unit_stream& s = u->stream;
    w.first_item = true;
    w.after_text = false;
    w.failed = false;
    w.target = u;
    w.held = s.buffer.get() + s.held;
    w.room = room_in_place(stream_buffer_size - s.held);
    w.length = 0;
}

namespace {

std::size_t record_length(const list_writer_state& w) {
    return w.held != nullptr ? w.length : w.target->record.size();
}

// Fails the statement when n more characters would pass the record's limit.
bool within_limit(list_writer_state& w, std::size_t n) {
    if (record_length(w) + n <= units().record_limit) return true;
    w.failed = true;
    w.room = 0;
    generate_error(failure_kind::other, record_too_long);
    return false;
}

// Moves the record from the held output, which has no room for what comes next, to the unit's
// record string.
void move_to_record(list_writer_state& w) {
    if (w.held == nullptr) return;
    w.target->record.assign(w.held, w.length);
    w.held = nullptr;
    w.room = 0;
}

// Appends the lead-in and the text, or fails the statement when the record would pass its limit.
void append_text(list_writer_state& w, std::string_view text) {
    if (w.failed) return;
    const std::size_t lead = w.after_text && !w.first_item ? 0 : 1;
    if (!within_limit(w, lead + text.size())) return;
    if (w.length + lead + text.size() <= w.room) {
        char* p = w.held + w.length;
        if (lead != 0) *p++ = item_separator;
        std::memcpy(p, text.data(), text.size());
        w.length += lead + text.size();
    } else {
        move_to_record(w);
        std::string& record = w.target->record;
        if (lead != 0) record.push_back(item_separator);
        record.append(text);
    }
    w.first_item = false;
    w.after_text = true;
}

// Appends a blank and the number that render writes (at most list_real_max characters), rendered
// straight into the record when it has room.
template <typename Render>
void append_number(list_writer_state& w, Render render) {
    if (w.failed) return;
    char local[list_real_max];
    const bool in_place = w.length + 1 + list_real_max <= w.room;
    char* const p = in_place ? w.held + w.length : local;
    const std::size_t n = render(in_place ? p + 1 : local);
    if (!within_limit(w, 1 + n)) return;
    if (in_place) {
        *p = item_separator;
        w.length += 1 + n;
    } else {
        move_to_record(w);
        std::string& record = w.target->record;
        record.push_back(item_separator);
        record.append(local, n);
    }
    w.first_item = false;
    w.after_text = false;
}

// What put_single and put_double leave to the general path: a record that has left the held
// output or is near its end or its limit, a failed statement, a value that the fast method leaves
// undecided. The value is rendered again.
template <typename Real>
[[gnu::noinline]] void put_real_rest(list_writer_state& w, Real value) {
    append_number(w, [value](char* out) { return render_list_real(value, out); });
}

// The common case renders straight into the held output with no call, so that it saves no
// registers; all else goes to put_real_rest.
template <typename Real>
[[gnu::always_inline]] inline void put_real(list_writer_state& w, Real value) {
    detail::format_digits<Real> d;
    if (w.length + 1 + list_real_max > w.room || !detail::fast_digits(value, d)) [[unlikely]]
        return put_real_rest(w, value);
    char* const p = w.held + w.length;
    const std::size_t n = 1 + detail::place_digits(d, value, p + 1);
    *p = item_separator;
    w.length += n;
    w.first_item = false;
    w.after_text = false;
}

}  // namespace

void list_writer::put_text(std::string_view text) {
    append_text(detail::list_writer_access::of(*this), text);
}

void list_writer::put_integer(std::int32_t value) {
    put_integer(std::int64_t{value});
}

void list_writer::put_integer(std::int64_t value) {
    append_number(detail::list_writer_access::of(*this), [value](char* out) {
        return static_cast<std::size_t>(std::to_chars(out, out + list_real_max, value).ptr - out);
    });
}

void list_writer::put_single(float value) {
    put_real(detail::list_writer_access::of(*this), value);
}

void list_writer::put_double(double value) {
    put_real(detail::list_writer_access::of(*this), value);
}

namespace {

// finish for a record that is not in place in the held output, or a failed statement.
[[gnu::noinline]] void finish_rest(list_writer_state& w) {
    if (w.failed) return;
    move_to_record(w);
    if (write_record(*w.target, w.target->record)) end_write_statement(*w.target);
}

// The end of a statement whose record was handed over in place, on a unit whose file has its
// first record or its first write statement to cut.
[[gnu::noinline]] void end_first_records(unit& u) {
    if (!u.stream.cut_pending || detail::cut_after_first_record(u)) end_write_statement(u);
}

}  // namespace

// The usual case saves no registers: the record in place in the held output, which had room for
// its line feed too (room is 0 after a failure), on a unit whose cuts are done.
void list_writer::finish() {
    list_writer_state& w = detail::list_writer_access::of(*this);
    if (w.length >= w.room) [[unlikely]]
        return finish_rest(w);
    unit& u = *w.target;
    w.held[w.length] = '\n';
    u.stream.held += w.length + 1;
    if (u.stream.cut_pending || !u.write_started) [[unlikely]]
        return end_first_records(u);
}

}  // namespace recio
