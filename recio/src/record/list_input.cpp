#include "recio/list_input.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "numeric/plain_number.hpp"
#include "recio/decimal_to_binary.hpp"
#include "recio/numbers.hpp"
#include "record/failure.hpp"
#include "record/record_input.hpp"
#include "record/shown_text.hpp"

namespace recio {

namespace detail {

// What a list input statement keeps between its calls, in the storage of its list_reader.
struct list_reader_state {
    enum class copy_kind { none, null, integer, real };

    // The statement's unit, or for read_numbers the text it reads, with their input state; in is
    // null outside a statement (before the first start, after a finish), where a get reads nothing.
    unit* source = nullptr;
    text_records* text = nullptr;
    input_state* in = nullptr;
    int item_number = 0;
    bool first_item = true;
    bool slash = false;
    read_status outcome = read_status::ok;
    // The value of the last repeat constant and how many items still take a copy of it.
    std::int64_t pending_copies = 0;
    copy_kind saved = copy_kind::none;
    std::int32_t saved_integer = 0;
    std::string saved_digits;
    std::int64_t saved_exponent = 0;
    bool saved_negative = false;
    // Digits of the number being read, without leading zeros or the point.
    std::string number_text;
    list_input_notes notes;
};

struct list_reader_access {
    static list_reader_state& of(list_reader& r) {
        return *std::launder(reinterpret_cast<list_reader_state*>(r.state_));
    }
    static const list_reader_state& of(const list_reader& r) {
        return *std::launder(reinterpret_cast<const list_reader_state*>(r.state_));
    }
    static constexpr bool fits = sizeof(list_reader_state) <= sizeof(list_reader::state_) &&
                                 alignof(list_reader_state) <= alignof(list_reader);
};
static_assert(list_reader_access::fits, "list_reader's storage is too small for its state");

}  // namespace detail

namespace {

using detail::begin_statement;
using detail::end_of_file;
using detail::failure_kind;
using detail::failure_place;
using detail::fetch_record;
using detail::fetch_result;
using detail::find_unit;
using detail::generate_error;
using detail::input_state;
using detail::is_digit;
using detail::list_reader_state;
using detail::lower;
using detail::record_end;
using detail::transfer;
using detail::unit;

constexpr int end_marker = -1;
constexpr std::int64_t max_repeat = 200'000'000;
constexpr std::int64_t max_integer = 2147483647;

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == record_end;
}
bool is_terminator(int c) {
    return is_blank(c) || c == '/' || c == ',' || c == end_marker;
}
bool is_hex_digit(int c) {
    return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f');
}

// Longest part of a failing item that a diagnostic shows.
constexpr std::size_t shown_item_length = 40;

// The text of the item that starts at start in the record, up to its terminator, as a diagnostic
// shows it: cut to shown_item_length bytes (at a character boundary), control bytes, '"' and
// '\\' escaped.
std::string shown_item(std::string_view record, std::size_t start) {
    std::size_t end = start;
    while (end < record.size() && !is_terminator(static_cast<unsigned char>(record[end]))) ++end;
    std::size_t cut = end;
    if (end - start > shown_item_length) {
        cut = start + shown_item_length;
        while (cut > start && (static_cast<unsigned char>(record[cut]) & 0xC0) == 0x80) --cut;
    }
    std::string text;
    detail::append_shown(text, record.substr(start, cut - start), true);
    if (cut != end) text += "...";
    return text;
}

// The column and text of the item where a read failed at an item: the one the reader took last.
void describe_item(input_position& f, const input_state& in, failure_place place) {
    if (place == failure_place::item && in.item_start < in.record.size()) {
        f.column = static_cast<std::int64_t>(in.item_start) + 1;
        f.item = shown_item(in.record, in.item_start);
    }
}

// The message of a failed read_numbers: `bad real number "x3" at line 2, column 3`.
std::string text_failure_message(std::string_view name, const input_position& f) {
    std::string message(name);
    if (f.column != 0) {
        message += " \"";
        message += f.item;
        message += '"';
    }
    message += " at line ";
    message += std::to_string(f.line);
    if (f.column != 0) {
        message += ", column ";
        message += std::to_string(f.column);
    }
    return message;
}

// A failed read of a statement: where it failed is kept, then the failure is dispatched.
read_status read_failed(unit& u, failure_place place, std::string_view reason) {
    describe_item(detail::note_failure(u, place), u.in, place);
    return detail::dispatch_read_failure(place, reason);
}

// A failed read, with its reason and the short name of the fault that a message of read_numbers
// begins with. In a statement, where it failed is kept and the failure dispatched; in a text that
// read_numbers reads, the end of the input ends the reading and any other failure throws.
read_status read_failed(list_reader_state& r, failure_place place, std::string_view reason,
                        std::string_view name) {
    if (r.text == nullptr) return read_failed(*r.source, place, reason);
    if (place == failure_place::end) return read_status::end;
    io_failure f;
    f.reason = reason;
    f.input.line = r.in->line;
    describe_item(f.input, *r.in, place);
    std::string message = text_failure_message(name, f.input);
    throw io_error(std::move(f), message);
}

// The next record of the statement's unit or of the text.
fetch_result fetch(list_reader_state& r, std::string& reason) {
    return r.text != nullptr ? detail::fetch_text_record(*r.text, reason)
                             : fetch_record(*r.source, reason);
}

// A record that could not be fetched fails the read: at the end of the input, or at the line
// for a record too long.
read_status fetch_failed(list_reader_state& r, fetch_result fetched, std::string_view reason) {
    return fetched == fetch_result::end
               ? read_failed(r, failure_place::end, reason, "end of file")
               : read_failed(r, failure_place::line, reason, "line longer than the record limit");
}

// A fault of an item: its reason text, which cites the item number between before and after,
// and its short name.
struct item_fault {
    std::string_view before;
    std::string_view after;
    std::string_view name;
};

constexpr item_fault bad_integer_fault{"Bad integer for item ", " in list input", "bad integer"};
constexpr item_fault integer_overflow_fault{"Integer overflow while reading item ", "",
                                            "integer overflow"};
constexpr item_fault bad_real_fault{"Bad real number in item ", " of list input",
                                    "bad real number"};
constexpr item_fault bad_infinity_fault{"Bad infinity in item ", " of list input", "bad infinity"};
constexpr item_fault bad_nan_fault{"Bad not-a-number in item ", " of list input",
                                   "bad not-a-number"};
constexpr item_fault zero_repeat_fault{"Zero repeat count in item ", " of list input",
                                       "zero repeat count"};
constexpr item_fault repeat_overflow_fault{"Repeat count overflow in item ", " of list input",
                                           "repeat count overflow"};

std::string item_reason(const item_fault& fault, int item) {
    std::string s(fault.before);
    s += std::to_string(item);
    s += fault.after;
    return s;
}

// Before a record is fetched for the statement's second or later item: that item stands on a
// later line than the first, whose line is the current one.
void note_later_line(list_reader_state& r) {
    if (r.item_number >= 2 && r.notes.spread_from_line == 0) r.notes.spread_from_line = r.in->line;
}

// One list input statement in progress: character access and the failure path.
struct scanner {
    list_reader_state& r;
    input_state& in;
    // The last character next_char gave came from the record (or was its end), at position - 1.
    bool last_from_record = false;

