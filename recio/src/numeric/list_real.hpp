// List output's text of a real, inline for the list writer: the shortest digits of the fast
// methods (shortest_binary32.hpp, shortest_binary64.hpp) placed as list output writes them, fixed
// notation for decimal exponents from -6 to 6 ("0.0012", "12.5", "1.E+7" otherwise), in whole
// words. render_list_real (list_real.cpp) adds the values the fast methods leave.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "numeric/binary_format.hpp"
#include "numeric/shortest_binary32.hpp"
#include "numeric/shortest_binary64.hpp"
#include "numeric/table_over.hpp"

namespace recio::detail {

// The room that render_list_real needs at out: its longest text has 25 characters
// ("-0.0000012345678901234567"), and it stores whole words.
inline constexpr std::size_t list_real_max = 32;

// Writes a real as list output does (shortest exact digits, fixed notation for decimal exponents
// from -6 to 6, otherwise exponent notation) into out; returns the number of characters. out must
// have room for list_real_max characters: the text is stored in whole words, and bytes past the
// returned length, up to list_real_max from out, may be overwritten.
std::size_t render_list_real(double value, char* out);
std::size_t render_list_real(float value, char* out);

inline constexpr int fixed_notation_limit = 6;  // decimal exponents -6 to 6 are written without E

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

// A binary32 entry has its sizes in the form that digits_after_first takes: the text is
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
inline constexpr int binary32_first_exponent = -45;
inline constexpr int binary32_last_exponent = 38;

constexpr binary32_layout binary32_layout_for(int k) {
    const digit_layout d = digit_layout_for(k);
    binary32_layout l{};
    l.keep = d.keep;
    l.moved = d.moved;
    l.point = d.point;
    l.offset = d.offset;
    l.size_first = d.size_add + 1;
    l.least_mark = least_mark(int(d.size_least - d.size_add));
    if (!is_fixed_notation(k)) {
        const exponent_suffix suffix = exponent_suffix_for(k);
        l.suffix = suffix.word;
        l.suffix_length = suffix.length;
    }
    return l;
}

inline constexpr auto binary32_layouts =
    table_over<binary32_first_exponent, binary32_last_exponent>(binary32_layout_for);

// The text is built in two 64-bit words and stored whole, with the suffix after it: no branch
// depends on the value's digits or form. The stores reach up to 23 bytes past out, within the
// list_real_max bytes that every caller provides; what lies past the returned length is not
// part of the text.
[[gnu::always_inline]] inline std::size_t place_binary32(const binary32_digits& d,
                                                         std::uint32_t negative, char* out) {
    out[0] = '-';
    char* const p = out + negative;
    const digit_text digits = nine_digits(d.scaled);
    const binary32_layout& layout =
        binary32_layouts[std::size_t(d.exponent - binary32_first_exponent)];

    // The byte put in pushes the eighth digit out of the first word: the second word is the
    // eighth and ninth, from tail.
    const std::uint64_t text[2] = {put_in_point(digits.low, layout), digits.tail >> 8};
    put_prefix(p);
    std::memcpy(p + layout.offset, text, sizeof text);

    const std::int64_t size = digits_after_first(digits, layout.least_mark) + layout.size_first;
    std::memcpy(p + size, &layout.suffix, 4);  // the bytes of the suffix in memory order
    return static_cast<std::size_t>(p + size + layout.suffix_length - out);
}

// binary64 values use digit_layout with their seventeen-digit text (its digits, then '0'). All
// exponents below -6 share the entry of -7, all above 6 that of 7: the exponent notation, whose
// suffix comes from binary64_suffixes.
inline constexpr int binary64_form_first = -fixed_notation_limit - 1;
inline constexpr int binary64_form_last = fixed_notation_limit + 1;

inline constexpr auto binary64_layouts =
    table_over<binary64_form_first, binary64_form_last>(digit_layout_for);

// Decimal exponents of binary64 values, from the smallest subnormal to the largest finite.
inline constexpr int binary64_first_exponent = -324;
inline constexpr int binary64_last_exponent = 308;

// What each decimal exponent needs besides its digits, in one word: in the low five bytes the
// text after the digits (nothing in fixed notation, else "E", the sign and one to three digits),
// its characters in the order of their bytes; in the sixth the index of the exponent's entry in
// binary64_layouts; in the top byte the suffix's length. One load gives both, where choosing the
// entry by comparisons would take a chain of them.
inline constexpr int suffix_form_shift = 40;
inline constexpr int suffix_length_shift = 56;
inline constexpr auto binary64_suffixes =
    table_over<binary64_first_exponent, binary64_last_exponent>([](int k) {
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
[[gnu::always_inline]] inline std::size_t place_binary64(const binary64_digits& d,
                                                         std::uint64_t negative, char* out) {
    out[0] = '-';
    char* const p = out + negative;
    const seventeen_digits digits = digits_of(d.aligned);
    const std::uint64_t suffix =
        binary64_suffixes[std::size_t(d.exponent - binary64_first_exponent)];
    const digit_layout& layout = binary64_layouts[std::uint8_t(suffix >> suffix_form_shift)];

    // The first eight digits with the character put in; the rest of the text is the digits after
    // the first one, one place up.
    const std::uint64_t low = digits.first | digits.low << 8;
    const std::uint64_t head = put_in_point(low, layout);
    put_prefix(p);
    char* const text = p + layout.offset;
    store_rest(text + 2, digits);
    std::memcpy(text, &head, sizeof head);

    const std::int64_t size = text_size(digits.count, layout);
    std::memcpy(p + size, &suffix, 5);  // the bytes of the suffix in memory order
    return static_cast<std::size_t>(p + size + std::int64_t(suffix >> suffix_length_shift) - out);
}

static_assert(1 + 6 + 2 + 16 <= list_real_max && 1 + 24 + 5 <= list_real_max,
              "place_binary64 stores within list_real_max bytes");

// Each format's fast method and the placing of its digits, by the type of the value.
template <typename Real>
using format_digits =
    std::conditional_t<sizeof(Real) == sizeof(float), binary32_digits, binary64_digits>;

[[gnu::always_inline]] inline bool fast_digits(float value, binary32_digits& d) {
    return fast_binary32(magnitude_of(value), d);
}
[[gnu::always_inline]] inline bool fast_digits(double value, binary64_digits& d) {
    return fast_binary64(magnitude_of(value), d);
}
[[gnu::always_inline]] inline std::size_t place_digits(const binary32_digits& d, float value,
                                                       char* out) {
    return place_binary32(d, std::bit_cast<std::uint32_t>(value) >> 31, out);
}
[[gnu::always_inline]] inline std::size_t place_digits(const binary64_digits& d, double value,
                                                       char* out) {
    return place_binary64(d, std::bit_cast<std::uint64_t>(value) >> 63, out);
}

// The text of value as render_list_real writes it, into [first, last): the end of the text, or
// nullptr where it does not fit, and then nothing is written. Nothing is written at or past last
// whatever the room; with list_real_max characters of room the text is rendered in place.
char* render_list_real_within(char* first, char* last, double value);
char* render_list_real_within(char* first, char* last, float value);

}  // namespace recio::detail
