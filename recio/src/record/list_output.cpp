#include "recio/list_output.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "numeric/common.hpp"
#include "numeric/shortest_binary32.hpp"
#include "numeric/shortest_binary64.hpp"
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
using detail::transfer;
using detail::units;
using detail::write_held_record;
using detail::write_record;

constexpr char item_separator = ' ';
constexpr int fixed_notation_limit = 6;  // decimal exponents -6 to 6 are written without E
constexpr std::string_view record_too_long = "Writing more data than the record size (RECL)";

// NaN, an infinity or a zero: "NaN", "+Inf", "-Inf", "0.", "-0.".
template <typename Real>
std::size_t render_special(Real value, char* out) {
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
    std::memcpy(p, "0.", 2);
    return static_cast<std::size_t>(p + 2 - out);
}

// Where the digits of a value go, by the decimal exponent of its first digit. The digit text is
// written after a "0.000000" that it covers unless it starts further on, with one character put
// in after its first whole digits: keep selects the bytes of the first word of the text that stay
// in place, moved those that move up one place to make room for it. That character is the point,
// or for "0.0012", whole 0 at offset 3, the '0' of the prefix that it lands on ('.' for "0.12" at
// offset 1). The text is the larger of count + size_add and size_least characters long, for
// count digits; in exponent notation the suffix follows it.
struct digit_layout {
    std::uint64_t keep;
    std::uint64_t moved;
    std::uint64_t point;  // the character put in, at its place
    std::int64_t offset;
    std::int64_t size_add;
    std::int64_t size_least;
};

constexpr bool is_fixed_notation(int k) {
    return k >= -fixed_notation_limit && k <= fixed_notation_limit;
}

constexpr digit_layout digit_layout_for(int k) {
    digit_layout l{};
    const bool fixed = is_fixed_notation(k);
    const int whole = !fixed ? 1 : k >= 0 ? k + 1 : 0;
    l.keep = whole == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * whole);
    l.moved = ~(l.keep << 8 | 0xff);
    l.point = std::uint64_t(fixed && k < -1 ? '0' : '.') << (8 * whole);
    if (fixed && k < 0) {
        l.offset = -k;
        l.size_add = 1 - k;
        return l;
    }
    l.size_add = 1;
    l.size_least = whole + 1;
    return l;
}

// "E+7", "E-45", "E+308": the exponent part of the text for decimal exponent k, outside fixed
// notation; its characters in a word in the order of their bytes, and its length.
struct exponent_suffix {
    std::uint64_t word;
    int length;
};

constexpr exponent_suffix exponent_suffix_for(int k) {
    const int e = k < 0 ? -k : k;
    char suffix[5] = {'E', k < 0 ? '-' : '+', 0, 0, 0};
    int length = 2;
    if (e >= 100) suffix[length++] = static_cast<char>('0' + e / 100);
    if (e >= 10) suffix[length++] = static_cast<char>('0' + e / 10 % 10);
    suffix[length++] = static_cast<char>('0' + e % 10);
    std::uint64_t word = 0;
    for (int i = 0; i < length; ++i) word |= std::uint64_t(std::uint8_t(suffix[i])) << (8 * i);
    return {word, length};
}

// The first word of the digit text with its bytes kept or moved up one place and the character
// put in.
template <typename Layout>
[[gnu::always_inline]] constexpr std::uint64_t put_in_point(std::uint64_t first, const Layout& l) {
    return (first & l.keep) | (first << 8 & l.moved) | l.point;
}

// The length of the text of count digits, before its suffix.
[[gnu::always_inline]] constexpr std::int64_t text_size(std::int64_t count, const digit_layout& l) {
    const std::int64_t with_count = count + l.size_add;
    return with_count > l.size_least ? with_count : l.size_least;
}

// The "0.000000" that the digit text covers unless it starts further on.
[[gnu::always_inline]] inline void put_prefix(char* p) {
    constexpr char prefix[8] = {'0', '.', '0', '0', '0', '0', '0', '0'};
    std::memcpy(p, prefix, sizeof prefix);
}

// A binary32 entry has its sizes in the form that detail::digits_after_first takes: the text is
// max(count, size_least - size_add) + size_add characters long, with the least count as its mark
// and size_add with the first digit counted in. It carries its suffix too: "1.2E+7" is whole 1
// and suffix "E+7".
struct binary32_layout {
    std::uint64_t keep;
    std::uint64_t moved;
    std::uint64_t point;
    std::int64_t offset;
    std::int64_t size_first;  // size_add + 1
    std::uint64_t least_mark;
    std::int64_t suffix_length;
    std::uint64_t suffix;  // the exponent part, in the order of its characters
};