    // A failure at the item being read, or the end of the input.
    void fail(const item_fault& fault) {
        fail_at(failure_place::item, item_reason(fault, r.item_number), fault.name);
    }
    void fail_at_end() { fail_at(failure_place::end, end_of_file, "end of file"); }
    void fail_at(failure_place place, std::string_view reason, std::string_view name) {
        if (r.outcome != read_status::ok) return;
        r.outcome = read_failed(r, place, reason, name);
    }

    // True when the next characters come straight from the record: nothing handed back and the
    // end not reported. The run readers below then take whole runs from the record at once.
    bool reading_record() const { return in.handed_back_count == 0 && !in.end_reported; }

    int next_char() {
        last_from_record = false;
        if (reading_record() && in.position < in.record.size()) {
            last_from_record = true;
            return static_cast<unsigned char>(in.record[in.position++]);
        }
        if (in.handed_back_count > 0) return in.handed_back[--in.handed_back_count];
        if (in.end_reported) return end_marker;
        if (in.position == in.record.size()) {
            if (in.end_of_input) return end_marker;
            last_from_record = true;
            ++in.position;
            return record_end;
        }
        std::string reason;
        note_later_line(r);
        switch (fetch(r, reason)) {
            case fetch_result::ok:
                return next_char();
            case fetch_result::end:
                return end_marker;
            case fetch_result::failed:
                fail_at(failure_place::line, reason, "line longer than the record limit");
                return end_marker;
        }
        return end_marker;
    }

