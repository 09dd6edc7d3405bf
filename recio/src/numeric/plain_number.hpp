// The number grammar of list input, and the scanner for plain numbers: the reals of tables, read
// a word of eight characters at a time, and their conversion to the nearest float or double.
//
// The grammar: an optional sign, a mantissa of digits with at most one point, an optional
// exponent, then a terminator: a blank, tab, carriage return, line feed, comma, slash or the end
// of the text. The mantissa may have no digit at all ("-", ".", ".e5" read as zero in list
// input, whose item reader takes a number only where it starts with a sign, digit or point). The
// exponent forms are a letter e, E, d or D with an optional sign, or a sign alone, then one or more
// digits ("1.5e-3", "1.5D+03", "1.5-3"). The usual exponent is the one tables write: the letter, a
// sign and one or two digits ("E-05"); the word paths read it at once.
//
// A plain number has at least one digit and at most 19 significant digits (leading zeros do not
// count), so that its mantissa is a 64-bit integer: scan_plain returns it as a decimal_mantissa.
// Everything else (a longer mantissa, a repeat count, a null value, an infinity or NaN, malformed
// text) is read the general way: by list input's item reader, which runs the same grammar
// (scan_unsigned_number) and keeps every digit as text.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/binary_format.hpp"
#include "numeric/branch_free.hpp"
#include "numeric/characters.hpp"
#include "numeric/digit_groups.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/short_paths.hpp"
#include "recio/decimal_to_binary.hpp"

namespace recio::detail {

// Decimal exponents are saturated here: far beyond both formats, yet far from int64 overflow
// even after adding the count of digits of the longest record.
inline constexpr std::int64_t exponent_saturation = 1'000'000'000'000'000;

// The characters that end a number (all below 64), one bit each.
inline constexpr std::uint64_t terminator_set =
    std::uint64_t(1) << ' ' | std::uint64_t(1) << '\t' | std::uint64_t(1) << '\r' |
    std::uint64_t(1) << '\n' | std::uint64_t(1) << ',' | std::uint64_t(1) << '/';

// 1 for the codes of the characters that end a plain number, 0 for every other byte: one load
// where a test of the set would take a comparison and a shift.
inline constexpr std::array<unsigned char, 256> terminator_codes = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned c = 0; c < 64; ++c) t[c] = (terminator_set >> c) & 1;
    return t;
}();

[[gnu::always_inline]] inline unsigned terminator_bit(std::uint64_t c) {
    return terminator_codes[c & 0xFF];
}

[[gnu::always_inline]] inline bool is_plain_terminator(const char* p, const char* end) {
    return p == end || terminator_bit(static_cast<unsigned char>(*p)) != 0;
}

inline constexpr std::uint64_t ascii_blanks = 0x2020202020202020ULL;

