#include "recio/list_output.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "numeric/list_real.hpp"
#include "record/failure.hpp"
#include "record/record_builder.hpp"
#include "record/unit_table.hpp"

namespace recio {

namespace detail {

// What a list output statement keeps between its calls, in the storage of its list_writer. A
// statement that fails drops its record, so that one test of fits_in_place sends every later item
// to the general path, which sees failed.
struct list_writer_state {
    record_builder record;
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
using detail::fits_in_place;
using detail::generate_error;
using detail::list_real_max;
using detail::list_writer_state;
using detail::make_current;
using detail::render_list_real;
using detail::transfer;
using detail::unit;
using detail::units;
using detail::usual_unit;

constexpr char item_separator = ' ';

// start for every case but the usual one, from the statement that start made current: a unit to
// find or connect, one that refuses the transfer, a terminal's stream.
[[gnu::noinline]] void start_rest(list_writer_state& w) {
    const detail::statement_context& s = units().statement;
    unit* const target = begin_statement(s.unit_number, s.locus, transfer::write, &w);
    w.failed = target == nullptr;
    w.first_item = true;
    w.after_text = false;
    if (target == nullptr) return detail::drop_record(w.record);
    detail::begin_record(w.record, *target, units().record_limit);
}

}  // namespace

// The usual case saves no registers: a connected unit below 64 that permits writing, with a held
// output; everything else goes to start_rest.
void list_writer::start(int unit_number, statement_locus locus) {
    list_writer_state& w = detail::list_writer_access::of(*this);
    unit* const u = usual_unit(unit_number, transfer::write);
    make_current(unit_number, locus, {}, u);
    if (u == nullptr || u->stream.unbuffered || u->busy_with != nullptr) [[unlikely]]
        return start_rest(w);
    u->busy_with = &w;
    w.first_item = true;
    w.after_text = false;
    w.failed = false;
    detail::begin_record_in_held(w.record, *u, units().record_limit);
}

namespace {

// Fails the statement when n more characters would pass the record's limit.
bool within_limit(list_writer_state& w, std::size_t n) {
    if (detail::within_record_limit(w.record, n, units().record_limit)) return true;
    w.failed = true;
    detail::drop_record(w.record);
    generate_error(failure_kind::other, detail::output_record_too_long);
    return false;
}

// Appends the lead-in and the text, or fails the statement when the record would pass its limit.
void append_text(list_writer_state& w, std::string_view text) {
    if (w.failed) return;
    const bool lead = !w.after_text || w.first_item;
    if (!within_limit(w, lead + text.size())) return;
    if (lead) detail::append(w.record, std::string_view(&item_separator, 1));
    detail::append(w.record, text);
    w.first_item = false;
    w.after_text = true;
}

// Appends a blank and the number that render writes (at most list_real_max characters), rendered
// straight into the record when it has room.
template <typename Render>
void append_number(list_writer_state& w, Render render) {
    if (w.failed) return;
    char local[list_real_max];
    char* const p =
        fits_in_place(w.record, 1 + list_real_max) ? w.record.held + w.record.length : nullptr;
    const std::size_t n = render(p != nullptr ? p + 1 : local);
    if (!within_limit(w, 1 + n)) return;
    if (p != nullptr) {
        *p = item_separator;
        w.record.length += 1 + n;
    } else {
        detail::move_to_record(w.record);
        std::string& record = w.record.target->record;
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
    if (!fits_in_place(w.record, 1 + list_real_max) || !detail::fast_digits(value, d)) [[unlikely]]
        return put_real_rest(w, value);
    char* const p = w.record.held + w.record.length;
    const std::size_t n = 1 + detail::place_digits(d, value, p + 1);
    *p = item_separator;
    w.record.length += n;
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

// The statement is over: until the next start, a put or finish does nothing.
void end_of_statement(list_writer_state& w) {
    w.failed = true;
    w.record.room = 0;
}

// finish for a record that is not in place in the held output, or a failed statement.
[[gnu::noinline]] void finish_rest(list_writer_state& w) {
    if (w.failed) return;
    end_of_statement(w);
    if (detail::hand_over_record(w.record)) end_write_statement(*w.record.target);
    w.record.target->busy_with = nullptr;
}

// The end of a statement whose record was handed over in place, on a unit whose file has its
// first record or its first write statement to cut.
[[gnu::noinline]] void end_first_records(unit& u) {
    if (!u.stream.cut_pending || detail::cut_after_first_record(u)) end_write_statement(u);
    u.busy_with = nullptr;
}

}  // namespace

// The usual case saves no registers: the record in place in the held output, which had room for
// its line feed too (room is 0 after a failure), on a unit whose cuts are done.
void list_writer::finish() {
    list_writer_state& w = detail::list_writer_access::of(*this);
    if (!detail::ends_in_place(w.record)) [[unlikely]]
        return finish_rest(w);
    unit& u = *w.record.target;
    detail::add_to_held_output(w.record);
    end_of_statement(w);
    u.busy_with = nullptr;
    if (u.stream.cut_pending || !u.write_started) [[unlikely]]
        return end_first_records(u);
}

list_writer::list_writer() {
    // Outside a statement until the first start: failed, with no room in place.
    new (state_) list_writer_state{{nullptr, nullptr, 0, 0}, true, false, true};
}

list_writer::~list_writer() {
    detail::release_units(&detail::list_writer_access::of(*this));
}

}  // namespace recio