    // The readers hand back at most one character at a time, the last one next_char gave; the
    // stack has room to spare. One that came from the record is left there instead, so that the
    // next item can again be read straight from the record.
    void hand_back(int c) {
        if (last_from_record) {
            last_from_record = false;
            --in.position;
            return;
        }
        if (in.handed_back_count < static_cast<int>(std::size(in.handed_back)))
            in.handed_back[in.handed_back_count++] = c;
    }

    // Appends the run of digits that follows in the record to text. Takes nothing unless the
    // record is being read directly.
    void take_digit_run(std::string& text) {
        if (!reading_record()) return;
        last_from_record = false;
        const char* const start = in.record.data() + in.position;
        const char* const end = in.record.data() + in.record.size();
        const char* p = start;
        while (p != end && is_digit(*p)) ++p;
        text.append(start, static_cast<std::size_t>(p - start));
        in.position += static_cast<std::size_t>(p - start);
    }
};

// The value of one item as read: null (the item stays as it was), a value, or a failure.
enum class value_result { null, value, failed };

struct real_value {
    bool special = false;  // an infinity or NaN, held in bits
    double special_value = 0;
};

value_result bad_integer(scanner& sc) {
    sc.fail(bad_integer_fault);
    return value_result::failed;
}

value_result bad_real(scanner& sc) {
    sc.fail(bad_real_fault);
    return value_result::failed;
}

// The digits of an integer after its optional sign: the reader's number text holds the digits
// read so far, c is the next character.
value_result finish_integer(scanner& sc, bool negative, int c, std::int32_t& out) {
    std::string& text = sc.r.number_text;
    for (; is_digit(c); c = sc.next_char()) text.push_back(static_cast<char>(c));
    if (text.empty() || !is_terminator(c)) return bad_integer(sc);
    sc.hand_back(c);
    std::int64_t magnitude = 0;
    for (char digit : text) {
        magnitude = magnitude * 10 + (digit - '0');
        if (magnitude > max_integer) {
            sc.fail(integer_overflow_fault);
            return value_result::failed;
        }
    }
    out = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return value_result::value;
}

// An optional sign, digits and a terminator; c is the first character.
value_result read_integer_value(scanner& sc, int c, std::int32_t& out) {
    sc.r.number_text.clear();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = sc.next_char();
    }
    return finish_integer(sc, negative, c, out);
}

// "inf", "infinity", "nan" or "nan(hex digits)" after the optional sign; c is the first letter.
value_result read_exceptional(scanner& sc, int c, bool negative, real_value& out) {
    auto expect = [&](std::string_view letters) {
        for (char want : letters)
            if (lower(sc.next_char()) != want) return false;
        return true;
    };
    if (lower(c) == 'i') {
        if (!expect("nf")) {
            sc.fail(bad_infinity_fault);
            return value_result::failed;
        }
        int next = sc.next_char();
        if (lower(next) == 'i') {
            if (!expect("nity")) {
                sc.fail(bad_infinity_fault);
                return value_result::failed;
            }
            next = sc.next_char();
        }
        sc.hand_back(next);
        out.special = true;
        out.special_value = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
        return value_result::value;
    }
    auto bad_nan = [&] {
        sc.fail(bad_nan_fault);
        return value_result::failed;
    };
    if (!expect("an")) return bad_nan();
    int next = sc.next_char();
    if (next == '(') {
        do next = sc.next_char();
        while (is_hex_digit(next));
        if (next != ')') return bad_nan();
        next = sc.next_char();
    }
    sc.hand_back(next);
    out.special = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    out.special_value = negative ? -nan : nan;
    return value_result::value;
}