static_assert(sizeof(binary32_layout) == 64, "entries are found with a shift");

// Decimal exponents of binary32 values, from the smallest subnormal to the largest finite.
constexpr int binary32_first_exponent = -45;
constexpr int binary32_last_exponent = 38;

constexpr binary32_layout layout_for(int k) {
    const digit_layout d = digit_layout_for(k);
    binary32_layout l{};
    l.keep = d.keep;
    l.moved = d.moved;
    l.point = d.point;
    l.offset = d.offset;
    l.size_first = d.size_add + 1;
    l.least_mark = detail::least_mark(int(d.size_least - d.size_add));
    if (!is_fixed_notation(k)) {
        const exponent_suffix suffix = exponent_suffix_for(k);
        l.suffix = suffix.word;
        l.suffix_length = suffix.length;
    }
    return l;
}

constexpr auto binary32_layouts =
    detail::table_over<binary32_first_exponent, binary32_last_exponent>(layout_for);

// The text is built in two 64-bit words and stored whole, with the suffix after it: no branch
// depends on the value's digits or form. The stores reach up to 23 bytes past out, within the
// list_real_max bytes that every caller provides; what lies past the returned length is not
// part of the text.
[[gnu::always_inline]] inline std::size_t place_binary32(const detail::binary32_digits& d,
                                                         std::uint32_t negative, char* out) {
    out[0] = '-';
    char* const p = out + negative;
    const detail::digit_text digits = detail::nine_digits(d.scaled);
    const binary32_layout& layout =
        binary32_layouts[std::size_t(d.exponent - binary32_first_exponent)];

    // The byte put in pushes the eighth digit out of the first word: the second word is the
    // eighth and ninth, from tail.
    const std::uint64_t text[2] = {put_in_point(digits.low, layout), digits.tail >> 8};
    put_prefix(p);
    std::memcpy(p + layout.offset, text, sizeof text);

    const std::int64_t size =
        detail::digits_after_first(digits, layout.least_mark) + layout.size_first;
    std::memcpy(p + size, &layout.suffix, 4);  // the bytes of the suffix in memory order
    return static_cast<std::size_t>(p + size + layout.suffix_length - out);
}

// The values that the fast method leaves undecided, and those that are not finite or zero.
[[gnu::noinline]] std::size_t render_rest(float value, char* out) {
    const std::uint32_t magnitude = detail::magnitude_of(value);
    if (!detail::is_finite_nonzero<float>(magnitude)) return render_special(value, out);
    return place_binary32(detail::checked_binary32(magnitude),
                          std::bit_cast<std::uint32_t>(value) >> 31, out);
}

// binary64 values use digit_layout with their seventeen-digit text (its digits, then '0'). All
// exponents below -6 share the entry of -7, all above 6 that of 7: the exponent notation, whose
// suffix comes from binary64_suffixes.
constexpr int binary64_form_first = -fixed_notation_limit - 1;
constexpr int binary64_form_last = fixed_notation_limit + 1;

constexpr auto binary64_layouts =
    detail::table_over<binary64_form_first, binary64_form_last>(digit_layout_for);

// Decimal exponents of binary64 values, from the smallest subnormal to the largest finite.
constexpr int binary64_first_exponent = -324;
constexpr int binary64_last_exponent = 308;

// What each decimal exponent needs besides its digits, in one word: in the low five bytes the
// text after the digits (nothing in fixed notation, else "E", the sign and one to three digits),
// its characters in the order of their bytes; in the sixth the index of the exponent's entry in
// binary64_layouts; in the top byte the suffix's length. One load gives both, where choosing the
// entry by comparisons would take a chain of them.
constexpr int suffix_form_shift = 40;
constexpr int suffix_length_shift = 56;
constexpr auto binary64_suffixes =
    detail::table_over<binary64_first_exponent, binary64_last_exponent>([](int k) {
        const int form = k < binary64_form_first  ? binary64_form_first
                         : k > binary64_form_last ? binary64_form_last
                                                  : k;
        const std::uint64_t index = std::uint64_t(form - binary64_form_first) << suffix_form_shift;
        if (is_fixed_notation(k)) return index;
        const exponent_suffix suffix = exponent_suffix_for(k);
        return suffix.word | index | std::uint64_t(suffix.length) << suffix_length_shift;
    });

