#include "recio/formatted_output.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "numeric/exponent_text.hpp"
#include "recio/numbers.hpp"
#include "recio/real_fields.hpp"
#include "record/failure.hpp"
#include "record/layout_parser.hpp"
#include "record/record_builder.hpp"
#include "record/unit_table.hpp"

namespace recio {

namespace detail {

// What a formatted output statement keeps between its calls, in the storage of its
// formatted_writer.
struct formatted_writer_state {
    // Where the walk is in one group that it has entered.
    struct frame {
        int group = 0;  // index of the group element
        int child = 0;  // index in the group's list of the element the walk is at
        int pass = 0;   // passes completed
    };
    record_builder record{};
    std::string layout_text;  // kept for the diagnostics of later failures
    format_layout layout;
    std::vector<frame> stack;  // the root's frame first; empty when the walk has no element
    int reuse_child = 0;       // where a reuse resumes in the root's list (reuse_point)
    int field_uses = 0;        // uses of the field at the walk's position in its current run
    int pending = -1;          // the field waiting for the next item, or -1
    int scale = 0;
    bool reuse_allowed = true;
    bool break_due = false;
    // The statement failed and its remaining items are skipped; also before the first start and
    // after a finish, so that a put or finish outside a statement does nothing.
    bool failed = true;
    // format_records: the target is a unit of the writer's own that no table holds, and a failure
    // throws instead of going to the statement's dispatch.
    bool detached = false;
    std::size_t record_limit = 0;  // the statement's, which its records are built under
};

struct formatted_writer_access {
    static formatted_writer_state& of(formatted_writer& w) {
        return *std::launder(reinterpret_cast<formatted_writer_state*>(w.state_));
    }
    static constexpr bool fits =
        sizeof(formatted_writer_state) <= sizeof(formatted_writer::state_) &&
        alignof(formatted_writer_state) <= alignof(formatted_writer);
};
static_assert(formatted_writer_access::fits,
              "formatted_writer's storage is too small for its state");

}  // namespace detail

namespace {

using detail::append;
using detail::append_repeated;
using detail::begin_statement;
using detail::end_write_statement;
using detail::failure_kind;
using detail::format_layout;
using detail::formatted_writer_state;
using detail::generate_error;
using detail::layout_element;
using detail::layout_fault_reason;
using detail::move_to_record;
using detail::parse_layout;
using detail::place_for;
using detail::transfer;
using kind = detail::layout_element_kind;

constexpr std::string_view exhausted = "Exhausted data descriptors in format";

bool is_field(kind k) {
    return k == kind::text_field || k == kind::integer_field || k == kind::fixed_field ||
           k == kind::exponent_field;
}

// Where the walk is after one step.
enum class walk_result { element, reuse, end };

struct walk_step {
    walk_result result = walk_result::end;
    int element = -1;
};

// The reuse point: the last group directly in the root's list, else the root's first element.
int reuse_point(const format_layout& layout) {
    const layout_element& root = layout.elements[0];
    for (int i = root.child_count; i-- > 0;)
        if (layout.elements[root.first_child + i].kind == kind::group) return i;
    return 0;
}

// Walks to the next element that is a field use, literal, record break or scale factor, entering
// and leaving groups on the way, and reusing the layout at its end while the reuse flag allows.
walk_step advance(formatted_writer_state& w) {
    const std::vector<layout_element>& elements = w.layout.elements;
    while (!w.stack.empty()) {
        formatted_writer_state::frame& f = w.stack.back();
        const layout_element& group = elements[f.group];
        if (f.child == group.child_count) {
            ++f.pass;
            if (f.pass < (group.inert ? 1 : group.repeat)) {
                f.child = 0;
                continue;
            }
            if (w.stack.size() > 1) {
                w.stack.pop_back();
                ++w.stack.back().child;
                continue;
            }
            if (!w.reuse_allowed) {
                w.stack.clear();
                return {walk_result::end};
            }
            w.reuse_allowed = false;
            w.break_due = true;
            f = {0, w.reuse_child, 0};
            return {walk_result::reuse};
        }
        const int index = group.first_child + f.child;
        const layout_element& e = elements[index];
        if (e.kind == kind::group) {
            w.stack.push_back({index, 0, 0});
            continue;
        }
        if (is_field(e.kind)) {
            if (w.field_uses < e.repeat) {
                ++w.field_uses;
                w.reuse_allowed = true;
                return {walk_result::element, index};
            }
            w.field_uses = 0;
            ++f.child;
            continue;
        }
        ++f.child;
        return {walk_result::element, index};
    }
    return {walk_result::end};
}

void fail(formatted_writer_state& w, std::string_view reason) {
    w.failed = true;
    if (w.detached) {
        io_failure f;
        f.reason = reason;
        throw io_error(f, f.reason);
    }
    generate_error(failure_kind::other, reason);
}

// Fails the statement unless n more characters fit in the current record.
bool make_room(formatted_writer_state& w, std::size_t n) {
    if (detail::within_record_limit(w.record, n, w.record_limit)) return true;
    fail(w, detail::output_record_too_long);
    return false;
}

// Hands the record to the unit's stream with its line feed. False when that failed.
bool hand_over_record(formatted_writer_state& w) {
    const bool written = detail::hand_over_record(w.record);
    if (!written) w.failed = true;
    return written;
}

bool end_record(formatted_writer_state& w) {
    if (!hand_over_record(w)) return false;
    detail::begin_record(w.record, *w.record.target, w.record_limit);
    return true;
}

// Acts on a literal, record break or scale factor.
bool act(formatted_writer_state& w, const layout_element& e) {
    switch (e.kind) {
        case kind::literal:
            if (!make_room(w, e.text.size())) return false;
            append(w.record, e.text);
            return true;
        case kind::record_break:
            for (int i = 0; i < e.repeat; ++i)
                if (!end_record(w)) return false;
            return true;
        case kind::scale_factor:
            w.scale = e.scale;
            return true;
        default:
            return true;
    }
}

// Acts on the elements that the walk reaches until it reaches a field, which is left pending,
// or a reuse stops it, or it has no further element.
void walk_on(formatted_writer_state& w) {
    for (;;) {
        const walk_step s = advance(w);
        if (s.result != walk_result::element) return;
        if (is_field(w.layout.elements[s.element].kind)) {
            w.pending = s.element;
            return;
        }
        if (!act(w, w.layout.elements[s.element])) return;
    }
}

void fail_exhausted(formatted_writer_state& w) {
    fail(w, layout_fault_reason(exhausted, w.layout_text, w.layout.end_position));
}

// The field that takes the next item: the pending one, or the next one the walk reaches after
// making a due record break and acting on what stands before it. -1 when the statement failed.
int next_field(formatted_writer_state& w) {
    if (w.failed) return -1;
    walk_step s = w.pending >= 0 ? walk_step{walk_result::element, w.pending} : advance(w);
    w.pending = -1;
    if (s.result != walk_result::element) {
        fail_exhausted(w);
        return -1;
    }
    if (w.break_due) {
        w.break_due = false;
        if (!end_record(w)) return -1;
    }
    while (!is_field(w.layout.elements[s.element].kind)) {
        if (!act(w, w.layout.elements[s.element])) return -1;
        s = advance(w);
        // A reuse needs a field reached since the last one, so only the end can stop the walk
        // here: the pass since the last reuse offered no field.
        if (s.result != walk_result::element) {
            fail_exhausted(w);
            return -1;
        }
    }
    return s.element;
}

enum class item_kind { text, integer, real };

bool accepts(kind field, item_kind item) {
    switch (item) {
        case item_kind::text:
            return field == kind::text_field;
        case item_kind::integer:
            return field == kind::integer_field;
        case item_kind::real:
            return field == kind::fixed_field || field == kind::exponent_field;
    }
    return false;
}

std::string_view item_name(item_kind item) {
    switch (item) {
        case item_kind::text:
            return "text";
        case item_kind::integer:
            return "integer";
        case item_kind::real:
            return "real";
    }
    return "";
}

std::string_view field_name(kind field) {
    switch (field) {
        case kind::text_field:
            return "A";
        case kind::integer_field:
            return "I";
        case kind::fixed_field:
            return "F";
        default:
            return "E";
    }
}

// The field for an item of this kind, with room for width characters in the record; nullptr
// when the statement failed.
const layout_element* field_for(formatted_writer_state& w, item_kind item) {
    const int index = next_field(w);
    if (index < 0) return nullptr;
    const layout_element& f = w.layout.elements[index];
    if (!accepts(f.kind, item)) {
        std::string message = "Item of kind ";
        message.append(item_name(item));
        message.append(" does not match the ");
        message.append(field_name(f.kind));
        message.append(" field in format");
        fail(w, layout_fault_reason(message, w.layout_text, f.position));
        return nullptr;
    }
    return &f;
}

// The pending field when it takes a real and no record break is due, the usual case of a
// statement under a layout such as (1p,6e12.4); else nullptr, and field_for decides.
const layout_element* pending_real_field(const formatted_writer_state& w) {
    if (w.pending < 0 || w.break_due || w.failed) return nullptr;
    const layout_element& f = w.layout.elements[w.pending];
    return f.kind == kind::exponent_field || f.kind == kind::fixed_field ? &f : nullptr;
}

// After a use of field f: the walk stays at f while f has uses left (the frame on top of the
// stack is at f, and advance would return it again at once); else it moves on.
void walk_after_field(formatted_writer_state& w, const layout_element& f) {
    if (w.field_uses < f.repeat) {
        ++w.field_uses;
        w.pending = static_cast<int>(&f - w.layout.elements.data());
        return;
    }
    walk_on(w);
}

template <typename Real>
void put_real(formatted_writer_state& w, Real value) {
    const layout_element* f = pending_real_field(w);
    if (f != nullptr)
        w.pending = -1;
    else
        f = field_for(w, item_kind::real);
    if (f == nullptr) return;
    const std::size_t width = static_cast<std::size_t>(f->width);
    if (!make_room(w, width)) return;
    if (f->kind == kind::exponent_field) {
        char* const p = place_for(w.record, width + detail::exponent_text_slack);
        if (p != nullptr && detail::usual_exponent_text(p, value, f->width, f->decimals, w.scale)) {
            w.record.length += width;
        } else {
            move_to_record(w.record);  // the other shapes are composed in the record string
            put_exponent_field(w.record.target->record, value, f->width, f->decimals, w.scale);
        }
    } else {
        move_to_record(w.record);
        put_fixed_field(w.record.target->record, value, f->width, f->decimals);
    }
    walk_after_field(w, *f);
}

// Resets the statement state for the layout text.
void reset(formatted_writer_state& st, std::string_view text) {
    st.layout_text.assign(text);
    st.layout.elements.clear();
    st.stack.clear();
    st.field_uses = 0;
    st.pending = -1;
    st.scale = 0;
    st.reuse_allowed = true;
    st.break_due = false;
    st.failed = false;
}

// The start of a statement once its target is known: its first record begun under the record
// limit given, the layout parsed, and the walk up to its first field.
void begin_layout(formatted_writer_state& st, detail::unit& target, std::size_t record_limit) {
    st.record_limit = record_limit;
    detail::begin_record(st.record, target, record_limit);
    std::string message;
    int error_position = 0;
    if (!parse_layout(st.layout_text, st.layout, message, error_position)) {
        fail(st, layout_fault_reason(message, st.layout_text, error_position));
        return;
    }
    st.reuse_child = reuse_point(st.layout);
    st.stack.push_back({0, 0, 0});
    walk_on(st);
}

void finish_statement(formatted_writer_state& st) {
    if (!st.failed) {
        if (hand_over_record(st)) end_write_statement(*st.record.target);
        detail::end_statement(st.record.target);
    }
    st.layout.elements.clear();
    st.stack.clear();
    st.pending = -1;
    st.record.target = nullptr;
    st.failed = true;
}

// format_records: one statement whose records go to a unit in memory that no table holds, so
// that nothing global is touched. Its stream writes each piece at once into its text.
template <typename Real>
std::string detached_records(std::span<const Real> values, std::string_view layout) {
    const detail::value_level_scope scope;
    detail::unit target;
    target.permitted = detail::access_mode::write_only;
    target.stream.in_memory = true;
    target.stream.unbuffered = true;
    formatted_writer writer;
    formatted_writer_state& st = detail::formatted_writer_access::of(writer);
    reset(st, layout);
    st.detached = true;
    begin_layout(st, target, detail::default_record_limit);
    for (const Real v : values) put_real(st, v);
    finish_statement(st);
    return std::move(target.stream.text);
}

}  // namespace

void formatted_writer::start(int unit_number, statement_locus locus, std::string_view text) {
    formatted_writer_state& st = detail::formatted_writer_access::of(*this);
    reset(st, text);
    detail::unit* const target = begin_statement(unit_number, locus, transfer::write, &st);
    if (target == nullptr) {
        detail::drop_record(st.record);
        st.failed = true;
        return;
    }
    begin_layout(st, *target, detail::units().record_limit);
}

void formatted_writer::put_text(std::string_view text) {
    formatted_writer_state& st = detail::formatted_writer_access::of(*this);
    const layout_element* f = field_for(st, item_kind::text);
    if (f == nullptr) return;
    const std::size_t w = static_cast<std::size_t>(f->width);
    if (!make_room(st, w == 0 ? text.size() : w)) return;
    if (w == 0) {
        append(st.record, text);
    } else if (w >= text.size()) {
        append_repeated(st.record, w - text.size(), ' ');
        append(st.record, text);
    } else {
        append(st.record, text.substr(0, w));
    }
    walk_after_field(st, *f);
}

void formatted_writer::put_integer(std::int32_t value) {
    formatted_writer_state& st = detail::formatted_writer_access::of(*this);
    const layout_element* f = field_for(st, item_kind::integer);
    if (f == nullptr) return;
    const std::size_t w = static_cast<std::size_t>(f->width);
    if (!make_room(st, w)) return;
    // Unsigned magnitude, so that the most negative value needs no negation in int32.
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char digits[12];
    std::size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--n] = '-';
    const std::size_t length = sizeof digits - n;
    if (length > w) {
        append_repeated(st.record, w, '*');
    } else {
        append_repeated(st.record, w - length, ' ');
        append(st.record, std::string_view(digits + n, length));
    }
    walk_after_field(st, *f);
}

void formatted_writer::put_single(float value) {
    formatted_writer_state& st = detail::formatted_writer_access::of(*this);
    put_real(st, value);
}

void formatted_writer::put_double(double value) {
    formatted_writer_state& st = detail::formatted_writer_access::of(*this);
    put_real(st, value);
}

void formatted_writer::finish() {
    finish_statement(detail::formatted_writer_access::of(*this));
}

std::string format_records(std::span<const double> values, std::string_view layout) {
    return detached_records(values, layout);
}

std::string format_records(std::span<const float> values, std::string_view layout) {
    return detached_records(values, layout);
}

formatted_writer::formatted_writer() {
    new (state_) formatted_writer_state();
}

formatted_writer::~formatted_writer() {
    formatted_writer_state& st = detail::formatted_writer_access::of(*this);
    // A detached writer runs on any thread and holds no unit of the table.
    if (!st.detached) detail::release_units(&st);
    st.~formatted_writer_state();
}

}  // namespace recio