// The rest of a real after its optional sign, read by the number grammar: mantissa, optional
// exponent, terminator. c is its first character and taken the count of its characters (digits)
// the reader took before c. Every character of a number comes from the record, where it is read
// again; c alone may be the end of the input, for a rest that is empty. The digits go to the
// reader's number text without leading zeros; exponent is the power of ten that applies to them.
value_result read_real_rest(scanner& sc, int c, std::size_t taken, std::int64_t& exponent) {
    input_state& in = sc.in;
    const char* const record = in.record.data();
    const char* const end = record + in.record.size();
    const char* const start =
        (sc.last_from_record ? record + in.position - 1 : end) - static_cast<std::ptrdiff_t>(taken);
    detail::number_parts n;
    const char* const after = detail::scan_unsigned_number(record, start, end, n);
    if (after == nullptr) return bad_real(sc);
    if (!n.any_digit && sc.r.notes.digitless.line == 0) {
        input_position& d = sc.r.notes.digitless;
        d.line = in.line;
        d.column = in.item_start != std::string_view::npos
                       ? static_cast<std::int64_t>(in.item_start) + 1
                       : 0;
        d.item = d.column != 0 ? shown_item(in.record, in.item_start) : std::string();
    }
    std::string& digits = sc.r.number_text;
    digits.clear();
    if (n.point != nullptr && n.point > n.significant) {
        digits.append(n.significant, n.point);
        digits.append(n.point + 1, n.mantissa_end);
    } else {
        digits.append(n.significant, n.mantissa_end);
    }
    // The terminator is left where it is: in the record, or handed back.
    if (sc.last_from_record) {
        sc.last_from_record = false;
        in.position = static_cast<std::size_t>(after - record);
    } else {
        sc.hand_back(c);
    }
    exponent = n.power - n.fraction_digits;
    return value_result::value;
}

// A real item: the first character decides between a number, an infinity or NaN.
value_result read_real_value(scanner& sc, int c, bool allow_exceptional, real_value& out,
                             bool& negative, std::int64_t& exponent) {
    negative = false;
    sc.r.number_text.clear();
    if (c == '+' || c == '-') {
        negative = c == '-';
        const int next = sc.next_char();
        const int letter = lower(next);
        if (allow_exceptional && (letter == 'i' || letter == 'n'))
            return read_exceptional(sc, next, negative, out);
        c = next;
    } else if (allow_exceptional && (lower(c) == 'i' || lower(c) == 'n')) {
        return read_exceptional(sc, c, negative, out);
    } else if (!is_digit(c) && c != '.') {
        return bad_real(sc);
    }
    return read_real_rest(sc, c, 0, exponent);
}

template <typename Real>
Real convert(const std::string& digits, std::int64_t exponent, bool negative) {
    const decimal_text number{digits.data(), digits.size(), exponent, negative};
    if constexpr (sizeof(Real) == sizeof(float))
        return to_binary32(number);
    else
        return to_binary64(number);
}

enum class item_kind { integer, real };

const char* kind_name(item_kind k) {
    return k == item_kind::integer ? "INTEGER" : "REAL";
}

template <typename Item>
constexpr item_kind kind_of =
    std::is_same_v<Item, std::int32_t> ? item_kind::integer : item_kind::real;

// Stores a value read into the item and, after a repeat count, keeps it for the copies.
template <typename Item>
void store_real(list_reader_state& r, const real_value& v, bool negative, std::int64_t exponent,
                bool keep, Item& item) {
    if (v.special)
        item = static_cast<Item>(v.special_value);
    else
        item = convert<Item>(r.number_text, exponent, negative);
    if (keep) {
        r.saved = list_reader_state::copy_kind::real;
        r.saved_digits = r.number_text;
        r.saved_exponent = exponent;
        r.saved_negative = negative;
    }
}

