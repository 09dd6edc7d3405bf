#include "recio/list_output.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "recio/shortest_digits.hpp"

namespace recio {

namespace {

constexpr char item_separator = ' ';
constexpr int fixed_notation_limit = 6;  // decimal exponents -6 to 6 are written without E
constexpr std::string_view record_too_long = "Writing more data than the record size (RECL)";

template <typename Real>
std::size_t render_real(Real value, char* out) {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    if (std::isinf(value)) {
        if (p == out) *p++ = '+';
        std::memcpy(p, "Inf", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    if (value == 0) {
        std::memcpy(p, "0.", 2);
        return static_cast<std::size_t>(p + 2 - out);
    }
    const decimal_digits d = shortest_digits(std::fabs(value));
    const int n = d.count;
    const int k = d.exponent;
    if (k < -fixed_notation_limit || k > fixed_notation_limit) {
        *p++ = d.digits[0];
        *p++ = '.';
        // With 14 or more digits the text reaches past a fixed 16-byte copy of the rest of them,
        // so the copy writes nothing beyond the text; shorter ones are copied as they are.
        constexpr int fixed_copy = 16;
        if (n - 1 + 3 >= fixed_copy) {
            std::memcpy(p, d.digits + 1, fixed_copy);
        } else {
            std::memcpy(p, d.digits + 1, static_cast<std::size_t>(n - 1));
        }
        p += n - 1;
        *p++ = 'E';
        *p++ = k < 0 ? '-' : '+';
        // The decimal exponent has one to three digits.
        const int e = k < 0 ? -k : k;
        if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
        if (e >= 10) *p++ = static_cast<char>('0' + e / 10 % 10);
        *p++ = static_cast<char>('0' + e % 10);
    } else if (k < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -k - 1; ++i) *p++ = '0';
        std::memcpy(p, d.digits, static_cast<std::size_t>(n));
        p += n;
    } else {
        const int whole = k + 1;
        const int from_digits = n < whole ? n : whole;
        std::memcpy(p, d.digits, static_cast<std::size_t>(from_digits));
        p += from_digits;
        for (int i = from_digits; i < whole; ++i) *p++ = '0';
        *p++ = '.';
        if (n > whole) {
            std::memcpy(p, d.digits + whole, static_cast<std::size_t>(n - whole));
            p += n - whole;
        }
    }
    return static_cast<std::size_t>(p - out);
}

}  // namespace

std::size_t render_list_real(double value, char* out) {
    return render_real(value, out);
}
std::size_t render_list_real(float value, char* out) {
    return render_real(value, out);
}

void list_writer::start(int unit_number, statement_locus locus) {
    target = begin_statement(unit_number, locus, transfer::write);
    failed = target == nullptr;
    first_item = true;
    after_text = false;
    held = nullptr;
    room = 0;
    length = 0;
    if (target == nullptr) return;
    held = held_space(*target, room);
    if (held == nullptr) target->record.clear();
}

namespace {

std::size_t record_length(const list_writer& w) {
    return w.held != nullptr ? w.length : w.target->record.size();
}

// Fails the statement when n more characters would pass the record's limit.
bool within_limit(list_writer& w, std::size_t n) {
    if (record_length(w) + n <= units().record_limit) return true;
    w.failed = true;
    generate_error(failure_kind::other, record_too_long);
    return false;
}

// Moves the record from the held output, which has no room for what comes next, to the unit's
// record string.
void move_to_record(list_writer& w) {
    if (w.held == nullptr) return;
    w.target->record.assign(w.held, w.length);
    w.held = nullptr;
}

// Appends the lead-in and the text, or fails the statement when the record would pass its limit.
void append_text(list_writer& w, std::string_view text) {
    if (w.failed) return;
    const std::size_t lead = w.after_text && !w.first_item ? 0 : 1;
    if (!within_limit(w, lead + text.size())) return;
    if (w.held != nullptr && w.room - w.length >= lead + text.size()) {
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
void append_number(list_writer& w, Render render) {
    if (w.failed) return;
    char local[list_real_max];
    const bool in_place = w.held != nullptr && w.room - w.length >= 1 + list_real_max;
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

}  // namespace

void list_writer::put_text(std::string_view text) {
    append_text(*this, text);
}

void list_writer::put_integer(std::int32_t value) {
    put_integer(std::int64_t{value});
}

void list_writer::put_integer(std::int64_t value) {
    append_number(*this, [value](char* out) {
        return static_cast<std::size_t>(std::to_chars(out, out + list_real_max, value).ptr - out);
    });
}

void list_writer::put_single(float value) {
    append_number(*this, [value](char* out) { return render_list_real(value, out); });
}

void list_writer::put_double(double value) {
    append_number(*this, [value](char* out) { return render_list_real(value, out); });
}

void list_writer::finish() {
    if (failed) return;
    bool written;
    if (held != nullptr && room - length >= 1) {
        held[length] = '\n';
        written = write_held_record(*target, length + 1);
    } else {
        move_to_record(*this);
        written = write_record(*target, target->record);
    }
    if (written) end_write_statement(*target);
}

}  // namespace recio