// The text is built in words and stored whole, with the suffix after it: no branch depends on
// the value's digits or form. The stores stay within the first 30 bytes from out (25 for a sign,
// "0.00000" and the digits, five for a suffix after 24 characters of text), within the
// list_real_max bytes that every caller provides; what lies past the returned length is not part
// of the text.
[[gnu::always_inline]] inline std::size_t place_binary64(const detail::binary64_digits& d,
                                                         std::uint64_t negative, char* out) {
    out[0] = '-';
    char* const p = out + negative;
    const detail::seventeen_digits digits = detail::digits_of(d.aligned);
    const std::uint64_t suffix =
        binary64_suffixes[std::size_t(d.exponent - binary64_first_exponent)];
    const digit_layout& layout = binary64_layouts[std::uint8_t(suffix >> suffix_form_shift)];

    // The first eight digits with the character put in; the rest of the text is the digits after
    // the first one, one place up.
    const std::uint64_t low = digits.first | digits.low << 8;
    const std::uint64_t head = put_in_point(low, layout);
    put_prefix(p);
    char* const text = p + layout.offset;
    detail::store_rest(text + 2, digits);
    std::memcpy(text, &head, sizeof head);

    const std::int64_t size = text_size(digits.count, layout);
    std::memcpy(p + size, &suffix, 5);  // the bytes of the suffix in memory order
    return static_cast<std::size_t>(p + size + std::int64_t(suffix >> suffix_length_shift) - out);
}

static_assert(1 + 6 + 2 + 16 <= list_real_max && 1 + 24 + 5 <= list_real_max,
              "place_binary64 stores within list_real_max bytes");

// The values that the fast method leaves undecided, and those that are not finite or zero.
[[gnu::noinline]] std::size_t render_rest(double value, char* out) {
    const std::uint64_t magnitude = detail::magnitude_of(value);
    if (!detail::is_finite_nonzero<double>(magnitude)) return render_special(value, out);
    return place_binary64(detail::checked_binary64(magnitude),
                          std::bit_cast<std::uint64_t>(value) >> 63, out);
}

// Each format's fast method and the placing of its digits, by the type of the value.
template <typename Real>
using format_digits = std::conditional_t<sizeof(Real) == sizeof(float), detail::binary32_digits,
                                         detail::binary64_digits>;

[[gnu::always_inline]] inline bool fast_digits(float value, detail::binary32_digits& d) {
    return detail::fast_binary32(detail::magnitude_of(value), d);
}
[[gnu::always_inline]] inline bool fast_digits(double value, detail::binary64_digits& d) {
    return detail::fast_binary64(detail::magnitude_of(value), d);
}
[[gnu::always_inline]] inline std::size_t place_digits(const detail::binary32_digits& d,
                                                       float value, char* out) {
    return place_binary32(d, std::bit_cast<std::uint32_t>(value) >> 31, out);
}
[[gnu::always_inline]] inline std::size_t place_digits(const detail::binary64_digits& d,
                                                       double value, char* out) {
    return place_binary64(d, std::bit_cast<std::uint64_t>(value) >> 63, out);
}

// The common case has no call and no branch but those that leave it; the fast methods leave
// zero, the infinities and NaN to the rest as well.
template <typename Real>
std::size_t render_binary(Real value, char* out) {
    format_digits<Real> d;
    if (!fast_digits(value, d)) [[unlikely]]
        return render_rest(value, out);
    return place_digits(d, value, out);
}

}  // namespace

std::size_t render_list_real(double value, char* out) {
    return render_binary(value, out);
}
std::size_t render_list_real(float value, char* out) {
    return render_binary(value, out);
}

void list_writer::start(int unit_number, statement_locus locus) {
    list_writer_state& w = detail::list_writer_access::of(*this);
    w.target = begin_statement(unit_number, locus, transfer::write);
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
    const std::size_t limit = units().record_limit;
    w.room = room < limit ? room : limit;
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
    format_digits<Real> d;
    if (w.length + 1 + list_real_max > w.room || !fast_digits(value, d)) [[unlikely]]
        return put_real_rest(w, value);
    char* const p = w.held + w.length;
    const std::size_t n = 1 + place_digits(d, value, p + 1);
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

void list_writer::finish() {
    list_writer_state& w = detail::list_writer_access::of(*this);
    if (w.failed) return;
    bool written;
    if (w.length < w.room) {
        w.held[w.length] = '\n';
        written = write_held_record(*w.target, w.length + 1);
    } else {
        move_to_record(w);
        written = write_record(*w.target, w.target->record);
    }
    if (written) end_write_statement(*w.target);
}

}  // namespace recio