// Reads a value whose first character is c into the item. prefix_digits: the reader's number text
// already holds a run of digits that begins the value, and c is the character after it.
template <typename Item>
void read_value(list_reader_state& r, scanner& sc, int c, bool prefix_digits, bool after_repeat,
                Item& item) {
    if constexpr (kind_of<Item> == item_kind::integer) {
        std::int32_t v = 0;
        const value_result res =
            prefix_digits ? finish_integer(sc, false, c, v) : read_integer_value(sc, c, v);
        if (res != value_result::value) return;
        item = v;
        if (after_repeat) {
            r.saved = list_reader_state::copy_kind::integer;
            r.saved_integer = v;
        }
    } else {
        real_value v;
        bool negative = false;
        std::int64_t exponent = 0;
        value_result res;
        if (prefix_digits) {
            res = read_real_rest(sc, c, r.number_text.size(), exponent);
        } else {
            res = read_real_value(sc, c, !after_repeat, v, negative, exponent);
        }
        if (res != value_result::value) return;
        store_real(r, v, negative, exponent, after_repeat, item);
    }
}

// Gives the item the next copy of the last repeat constant.
template <typename Item>
void take_copy(list_reader_state& r, scanner& sc, Item& item) {
    --r.pending_copies;
    if (r.saved == list_reader_state::copy_kind::null) return;
    const item_kind copy =
        r.saved == list_reader_state::copy_kind::integer ? item_kind::integer : item_kind::real;
    if (copy != kind_of<Item>) {
        std::string reason = "Read type ";
        reason += kind_name(copy);
        reason += " where ";
        reason += kind_name(kind_of<Item>);
        reason += " was expected for item ";
        reason += std::to_string(r.item_number);
        return sc.fail_at(failure_place::item, reason, "value of the other type");
    }
    if constexpr (kind_of<Item> == item_kind::integer)
        item = r.saved_integer;
    else
        item = convert<Item>(r.saved_digits, r.saved_exponent, r.saved_negative);
}

// The blanks within a record; a record's view holds no line feed but where its end is open (see
// input_state), and there the line feed ends the blanks.
bool is_record_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r';
}

const char* skip_record_blanks(const char* p, const char* end) {
    while (p != end && is_record_blank(*p)) ++p;
    return p;
}

// Ends the current record where its end is open, before anything but the usual item reads it.
void end_open_record(list_reader_state& r) {
    if (r.in->end_open) detail::end_open_record(*r.source);
}

enum class separator_result { at_value, item_done, at_end };

// take_separator past its usual case, with the record's end known: from the record's position
// on, blanks holding at most one comma (after_comma: one was taken, or the item is the first),
// or a slash; at a record's end the next record is fetched.
[[gnu::noinline]] separator_result take_separator_rest(list_reader_state& r, bool after_comma) {
    end_open_record(r);
    input_state& in = *r.in;
    for (;;) {
        // Only the end of the input is ever handed back here.
        if (in.handed_back_count != 0 || in.end_reported) return separator_result::at_end;
        const char* const begin = in.record.data();
        const char* const end = begin + in.record.size();
        const char* p = end;
        if (in.position <= in.record.size()) {
            p = skip_record_blanks(begin + in.position, end);
            in.position = static_cast<std::size_t>(p - begin);
        }
        if (p == end) {
            // The record's end is a blank, but the last record's end is the end of the input.
            if (in.end_of_input && in.position == in.record.size()) return separator_result::at_end;
            std::string reason;
            note_later_line(r);
            const fetch_result fetched = fetch(r, reason);
            if (fetched == fetch_result::ok) continue;
            r.outcome = fetch_failed(r, fetched, reason);
            return separator_result::item_done;
        }
        if (!after_comma && *p == ',') {
            after_comma = true;
            ++in.position;
            continue;
        }
        if (!after_comma && *p == '/') {
            ++in.position;
            r.slash = true;
            return separator_result::item_done;
        }
        return separator_result::at_value;
    }
}

