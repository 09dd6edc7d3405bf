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

std::size_t render_list_real(double value, char* out) { return render_real(value, out); }
std::size_t render_list_real(float value, char* out) { return render_real(value, out); }

void list_writer::start(int unit_number, statement_locus locus) {
    target = begin_statement(unit_number, locus, transfer::write);
    failed = target == nullptr;
    first_item = true;
    after_text = false;
    if (target != nullptr) target->record.clear();
}

namespace {

// Appends the lead-in and the item's characters, or fails the statement when the record would
// pass its limit.
void append_item(list_writer& w, bool is_text, std::string_view item) {
    if (w.failed) return;
    const bool blank = w.first_item || !(is_text && w.after_text);
    std::string& record = w.target->record;
    if (record.size() + (blank ? 1 : 0) + item.size() > units().record_limit) {
        w.failed = true;
        generate_error(failure_kind::other, record_too_long);
        return;
    }
    if (blank) record.push_back(item_separator);
    record.append(item);
    w.first_item = false;
    w.after_text = is_text;
}

}  // namespace

void list_writer::put_text(std::string_view text) { append_item(*this, true, text); }

void list_writer::put_integer(std::int32_t value) { put_integer(std::int64_t{value}); }

void list_writer::put_integer(std::int64_t value) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    append_item(*this, false, std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void list_writer::put_single(float value) {
    char buf[list_real_max];
    append_item(*this, false, std::string_view(buf, render_list_real(value, buf)));
}

void list_writer::put_double(double value) {
    char buf[list_real_max];
    append_item(*this, false, std::string_view(buf, render_list_real(value, buf)));
}

void list_writer::finish() {
    if (failed) return;
    if (write_record(*target, target->record)) end_write_statement(*target);
}

}  // namespace recio