// The eight characters at p, the first in the lowest byte, with blanks for those at or past end:
// there the record ends, and a blank ends a number as the end of the record does. [end - 8, end)
// must lie in the record. Little-endian only. Near the end the eight are loaded ending at end
// and shifted down.
[[gnu::always_inline]] inline std::uint64_t load_word(const char* p, const char* end) {
    std::uint64_t v;
    if (end - p >= 8) {
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    std::memcpy(&v, end - 8, sizeof v);
    const auto left = static_cast<unsigned>(end - p);  // 0 to 7
    const unsigned half = 4 * (8 - left);              // half the shift down: 4 to 32
    return (v >> half >> half) | (ascii_blanks << (8 * left));
}

// Takes the run of digits at p into w (w becomes w * 10^n plus their value, modulo 2^64, for a
// run of n digits) and returns the end of the run; the text is [p, end), and all of [record, end)
// may be read. Eight characters at a time where eight can be loaded, the run's length within
// them taken from a mask of the bytes that are not digits. Near the end of the record the eight
// are loaded ending at end and shifted down, so that zeros (not digits) stand past the end.
[[gnu::always_inline]] inline const char* take_digits(const char* record, const char* p,
                                                      const char* end, std::uint64_t& w) {
    if constexpr (std::endian::native == std::endian::little) {
        for (;;) {
            std::uint64_t v;
            if (end - p >= 8) {
                std::memcpy(&v, p, sizeof v);
            } else if (end - record >= 8 && p != end) {
                std::memcpy(&v, end - 8, sizeof v);
                v >>= 8 * (8 - (end - p));
            } else {
                break;
            }
            const std::uint64_t x = v ^ ascii_zeros;
            const std::uint64_t not_digit = non_digit_bits(x);
            if (not_digit == 0) {
                w = w * powers_of_ten[8] + eight_digit_value(x);
                p += 8;
                continue;
            }
            const int n = std::countr_zero(not_digit) >> 3;
            // The end of a run (or an exponent's digits), most often short: then in two steps.
            if (n != 0)
                w = w * powers_of_ten[n] +
                    (n <= 4 ? four_digit_value(static_cast<std::uint32_t>(x) << (32 - 8 * n))
                            : eight_digit_value(x << (64 - 8 * n)));
            return p + n;
        }
    }
    for (; p != end && is_digit(*p); ++p) w = w * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

// The exponent at p, before end: a letter e, E, d or D and an optional sign, or a sign alone,
// then one or more digits. Returns the end of its digits with power set, or p where no whole
// exponent starts there.
[[gnu::always_inline]] inline const char* take_exponent(const char* record, const char* p,
                                                        const char* end, std::int64_t& power) {
    const char* const start = p;
    const int letter = lower(code_of(*p));
    if (letter == 'e' || letter == 'd')
        ++p;
    else if (*p != '+' && *p != '-')
        return start;
    bool minus = false;
    if (p != end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    const char* const digits = p;
    std::uint64_t e = 0;
    p = take_digits(record, p, end, e);
    if (p == digits) return start;
    if (p - digits <= 16) {
        power = static_cast<std::int64_t>(e);  // below 10^16, as the saturating loop has it
    } else {
        power = 0;
        for (const char* d = digits; d != p; ++d)
            if (power < exponent_saturation) power = power * 10 + (*d - '0');
    }
    if (minus) power = -power;
    return p;
}

// The exponent at p, where a character that is not a terminator follows a mantissa, and the
// terminator after it. Returns the position of that terminator, or nullptr.
[[gnu::always_inline]] inline const char* scan_exponent(const char* record, const char* p,
                                                        const char* end, std::int64_t& power) {
    const char* const after = take_exponent(record, p, end, power);
    return after != p && is_plain_terminator(after, end) ? after : nullptr;
}

// The optional exponent after a plain mantissa at p, then the number: mantissa with its exponent
// raised by the one written. nullptr when the exponent is malformed.
[[gnu::always_inline]] inline const char* finish_plain(const char* record, const char* p,
                                                       const char* end, decimal_mantissa mantissa,
                                                       decimal_mantissa& number) {
    std::int64_t power = 0;
    if (!is_plain_terminator(p, end)) {
        p = scan_exponent(record, p, end, power);
        if (p == nullptr) return nullptr;
    }
    mantissa.exponent += power;
    number = mantissa;
    return p;
}

// A number's text after its sign, as scan_unsigned_number reads it: the mantissa [significant,
// mantissa_end) from its first significant digit (leading zeros are not significant), the point
// in it or nullptr, and the exponent as written.
struct number_parts {
    const char* significant;
    const char* point;
    const char* mantissa_end;
    std::uint64_t value;                // of the significant digits, modulo 2^64
    std::ptrdiff_t significant_digits;  // their count
    std::int64_t fraction_digits;       // digits after the point, leading zeros included
    std::int64_t power;                 // the exponent written, 0 where there is none
    bool any_digit;                     // the mantissa has a digit, if only a zero
};

// The longest start of [p, end) that the number grammar takes without its terminator: a mantissa
// (digits with at most one point, possibly none) and an exponent where a whole one follows; all
// of [record, end) may be read. Returns the end of what it took. A run of digits at a time,
// leading zeros set apart from the significant digits, the value accumulated while they are
// scanned.
inline const char* take_unsigned_number(const char* record, const char* p, const char* end,
                                        number_parts& n) {
    const char* const start = p;
    while (p != end && *p == '0') ++p;
    std::uint64_t w = 0;
    n.significant = p;
    p = take_digits(record, p, end, w);
    n.significant_digits = p - n.significant;
    n.any_digit = p != start;
    n.point = nullptr;
    n.fraction_digits = 0;
    if (p != end && *p == '.') {
        n.point = p;
        const char* const fraction = ++p;
        if (n.significant_digits == 0) {
            while (p != end && *p == '0') ++p;
            n.significant = p;
        }
        const char* const kept = p;
        p = take_digits(record, p, end, w);
        n.significant_digits += p - kept;
        n.fraction_digits = p - fraction;
        n.any_digit = n.any_digit || p != fraction;
    }
    n.mantissa_end = p;
    n.value = w;
    n.power = 0;
    return p != end ? take_exponent(record, p, end, n.power) : p;
}

// The number grammar: at p, the number that take_unsigned_number takes, then a terminator or the
// end of the text [p, end). Returns the terminator's position, or nullptr where the text does not
// follow the grammar. scan_plain reads the usual shapes of tables in words before it and leaves
// the rest to this.
inline const char* scan_unsigned_number(const char* record, const char* p, const char* end,
                                        number_parts& n) {
    const char* const after = take_unsigned_number(record, p, end, n);
    return is_plain_terminator(after, end) ? after : nullptr;
}

// See scan_plain_real: the number grammar run by run, for what scan_plain does not read in
// words. A mantissa of more than 19 significant digits is left to the general way, which keeps
// every digit. Out of line: the word paths call it rarely, and inlined it would take registers
// from them.
[[gnu::noinline]] inline const char* scan_plain_by_runs(const char* record, const char* p,
                                                        const char* end, decimal_mantissa& number) {
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    number_parts n;
    const char* const after = scan_unsigned_number(record, p, end, n);
    if (after == nullptr || !n.any_digit || n.significant_digits > max_uint64_digits)
        return nullptr;
    number = {n.value, n.power - n.fraction_digits, negative};
    return after;
}

// scan_plain_by_runs into a number of its own, copied out: the caller's number is then never
// passed by address, and can stay in registers on the word paths.
[[gnu::always_inline]] inline const char* scan_plain_by_runs_copy(const char* record, const char* p,
                                                                  const char* end,
                                                                  decimal_mantissa& number) {
    decimal_mantissa own{};
    const char* const after = scan_plain_by_runs(record, p, end, own);
    number = own;
    return after;
}

// An exponent read from a word: its value and its length in characters.
struct word_exponent {
    std::int64_t power;
    unsigned length;
};

// The usual exponent, at the start of y as read_word_exponent takes it: a letter d, D, e or E,
// a sign, one to MaxDigits (2 or 3) digits and a terminator. yx is y xor '0' in each byte, and
// not_digit has the high bit of each byte of y that is not a digit, where y is the text's own
// (bytes beyond may be marked as digits). False for any other form, which read_word_exponent
// then reads. Three digits where 17-digit values are read (random values have them twice in
// three), two where a short number's word is read: there a third is rare and costs more.
template <unsigned MaxDigits>
[[gnu::always_inline]] inline bool read_usual_exponent(std::uint64_t y, std::uint64_t yx,
                                                       std::uint64_t not_digit, word_exponent& e) {
    static_assert(MaxDigits == 2 || MaxDigits == 3);
    // The letter with bit 5 set and bit 0 clear is 'd'; the sign less '+' is 0 or 2.
    if ((((((y & 0xFFFF) | 0x20) & 0xFFFE) - 0x2B64) & ~std::uint64_t{0x200}) != 0) return false;
    // Digits from byte 2 on, at most MaxDigits + 1 counted; the byte after them must be a
    // terminator of the text, not a byte beyond it (those are zero).
    constexpr std::uint64_t count_limit = std::uint64_t{0x80} << (8 * MaxDigits);
    const auto count =
        static_cast<unsigned>(std::countr_zero((not_digit >> 16) | count_limit) >> 3);
    const auto next = static_cast<unsigned>((y >> (16 + 8 * count)) & 0xFF);
    if (((count - 1 > MaxDigits - 1) | (terminator_bit(next) == 0)) != 0) return false;
    std::uint64_t value;
    if constexpr (MaxDigits == 2) {
        // Two digits as tens and units at once: 10 * tens + units in byte 1 of the product.
        const std::uint64_t digits = yx >> 16;
        value = count == 2 ? (((digits & 0xFFFF) * 0xA01) >> 8) & 0xFF : digits & 0xFF;
    } else {
        // The digits moved up to fill three bytes, hundreds first (zeros before a shorter one):
        // byte 1 of their product with 0xA01 is 10 * hundreds + tens, without a carry from byte 0.
        const std::uint64_t digits = ((yx >> 16) << (8 * (3 - count))) & 0xFFFFFF;
        value = (((digits * 0xA01) >> 8) & 0xFF) * 10 + (digits >> 16);
    }
    const auto power = static_cast<std::int64_t>(value);
    const bool minus = ((y >> 10) & 1) != 0;                // '-' has bit 2 set, '+' not
    e = {detail::select(minus, -power, power), 2 + count};  // the sign follows no pattern
    return true;
}

// The exponent at p, where a character that is not a terminator follows a mantissa, from y, the
// eight characters at p as load_word gives them: a letter d, D, e or E, a sign, or both, then
// digits and a terminator or the end of the record. False where the exponent is malformed or does
// not end within the word. The parts are found from the word's own bytes and mask at once, not
// one after the other.
[[gnu::always_inline]] inline bool read_word_exponent(std::uint64_t y, const char* p,
                                                      const char* end, word_exponent& e) {
    const auto c0 = static_cast<unsigned>(y & 0xFF);
    const unsigned letter = ((c0 | 0x20) - 'd') <= 1;
    const auto sign = static_cast<unsigned>((y >> (8 * letter)) & 0xFF);
    const unsigned from = letter + (((sign - '+') & ~2u) == 0);  // the first digit's byte
    // The digits, each byte xor '0', and the bytes that are not digits, from the first digit on;
    // the top byte stands for whatever the shift brought in.
    const std::uint64_t digits = (y ^ ascii_zeros) >> (8 * from);
    const std::uint64_t not_digit = non_digit_bits(y ^ ascii_zeros) >> (8 * from);
    const auto count = static_cast<unsigned>(std::countr_zero(not_digit | 1ULL << 63) >> 3);
    const unsigned length = from + count;  // past 8 where the shift brought in digits
    const bool ends = length < 8 ? terminator_bit(y >> (8 * length)) != 0 : end - p == 8;
    if (from == 0 || count == 0 || length > 8 || !ends) return false;
    const auto value = static_cast<std::int64_t>(eight_digit_value(digits << (64 - 8 * count)));
    e = {sign == '-' ? -value : value, length};
    return true;
}

// The optional exponent after a mantissa that a word path has scanned up to p, then the number: a
// terminator, or the exponent read from the word at p (the usual one with up to MaxDigits digits,
// else any that the word holds), else by scan_exponent. [end - 8, end) must lie in the record.
template <unsigned MaxDigits>
[[gnu::always_inline]] inline const char* finish_word_mantissa(const char* record, const char* p,
                                                               const char* end,
                                                               decimal_mantissa mantissa,
                                                               decimal_mantissa& number) {
    if (is_plain_terminator(p, end)) {
        number = mantissa;
        return p;
    }
    const std::uint64_t y = load_word(p, end);
    const std::uint64_t yx = y ^ ascii_zeros;
    word_exponent e;
    if (read_usual_exponent<MaxDigits>(y, yx, non_digit_bits(yx), e) ||
        read_word_exponent(y, p, end, e)) {
        mantissa.exponent += e.power;
        number = mantissa;
        return p + e.length;
    }
    return finish_plain(record, p, end, mantissa, number);
}

// A mantissa whose first word, up to p, was all digits or digits and a point: count digits, the
// last fraction_digits of them after the point, of value w. The run goes on into the word at p.
// start is where the number began, for scan_plain_by_runs. See scan_plain.
[[gnu::always_inline]] inline const char* scan_long_mantissa(
    const char* record, const char* start, const char* p, const char* end, std::uint64_t w,
    int count, std::int64_t fraction_digits, bool point, bool negative, decimal_mantissa& number) {
    const char* const run = p;
    const std::uint64_t y = load_word(p, end);
    const std::uint64_t yx = y ^ ascii_zeros;
    const std::uint64_t y_non_digit = non_digit_bits(yx);
    const int k = std::countr_zero(y_non_digit) >> 3;  // digits in the word
    word_exponent e;
    if (point & (k <= 3) &&
        read_usual_exponent<2>(y >> (8 * k), yx >> (8 * k), y_non_digit >> (8 * k), e)) {
        // The steady shape of tables of nine or ten significant digits, as in "-1.23456789E-05":
        // at most three more digits, then the usual exponent, all in this word, so the rest of
        // the number is not scanned in turn.
        const std::uint64_t more =
            four_digit_value(static_cast<std::uint32_t>(yx) << ((32 - 8 * k) & 31));
        w = w * powers_of_ten[k] + (k != 0 ? more : 0);
        number = {w, e.power - fraction_digits - k, negative};
        return p + k + e.length;
    }
    if (point & (k == 4)) {
        // The same for tables of eleven significant digits, as in "8.4018771715e-01": the usual
        // exponent of two digits fills the rest of the word, and the character after the word
        // (a blank at the end of the record) is its terminator.
        const std::uint64_t beyond = end - p > 8 ? code_of(p[8]) : ' ';
        if (read_usual_exponent<2>((y >> 32) | beyond << 32, yx >> 32, y_non_digit >> 32, e)) {
            w = w * powers_of_ten[4] + four_digit_value(static_cast<std::uint32_t>(yx));
            number = {w, e.power - fraction_digits - 4, negative};
            return p + 4 + e.length;
        }
    }
    // The digits of this word, then the rest of the run a word at a time.
    if (k == 8) {
        w = w * powers_of_ten[8] + eight_digit_value(yx);
        if (point) {
            // The steady shape of tables of sixteen or seventeen digits, as in
            // "-1.2345678901234567e-123": the run ends in the next word after at most four more
            // digits (nineteen in all), and the exponent follows in that word where it fits,
            // else in the word at it.
            const char* const third = p + 8;
            const std::uint64_t z = load_word(third, end);
            const std::uint64_t zx = z ^ ascii_zeros;
            const std::uint64_t z_non_digit = non_digit_bits(zx);
            const int j = std::countr_zero(z_non_digit) >> 3;  // digits in the word
            if (j <= 4) {
                const std::uint64_t last =
                    four_digit_value(static_cast<std::uint32_t>(zx) << ((32 - 8 * j) & 31));
                w = w * powers_of_ten[j] + (j != 0 ? last : 0);
                const char* const q = third + j;
                decimal_mantissa mantissa{w, -(fraction_digits + 8 + j), negative};
                const std::uint64_t after = z >> (8 * j);
                if (terminator_bit(after & 0xFF) != 0) {
                    number = mantissa;
                    return q;
                }
                if (read_usual_exponent<3>(after, zx >> (8 * j), z_non_digit >> (8 * j), e)) {
                    mantissa.exponent += e.power;
                    number = mantissa;
                    return q + e.length;
                }
                return finish_word_mantissa<3>(record, q, end, mantissa, number);
            }
        }
        p = take_digits(record, p + 8, end, w);
    } else {
        if (k != 0) w = w * powers_of_ten[k] + eight_digit_value(yx << (64 - 8 * k));
        p += k;
    }
    std::ptrdiff_t digits = count + (p - run);
    if (point) {
        fraction_digits += p - run;
    } else if (p != end && *p == '.') {
        const char* const fraction = ++p;
        p = take_digits(record, p, end, w);
        digits += p - fraction;
        fraction_digits = p - fraction;
    }
    if (digits > max_uint64_digits) return scan_plain_by_runs_copy(record, start, end, number);
    // After a mantissa with a point the exponent is read from its own word: after one that ends
    // in this word, as in "8.4018771715e-01", with at most two digits, as tables write it; after
    // a longer run, as in "-1.2345678901234567e-123", with up to three.
    const decimal_mantissa mantissa{w, -fraction_digits, negative};
    if (point & (k != 8)) return finish_word_mantissa<2>(record, p, end, mantissa, number);
    if (point) return finish_word_mantissa<3>(record, p, end, mantissa, number);
    return finish_plain(record, p, end, mantissa, number);
}

// See scan_plain_real. The first eight characters after the sign are taken as one word: the
// digits before the first character that is not one and, when that is the point, those after it
// up to the next. The characters after such a mantissa are taken from the same word where it
// holds them, else from the word at them: a terminator, or the exponent's letter, sign, digits
// and the terminator after them. The lengths of these parts vary from number to number without a
// pattern, so they are found from bit masks; whether there is a point and whether an exponent
// follows are branches, decided early. Leading zeros are counted with the other
// digits: only a mantissa of more than 19 digits in all needs them set apart. A mantissa that
// fills its word goes on a run at a time (long mantissas have a steady shape), and where it ends
// within the next word its exponent is read from a word too; a record of fewer than eight
// characters, a mantissa of more than 19 digits, an exponent that does not end within its word
// and malformed text are left to scan_plain_by_runs or its exponent reader.
[[gnu::always_inline]] inline const char* scan_plain(const char* record, const char* p,
                                                     const char* end, decimal_mantissa& number) {
    if constexpr (std::endian::native != std::endian::little) {
        return scan_plain_by_runs_copy(record, p, end, number);
    } else {
        if (end - record < 8) return scan_plain_by_runs_copy(record, p, end, number);
        if (p == end) return nullptr;
        const char* const start = p;
        const bool negative = *p == '-';
        p += negative || *p == '+';

        const std::uint64_t raw = load_word(p, end);
        const std::uint64_t x = raw ^ ascii_zeros;
        const std::uint64_t non_digit = non_digit_bits(x);
        if (non_digit == 0x8000 && (raw & 0xFF00) == '.' << 8) {
            // "1.234567", one digit, the point and six more: the first word of a table of seven
            // or more significant digits, whose run goes on into the next word.
#if defined(__SSE2__)
            // Seventeen of them, as in "-1.2345678901234567e-123": the sixteen after the point at
            // once, then the exponent from the word after them. Two of the sixteen are looked at
            // first, the tenth and the last, which shorter mantissas seldom have there.
            if (std::uint64_t fraction;
                end - p > 18 && is_digit(code_of(p[11])) && is_digit(code_of(p[17])) &&
                sixteen_digit_value(p + 2, fraction) && !is_digit(code_of(p[18]))) {
                const decimal_mantissa mantissa{(x & 0xFF) * powers_of_ten[16] + fraction, -16,
                                                negative};
                return finish_word_mantissa<3>(record, p + 18, end, mantissa, number);
            }
#endif
            const std::uint64_t digit_bytes = (x & 0xFF) | ((x >> 8) & 0x00FFFFFFFFFFFF00);
            return scan_long_mantissa(record, start, p + 8, end,
                                      eight_digit_value(digit_bytes << 8), 7, 6, true, negative,
                                      number);
        }
        const std::uint64_t first = non_digit & (0 - non_digit);  // high bit of its first byte
        const int n = std::countr_zero(non_digit) >> 3;  // digits before the first non-digit
        // n is 8 only where all eight are digits, and byte 0 is then not a point.
        const bool point = ((raw >> ((8 * n) & 63)) & 0xFF) == '.';
        const int next = std::countr_zero(non_digit ^ first) >> 3;
        // With a point, the digits after it move down one byte, over it.
        const std::uint64_t moved = point ? ~((first >> 7) - 1) : 0;
        const std::uint64_t digit_bytes = (x & ~moved) | ((x >> 8) & moved);
        const int taken = point ? next : n;  // characters of the word in the mantissa
        const int count = taken - point;     // digits among them
        if (count == 0) return nullptr;
        // Short mantissas, the most common in tables, in two steps rather than three.
        std::uint64_t w = count <= 4 ? four_digit_value(static_cast<std::uint32_t>(digit_bytes)
                                                        << (32 - 8 * count))
                                     : eight_digit_value(digit_bytes << (64 - 8 * count));
        std::int64_t fraction_digits = point ? next - n - 1 : 0;
        if (taken == 8) [[unlikely]] {
            return scan_long_mantissa(record, start, p + 8, end, w, count, fraction_digits, point,
                                      negative, number);
        }
        p += taken;

        // The characters after the mantissa, as far as the first word holds them (zeros past
        // it): a terminator, or the exponent. An exponent that the word does not hold is taken
        // from a word of its own.
        const std::uint64_t after = raw >> (8 * taken);
        if (terminator_bit(after & 0xFF) != 0) {
            number = {w, -fraction_digits, negative};
            return p;
        }
        word_exponent e;
        if (read_usual_exponent<2>(after, x >> (8 * taken), non_digit >> (8 * taken), e)) {
            number = {w, e.power - fraction_digits, negative};
            return p + e.length;
        }
        // Not the usual exponent, or not all of it in the first word: from the word at it.
        return finish_word_mantissa<2>(record, p, end, {w, -fraction_digits, negative}, number);
    }
}

// A plain real scanned and converted; value keeps what it had where nullptr is returned.
template <typename Real>
[[gnu::always_inline]] inline const char* scan_plain_value(const char* record, const char* p,
                                                           const char* end, Real& value) {
    decimal_mantissa number;
    const char* const after = scan_plain(record, p, end, number);
    if (after != nullptr) value = convert_mantissa<Real>(number);
    return after;
}

}  // namespace recio::detail