// The separator before an item, read straight from the records: blanks, tabs, carriage returns
// and record ends holding at most one comma (a first item counts as after one), or a slash that
// ends the statement's input. at_value with the record's position at the value's first
// character (which after a comma may be a comma or slash again: a null value); item_done after
// a slash or a failure to fetch a record; at_end where the input has ended, which the value's
// reader then meets. Inline, the usual case: blanks, then a value's first character in the
// same record.
[[gnu::always_inline]] inline separator_result take_separator(list_reader_state& r,
                                                              bool after_comma) {
    input_state& in = *r.in;
    if (in.handed_back_count == 0 && !in.end_reported && in.position < in.record.size()) {
        const char* const begin = in.record.data();
        const char* const end = begin + in.record.size();
        const char* const p = skip_record_blanks(begin + in.position, end);
        in.position = static_cast<std::size_t>(p - begin);
        if (p != end && *p != ',' && *p != '/' && *p != record_end)
            return separator_result::at_value;
    }
    return take_separator_rest(r, after_comma);
}

// A plain real at the record's position, taken with the scanner for plain numbers. False, with
// nothing consumed, for anything else.
template <typename Real>
[[gnu::always_inline]] inline bool read_plain_value(input_state& in, Real& item) {
    const char* const begin = in.record.data();
    const char* const end = begin + in.record.size();
    const char* const after = detail::scan_plain_value(begin, begin + in.position, end, item);
    if (after == nullptr) return false;
    in.position = static_cast<std::size_t>(after - begin);
    return true;
}

// The character-level reader, where take_separator left the input: a null value, a value, a
// repeat count with its value, or the end of the input.
template <typename Item>
void read_general_item(list_reader_state& r, Item& item) {
    scanner sc{r, *r.in};
    int c = sc.next_char();
    if (r.outcome != read_status::ok) return;
    r.in->item_start = sc.last_from_record ? r.in->position - 1 : std::string_view::npos;
    if (is_blank(c) || c == '/' || c == ',') return sc.hand_back(c);  // a null value
    if (c == end_marker) return sc.fail_at_end();
    if (!is_digit(c)) return read_value(r, sc, c, false, false, item);

    // A run of digits directly followed by an asterisk is a repeat count.
    std::string& text = r.number_text;
    text.clear();
    for (; is_digit(c); c = sc.next_char()) {
        text.push_back(static_cast<char>(c));
        sc.take_digit_run(text);
    }
    if (c != '*') return read_value(r, sc, c, true, false, item);

    std::int64_t repeat = 0;
    for (char digit : text) {
        repeat = repeat * 10 + (digit - '0');
        if (repeat > max_repeat) break;
    }
    if (repeat == 0) return sc.fail(zero_repeat_fault);
    if (repeat > max_repeat) return sc.fail(repeat_overflow_fault);
    r.pending_copies = repeat - 1;
    c = sc.next_char();
    if (is_terminator(c)) {
        sc.hand_back(c);
        r.saved = list_reader_state::copy_kind::null;
        return;
    }
    r.saved = list_reader_state::copy_kind::none;
    read_value(r, sc, c, false, true, item);
    if (r.outcome != read_status::ok) r.pending_copies = 0;
}

// Reads one item: the separator before it, then a null value, a value, a repeat count with its
// value, or a copy of the last repeat constant.
template <typename Item>
void read_item(list_reader_state& r, Item& item) {
    if (r.outcome != read_status::ok || r.in == nullptr) [[unlikely]]
        return;
    ++r.item_number;
    if (!r.first_item) {
        if (r.slash) return;
        if (r.pending_copies > 0) {
            end_open_record(r);
            scanner sc{r, *r.in};
            return take_copy(r, sc, item);
        }
    }
    const bool first = r.first_item;
    r.first_item = false;
    input_state& in = *r.in;
    switch (take_separator(r, first)) {
        case separator_result::item_done:
            return;
        case separator_result::at_value:
            in.item_start = in.position;
            if constexpr (kind_of<Item> == item_kind::real) {
                if (read_plain_value(in, item)) return;
            }
            break;
        case separator_result::at_end:
            break;
    }
    end_open_record(r);
    read_general_item(r, item);
}

}  // namespace

list_reader::list_reader() {
    new (state_) list_reader_state();
}

list_reader::~list_reader() {
    list_reader_state& r = detail::list_reader_access::of(*this);
    detail::release_units(&r);
    r.~list_reader_state();
}

namespace {

// Ends the record of the reader's statement that was never finished, as finish would but with
// no report, before the reader starts again on its unit.
void abandon_record(list_reader_state& r) {
    input_state& in = r.source->in;
    if (in.end_open) detail::end_open_record(*r.source);
    in.handed_back_count = 0;
    if (in.position <= in.record.size()) in.position = in.record.size() + 1;
    r.source->busy_with = nullptr;
}

// What every start sets in the reader's state, before the statement's first item.
void reset_reader(list_reader_state& r) {
    r.item_number = 0;
    r.first_item = true;
    r.slash = false;
    r.outcome = read_status::ok;
    r.pending_copies = 0;
    r.saved = list_reader_state::copy_kind::none;
    r.notes.spread_from_line = 0;
    r.notes.digitless.line = 0;
}

// start for every case but the usual one, from the statement that start made current: a unit to
// find or connect, one that refuses the transfer, a record that is not whole in the input block
// (the first, one that straddles two blocks or passes the limit, the end of the input).
[[gnu::noinline]] void start_rest(list_reader_state& r) {
    const detail::statement_context& s = detail::units().statement;
    const statement_branches branches = s.branches;
    reset_reader(r);
    if (unit* held = find_unit(s.unit_number); held != nullptr && held->busy_with == &r)
        abandon_record(r);
    r.source = begin_statement(s.unit_number, s.locus, transfer::read, &r, branches);
    if (r.source == nullptr) {
        r.outcome = branches.error ? read_status::error : read_status::end;
        return;
    }
    r.in = &r.source->in;
    if (detail::fetch_record_in_block(*r.source)) return;
    std::string reason;
    const fetch_result fetched = detail::fetch_record_rest(*r.source, reason);
    if (fetched != fetch_result::ok) r.outcome = fetch_failed(r, fetched, reason);
}

// finish of a statement that took no item from the record that the end of the input ended: the
// end of the input is reported.
[[gnu::noinline]] read_status finish_at_end(list_reader_state& r) {
    r.source->in.end_reported = true;
    r.outcome = read_failed(r, failure_place::end, end_of_file, "end of file");
    r.source->busy_with = nullptr;
    r.in = nullptr;
    return r.outcome;
}

}  // namespace

// The usual case saves no registers: a connected unit below 64 that permits reading, whose next
// record lies whole in the input block, made current with its end open; everything else goes to
// start_rest.
void list_reader::start(int unit_number, statement_locus locus, statement_branches branches) {
    list_reader_state& r = detail::list_reader_access::of(*this);
    unit* const u = detail::usual_unit(unit_number, transfer::read);
    detail::make_current(unit_number, locus, branches, u);
    if (u == nullptr || u->busy_with != nullptr || !detail::open_record_in_block(*u)) [[unlikely]]
        return start_rest(r);
    reset_reader(r);
    u->busy_with = &r;
    r.source = u;
    r.in = &u->in;
}

void list_reader::get_integer(std::int32_t& item) {
    read_item(detail::list_reader_access::of(*this), item);
}
void list_reader::get_single(float& item) {
    read_item(detail::list_reader_access::of(*this), item);
}
void list_reader::get_double(double& item) {
    read_item(detail::list_reader_access::of(*this), item);
}

namespace {

// The end of a statement whose record's end is known. The rest of the record is never read: the
// next statement starts with the next record.
read_status finish_record(list_reader_state& r, input_state& in) {
    in.handed_back_count = 0;
    if (in.position <= in.record.size()) in.position = in.record.size() + 1;
    if (r.outcome == read_status::ok && r.item_number == 0 && in.end_of_input) [[unlikely]]
        return finish_at_end(r);
    r.source->busy_with = nullptr;
    r.in = nullptr;
    return r.outcome;
}

// finish for a record whose end is open and not right at the position.
[[gnu::noinline]] read_status finish_open(list_reader_state& r) {
    detail::end_open_record(*r.source);
    return finish_record(r, r.source->in);
}

}  // namespace

read_status list_reader::finish() {
    list_reader_state& r = detail::list_reader_access::of(*this);
    if (r.source == nullptr) return r.outcome;
    input_state& in = r.source->in;
    if (in.end_open) [[likely]] {
        // The usual end of a statement whose record's end is open: its last item ended at the
        // line feed (no carriage return before it). The record ends there, the next record is
        // the one after it, and this one is used up.
        const char* const lf = in.record.data() + in.position;
        if (*lf != detail::record_end || (in.position != 0 && lf[-1] == '\r')) [[unlikely]]
            return finish_open(r);
        detail::unit_stream& s = r.source->stream;
        s.input_begin = static_cast<std::size_t>(lf + 1 - s.input.get());
        in.record = std::string_view(in.record.data(), in.position);
        in.end_open = false;
        in.handed_back_count = 0;
        ++in.position;
        r.source->busy_with = nullptr;
        r.in = nullptr;
        return r.outcome;
    }
    return finish_record(r, in);
}

read_status list_reader::status() const {
    return detail::list_reader_access::of(*this).outcome;
}

int list_reader::item_number() const {
    return detail::list_reader_access::of(*this).item_number;
}

bool list_reader::ended_by_slash() const {
    return detail::list_reader_access::of(*this).slash;
}

const list_input_notes& list_reader::notes() const {
    return detail::list_reader_access::of(*this).notes;
}

namespace {

// The lines of [text.begin() + from, text.end()): those the reader has not fetched.
std::size_t lines_left(std::string_view text, std::size_t from) {
    const std::string_view rest = text.substr(from);
    const auto breaks = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n'));
    return breaks + (!rest.empty() && rest.back() != '\n' ? 1 : 0);
}

}  // namespace

template <typename T>
std::vector<T> read_numbers(std::string_view text, const read_options& options) {
    const detail::value_level_scope scope;
    detail::text_records source;
    source.text = text;
    list_reader_state r;
    r.text = &source;
    r.in = &source.in;
    std::vector<T> values;
    std::vector<std::size_t>* const counts = options.line_counts;
    if (counts != nullptr) counts->clear();
    std::string reason;
    const fetch_result fetched = detail::fetch_text_record(source, reason);
    if (fetched != fetch_result::ok) fetch_failed(r, fetched, reason);
    // One statement with as many items as the text has values; a repeat count's copies are
    // taken at once.
    for (;;) {
        T value = 0;
        read_item(r, value);
        if (r.outcome != read_status::ok || r.slash) break;
        const std::size_t copies = 1 + static_cast<std::size_t>(r.pending_copies);
        r.pending_copies = 0;
        if (copies > options.max_values - values.size()) {
            const std::string limit = std::to_string(options.max_values);
            read_failed(r, failure_place::item,
                        "More than " + limit + " values in item " + std::to_string(r.item_number) +
                            " of list input",
                        "more than " + limit + " values");
        }
        values.insert(values.end(), copies, value);
        if (counts != nullptr) {
            const auto line = static_cast<std::size_t>(source.in.line);
            if (counts->size() < line) counts->resize(line);
            (*counts)[line - 1] += copies;
        }
    }
    if (counts != nullptr)
        counts->resize(static_cast<std::size_t>(source.in.line) + lines_left(text, source.next));
    return values;
}

template RECIO_API std::vector<double> read_numbers<double>(std::string_view, const read_options&);
template RECIO_API std::vector<float> read_numbers<float>(std::string_view, const read_options&);

}  // namespace recio
