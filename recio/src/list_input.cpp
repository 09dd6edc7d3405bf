#include "recio/list_input.hpp"

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "exact_operation.hpp"
#include "recio/decimal_to_binary.hpp"

namespace recio {

namespace {

constexpr std::size_t input_block_size = 65536;
constexpr int record_end = '\n';
constexpr int end_marker = -1;
constexpr std::int64_t max_repeat = 200'000'000;
constexpr std::int64_t max_integer = 2147483647;
// Decimal exponents are saturated here: far beyond both formats, yet far from int64 overflow
// even after adding the count of digits of the longest record.
constexpr std::int64_t exponent_saturation = 1'000'000'000'000'000;

constexpr std::string_view end_of_file = "End of file";
constexpr std::string_view record_too_long = "Reading more data than the record size (RECL)";

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == record_end;
}
// A character of a record: its code as the scanner's next_char gives it.
int code_of(char c) {
    return static_cast<unsigned char>(c);
}
bool is_terminator(int c) {
    return is_blank(c) || c == '/' || c == ',' || c == end_marker;
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
int lower(int c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}
bool is_hex_digit(int c) {
    return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'f');
}

// Reason texts that cite the item number.
std::string item_reason(std::string_view before, int item, std::string_view after) {
    std::string s(before);
    s += std::to_string(item);
    s += after;
    return s;
}

// Reads the next block of the stream into its input buffer. False on a read error (errno set).
bool fill_input(unit_stream& s) {
    if (!s.input) s.input = std::make_unique<char[]>(input_block_size);
    for (;;) {
        ssize_t n = ::read(s.descriptor, s.input.get(), input_block_size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        s.input_begin = 0;
        s.input_end = static_cast<std::size_t>(n);
        if (n == 0) s.input_exhausted = true;
        return true;
    }
}

// The characters of one record, the line feed left out. See fetch_record for the outcome.
enum class fetch_result { ok, end, failed };

fetch_result fetch_record(unit& u, std::string& reason) {
    input_state& in = u.in;
    unit_stream& s = u.stream;
    if (in.have_record && in.end_of_input) {
        in.end_reported = true;
        reason = end_of_file;
        return fetch_result::end;
    }
    in.have_record = true;
    in.record = {};
    in.storage.clear();
    in.position = 0;
    in.handed_back_count = 0;
    in.end_of_input = false;
    const std::size_t limit = units().record_limit;
    std::size_t size = 0;   // characters of the record so far
    bool too_long = false;  // the record passes the limit; its characters are skipped
    bool stored = false;    // the record is being gathered in storage
    for (;;) {
        if (s.input_begin == s.input_end) {
            if (s.input_exhausted || !fill_input(s)) {
                // A stream that cannot be read is fatal even where bad input is not: the
                // input is lost, not malformed, and ending as if it had ended would report a
                // truncated table as a success.
                if (!s.input_exhausted) fatal_io_error(std::strerror(errno));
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
    if (too_long) {
        in.record = {};
        in.storage.clear();
        reason = record_too_long;
        return fetch_result::failed;
    }
    if (stored) in.record = in.storage;
    if (!in.end_of_input && !in.record.empty() && in.record.back() == '\r')
        in.record.remove_suffix(1);
    return fetch_result::ok;
}

// At most this many significant digits go into a 64-bit mantissa: 10^19 - 1 < 2^64.
constexpr std::ptrdiff_t max_mantissa_digits = 19;

// The characters that end a plain number (is_terminator's, all below 64), one bit each.
constexpr std::uint64_t terminator_set = std::uint64_t(1) << ' ' | std::uint64_t(1) << '\t' |
                                         std::uint64_t(1) << '\r' | std::uint64_t(1) << '\n' |
                                         std::uint64_t(1) << ',' | std::uint64_t(1) << '/';

// 1 for the codes of the characters that end a plain number, 0 for every other byte: one load
// where a test of the set would take a comparison and a shift.
constexpr std::array<unsigned char, 256> terminator_codes = [] {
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

constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};

// Value of eight digit values (0 to 9, one a byte, the first in the lowest byte).
[[gnu::always_inline]] inline std::uint64_t eight_digit_value(std::uint64_t v) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
}

// Value of four digit values (0 to 9, one a byte, the first in the lowest byte).
[[gnu::always_inline]] inline std::uint64_t four_digit_value(std::uint32_t v) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF;
    return (v * 100 + (v >> 16)) & 0xFFFF;
}

constexpr std::uint64_t ascii_zeros = 0x3030303030303030ULL;
constexpr std::uint64_t ascii_blanks = 0x2020202020202020ULL;

// The high bit of each byte of x that is not a digit, where x holds characters xor '0' (a digit
// byte is then 0 to 9): bytes at or above 0x80, or 10 to 0x7f.
[[gnu::always_inline]] inline std::uint64_t non_digit_bits(std::uint64_t x) {
    return (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
}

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

// The exponent at p, where a character that is not a terminator follows a mantissa: a letter e,
// E, d or D and an optional sign, or a sign alone, then digits and the terminator after them.
// Returns the position of that terminator, or nullptr.
[[gnu::always_inline]] inline const char* scan_exponent(const char* record, const char* p,
                                                        const char* end, std::int64_t& power) {
    const int letter = lower(code_of(*p));
    if (letter == 'e' || letter == 'd')
        ++p;
    else if (*p != '+' && *p != '-')
        return nullptr;
    bool minus = false;
    if (p != end && (*p == '+' || *p == '-')) minus = *p++ == '-';
    const char* const digits = p;
    std::uint64_t e = 0;
    p = take_digits(record, p, end, e);
    if (p == digits) return nullptr;
    if (p - digits <= 16) {
        power = static_cast<std::int64_t>(e);  // below 10^16, as the saturating loop has it
    } else {
        power = 0;
        for (const char* d = digits; d != p; ++d)
            if (power < exponent_saturation) power = power * 10 + (*d - '0');
    }
    if (!is_plain_terminator(p, end)) return nullptr;
    if (minus) power = -power;
    return p;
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

// See scan_plain_real: a run at a time, leading zeros set apart from the significant digits.
// The mantissa is accumulated while it is scanned; a longer one is left to the general way,
// which keeps every digit.
const char* scan_plain_by_runs(const char* record, const char* p, const char* end,
                               decimal_mantissa& number) {
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* const start = p;
    while (p != end && *p == '0') ++p;
    std::uint64_t w = 0;
    const char* const first = p;
    p = take_digits(record, p, end, w);
    std::ptrdiff_t significant = p - first;
    bool any_digit = p != start;
    std::int64_t fraction_digits = 0;
    if (p != end && *p == '.') {
        const char* const fraction = ++p;
        if (significant == 0)
            while (p != end && *p == '0') ++p;
        const char* const kept = p;
        p = take_digits(record, p, end, w);
        significant += p - kept;
        fraction_digits = p - fraction;
        any_digit = any_digit || p != fraction;
    }
    if (!any_digit || significant > max_mantissa_digits) return nullptr;
    return finish_plain(record, p, end, {w, -fraction_digits, negative}, number);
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
// a sign, one or two digits and a terminator. yx is y xor '0' in each byte, and not_digit has the
// high bit of each byte of y that is not a digit, where y is the text's own (bytes beyond may be
// marked as digits). False for any other form, which read_word_exponent then reads.
[[gnu::always_inline]] inline bool read_usual_exponent(std::uint64_t y, std::uint64_t yx,
                                                       std::uint64_t not_digit, word_exponent& e) {
    // The letter with bit 5 set and bit 0 clear is 'd'; the sign less '+' is 0 or 2.
    if ((((((y & 0xFFFF) | 0x20) & 0xFFFE) - 0x2B64) & ~std::uint64_t{0x200}) != 0) return false;
    // Digits from byte 2 on, at most three counted; the byte after them must be a terminator of
    // the text, not a byte beyond it (those are zero).
    const auto count = static_cast<unsigned>(std::countr_zero((not_digit >> 16) | 0x80000000) >> 3);
    const auto next = static_cast<unsigned>((y >> (16 + 8 * count)) & 0xFF);
    if (((count - 1 > 1) | (terminator_bit(next) == 0)) != 0) return false;
    // Two digits as tens and units at once: 10 * tens + units in byte 1 of the product.
    const std::uint64_t digits = yx >> 16;
    const auto value = static_cast<std::int64_t>(
        count == 2 ? (((digits & 0xFFFF) * 0xA01) >> 8) & 0xFF : digits & 0xFF);
    const bool minus = ((y >> 10) & 1) != 0;                // '-' has bit 2 set, '+' not
    e = {detail::select(minus, -value, value), 2 + count};  // the sign follows no pattern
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
// terminator, or the exponent read from the word at p, else the general way. [end - 8, end) must
// lie in the record.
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
    if (read_usual_exponent(y, yx, non_digit_bits(yx), e) || read_word_exponent(y, p, end, e)) {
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
        read_usual_exponent(y >> (8 * k), yx >> (8 * k), y_non_digit >> (8 * k), e)) {
        // The steady shape of tables of nine or ten significant digits, as in "-1.23456789E-05":
        // at most three more digits, then the usual exponent, all in this word, so the rest of
        // the number is not scanned in turn.
        const std::uint64_t more =
            four_digit_value(static_cast<std::uint32_t>(yx) << ((32 - 8 * k) & 31));
        w = w * powers_of_ten[k] + (k != 0 ? more : 0);
        number = {w, e.power - fraction_digits - k, negative};
        return p + k + e.length;
    }
    // The digits of this word, then the rest of the run a word at a time.
    if (k == 8) {
        w = w * powers_of_ten[8] + eight_digit_value(yx);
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
    if (digits > max_mantissa_digits) return scan_plain_by_runs_copy(record, start, end, number);
    // After a mantissa that ends in this word, as in "8.4018771715e-01", the exponent is read from
    // its own word; after a longer run, the general way costs no more.
    const decimal_mantissa mantissa{w, -fraction_digits, negative};
    if (point & (k != 8)) return finish_word_mantissa(record, p, end, mantissa, number);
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
        if (read_usual_exponent(after, x >> (8 * taken), non_digit >> (8 * taken), e)) {
            number = {w, e.power - fraction_digits, negative};
            return p + e.length;
        }
        // Not the usual exponent, or not all of it in the first word: from the word at it.
        return finish_word_mantissa(record, p, end, {w, -fraction_digits, negative}, number);
    }
}

// One list input statement in progress: character access and the failure path.
struct scanner {
    list_reader& r;
    input_state& in;
    // The last character next_char gave came from the record (or was its end), at position - 1.
    bool last_from_record = false;

    void fail(failure_kind kind, std::string_view reason) {
        if (r.outcome != read_status::ok) return;
        r.outcome = generate_error(kind, reason);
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
        switch (fetch_record(*r.source, reason)) {
            case fetch_result::ok:
                return next_char();
            case fetch_result::end:
                return end_marker;
            case fetch_result::failed:
                fail(failure_kind::other, reason);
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

    int skip_blanks() {
        int c;
        do {
            if (reading_record()) {
                last_from_record = false;
                const std::size_t size = in.record.size();
                while (in.position < size && is_blank(in.record[in.position])) ++in.position;
            }
            c = next_char();
        } while (is_blank(c));
        return c;
    }

    // Appends the run of digits that follows in the record to text, leaving out leading zeros
    // while text is empty when skip_zeros is set; returns the number of characters taken. Takes
    // nothing unless the record is being read directly.
    std::size_t take_digit_run(std::string& text, bool skip_zeros) {
        if (!reading_record()) return 0;
        last_from_record = false;
        const char* const start = in.record.data() + in.position;
        const char* const end = in.record.data() + in.record.size();
        const char* p = start;
        if (skip_zeros && text.empty())
            while (p != end && *p == '0') ++p;
        const char* const first = p;
        while (p != end && is_digit(*p)) ++p;
        text.append(first, static_cast<std::size_t>(p - first));
        in.position += static_cast<std::size_t>(p - start);
        return static_cast<std::size_t>(p - start);
    }
};

// The value of one item as read: null (the item stays as it was), a value, or a failure.
enum class value_result { null, value, failed };

struct real_value {
    bool special = false;  // an infinity or NaN, held in bits
    double special_value = 0;
};

value_result bad_integer(scanner& sc) {
    sc.fail(failure_kind::other,
            item_reason("Bad integer for item ", sc.r.item_number, " in list input"));
    return value_result::failed;
}

value_result bad_real(scanner& sc) {
    sc.fail(failure_kind::other,
            item_reason("Bad real number in item ", sc.r.item_number, " of list input"));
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
            sc.fail(failure_kind::other,
                    item_reason("Integer overflow while reading item ", sc.r.item_number, ""));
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
    const int item = sc.r.item_number;
    if (lower(c) == 'i') {
        if (!expect("nf")) {
            sc.fail(failure_kind::other,
                    item_reason("Bad infinity in item ", item, " of list input"));
            return value_result::failed;
        }
        int next = sc.next_char();
        if (lower(next) == 'i') {
            if (!expect("nity")) {
                sc.fail(failure_kind::other,
                        item_reason("Bad infinity in item ", item, " of list input"));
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
        sc.fail(failure_kind::other,
                item_reason("Bad not-a-number in item ", item, " of list input"));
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

// The rest of a real after its optional sign: mantissa, optional exponent, terminator. The
// digits go to the reader's number text without leading zeros; exponent is the power of ten that
// applies to them.
value_result read_real_rest(scanner& sc, int c, std::int64_t& exponent) {
    std::string& digits = sc.r.number_text;
    std::int64_t fraction_digits = 0;
    bool point = false;
    for (;; c = sc.next_char()) {
        if (is_digit(c)) {
            if (c != '0' || !digits.empty()) digits.push_back(static_cast<char>(c));
            const std::size_t run = 1 + sc.take_digit_run(digits, true);
            if (point) fraction_digits += static_cast<std::int64_t>(run);
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    std::int64_t power = 0;
    if (!is_terminator(c)) {
        const int letter = lower(c);
        if (letter == 'e' || letter == 'd')
            c = sc.next_char();
        else if (c != '+' && c != '-')
            return bad_real(sc);
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            c = sc.next_char();
        }
        if (!is_digit(c)) return bad_real(sc);
        for (; is_digit(c); c = sc.next_char())
            if (power < exponent_saturation) power = power * 10 + (c - '0');
        if (!is_terminator(c)) return bad_real(sc);
        if (negative) power = -power;
    }
    sc.hand_back(c);
    exponent = power - fraction_digits;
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
    return read_real_rest(sc, c, exponent);
}

template <typename Real>
Real convert(const std::string& digits, std::int64_t exponent, bool negative) {
    const decimal_text number{digits.data(), digits.size(), exponent, negative};
    if constexpr (sizeof(Real) == sizeof(float))
        return to_binary32(number);
    else
        return to_binary64(number);
}

// Most numbers of a table take Clinger's path (binary64) or the one binary64 product (binary32),
// here inline; the rest go through the full conversion.
template <typename Real>
[[gnu::always_inline]] inline Real convert(const decimal_mantissa& number) {
    if constexpr (sizeof(Real) == sizeof(float)) {
        if (std::uint32_t bits;
            detail::binary64_product_bits32(number.digits, number.exponent, bits))
            return std::bit_cast<float>(bits | std::uint32_t{number.negative} << 31);
        return detail::mantissa_to_binary32(number.digits, number.exponent, number.negative);
    } else {
        if (std::uint64_t bits; detail::exact_operation_bits(number.digits, number.exponent, bits))
            return std::bit_cast<double>(bits | std::uint64_t{number.negative} << 63);
        return detail::mantissa_to_binary64(number.digits, number.exponent, number.negative);
    }
}

// A plain real scanned and converted; value keeps what it had where nullptr is returned.
template <typename Real>
[[gnu::always_inline]] inline const char* scan_plain_value(const char* record, const char* p,
                                                           const char* end, Real& value) {
    decimal_mantissa number;
    const char* const after = scan_plain(record, p, end, number);
    if (after != nullptr) value = convert<Real>(number);
    return after;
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
void store_real(list_reader& r, const real_value& v, bool negative, std::int64_t exponent,
                bool keep, Item& item) {
    if (v.special)
        item = static_cast<Item>(v.special_value);
    else
        item = convert<Item>(r.number_text, exponent, negative);
    if (keep) {
        r.saved = list_reader::copy_kind::real;
        r.saved_digits = r.number_text;
        r.saved_exponent = exponent;
        r.saved_negative = negative;
    }
}

// Reads a value whose first character is c into the item. prefix_digits: the reader's number text
// already holds a run of digits that begins the value, and c is the character after it.
template <typename Item>
void read_value(list_reader& r, scanner& sc, int c, bool prefix_digits, bool after_repeat,
                Item& item) {
    if constexpr (kind_of<Item> == item_kind::integer) {
        std::int32_t v = 0;
        const value_result res =
            prefix_digits ? finish_integer(sc, false, c, v) : read_integer_value(sc, c, v);
        if (res != value_result::value) return;
        item = v;
        if (after_repeat) {
            r.saved = list_reader::copy_kind::integer;
            r.saved_integer = v;
        }
    } else {
        real_value v;
        bool negative = false;
        std::int64_t exponent = 0;
        value_result res;
        if (prefix_digits) {
            std::string& text = r.number_text;
            std::size_t zeros = 0;
            while (zeros < text.size() && text[zeros] == '0') ++zeros;
            text.erase(0, zeros);
            res = read_real_rest(sc, c, exponent);
        } else {
            res = read_real_value(sc, c, !after_repeat, v, negative, exponent);
        }
        if (res != value_result::value) return;
        store_real(r, v, negative, exponent, after_repeat, item);
    }
}

// Gives the item the next copy of the last repeat constant.
template <typename Item>
void take_copy(list_reader& r, scanner& sc, Item& item) {
    --r.pending_copies;
    if (r.saved == list_reader::copy_kind::null) return;
    const item_kind copy =
        r.saved == list_reader::copy_kind::integer ? item_kind::integer : item_kind::real;
    if (copy != kind_of<Item>) {
        std::string reason = "Read type ";
        reason += kind_name(copy);
        reason += " where ";
        reason += kind_name(kind_of<Item>);
        reason += " was expected for item ";
        reason += std::to_string(r.item_number);
        return sc.fail(failure_kind::other, reason);
    }
    if constexpr (kind_of<Item> == item_kind::integer)
        item = r.saved_integer;
    else
        item = convert<Item>(r.saved_digits, r.saved_exponent, r.saved_negative);
}

const char* skip_record_blanks(const char* p, const char* end) {
    while (p != end && is_blank(*p)) ++p;
    return p;
}

// How much of the separator before an item has been read: none of it, blanks and a comma (the
// first item counts as after a comma: a comma or slash there is a null value), or all of it.
enum class separator { pending, after_comma, done };

enum class separator_result { at_value, item_done, general };

// Reads the separator straight from the records, fetching the next one at a record's end, while
// nothing is handed back: at_value with the record's position at the value's first character
// (after a comma, that may still be a comma or slash: a null value), item_done after a slash or
// a failure to fetch a record, and general, with state telling how far it got, where the
// character-level reader must go on (nothing fetched yet after the end of the input or a
// consumed record end).
separator_result read_separator(list_reader& r, input_state& in, separator& state) {
    if (in.handed_back_count != 0 || in.end_reported || in.position > in.record.size())
        return separator_result::general;
    for (;;) {
        const char* const begin = in.record.data();
        const char* const end = begin + in.record.size();
        const char* p = skip_record_blanks(begin + in.position, end);
        in.position = static_cast<std::size_t>(p - begin);
        if (p == end) {
            // The record's end is a blank.
            if (in.end_of_input) return separator_result::general;
            std::string reason;
            const fetch_result fetched = fetch_record(*r.source, reason);
            if (fetched == fetch_result::ok) continue;
            r.outcome = generate_error(
                fetched == fetch_result::end ? failure_kind::end_of_input : failure_kind::other,
                reason);
            return separator_result::item_done;
        }
        if (state == separator::pending && *p == ',') {
            state = separator::after_comma;
            ++in.position;
            continue;
        }
        if (state == separator::pending && *p == '/') {
            ++in.position;
            r.slash = true;
            return separator_result::item_done;
        }
        state = separator::done;
        return separator_result::at_value;
    }
}

// The usual separator, taken before read_separator: blanks, then a character that is not a
// comma or slash in the same record, with nothing handed back. True with the record's position
// at that character; false, with at most blanks consumed, otherwise.
[[gnu::always_inline]] inline bool at_next_value(input_state& in) {
    if (in.handed_back_count != 0 || in.end_reported || in.position >= in.record.size())
        return false;
    const char* const begin = in.record.data();
    const char* const end = begin + in.record.size();
    const char* const p = skip_record_blanks(begin + in.position, end);
    in.position = static_cast<std::size_t>(p - begin);
    return p != end && *p != ',' && *p != '/';
}

// A plain real at the record's position, taken with the scanner for plain numbers. False, with
// nothing consumed, for anything else.
template <typename Real>
[[gnu::always_inline]] inline bool read_plain_value(input_state& in, Real& item) {
    const char* const begin = in.record.data();
    const char* const end = begin + in.record.size();
    const char* const after = scan_plain_value(begin, begin + in.position, end, item);
    if (after == nullptr) return false;
    in.position = static_cast<std::size_t>(after - begin);
    return true;
}

// The character-level reader, from where read_separator left the separator: a null value, a
// value, a repeat count with its value.
template <typename Item>
void read_general_item(list_reader& r, separator state, Item& item) {
    scanner sc{r, r.source->in};
    if (state == separator::pending) {
        // Blanks holding at most one comma, or a slash that ends the input.
        const int c = sc.skip_blanks();
        if (c == ',') {
            state = separator::after_comma;
        } else if (c == '/') {
            r.slash = true;
            return;
        } else {
            sc.hand_back(c);
        }
    }
    if (state == separator::after_comma) sc.hand_back(sc.skip_blanks());

    int c = sc.next_char();
    if (r.outcome != read_status::ok) return;
    if (is_blank(c) || c == '/' || c == ',') return sc.hand_back(c);  // a null value
    if (c == end_marker) return sc.fail(failure_kind::end_of_input, end_of_file);
    if (!is_digit(c)) return read_value(r, sc, c, false, false, item);

    // A run of digits directly followed by an asterisk is a repeat count.
    std::string& text = r.number_text;
    text.clear();
    for (; is_digit(c); c = sc.next_char()) {
        text.push_back(static_cast<char>(c));
        sc.take_digit_run(text, false);
    }
    if (c != '*') return read_value(r, sc, c, true, false, item);

    std::int64_t repeat = 0;
    for (char digit : text) {
        repeat = repeat * 10 + (digit - '0');
        if (repeat > max_repeat) break;
    }
    if (repeat == 0) {
        return sc.fail(failure_kind::other,
                       item_reason("Zero repeat count in item ", r.item_number, " of list input"));
    }
    if (repeat > max_repeat) {
        return sc.fail(failure_kind::other, item_reason("Repeat count overflow in item ",
                                                        r.item_number, " of list input"));
    }
    r.pending_copies = repeat - 1;
    c = sc.next_char();
    if (is_terminator(c)) {
        sc.hand_back(c);
        r.saved = list_reader::copy_kind::null;
        return;
    }
    r.saved = list_reader::copy_kind::none;
    read_value(r, sc, c, false, true, item);
    if (r.outcome != read_status::ok) r.pending_copies = 0;
}

// Reads one item: the separator before it, then a null value, a value, a repeat count with its
// value, or a copy of the last repeat constant.
template <typename Item>
void read_item(list_reader& r, Item& item) {
    if (r.outcome != read_status::ok) return;
    ++r.item_number;
    if (!r.first_item) {
        if (r.slash) return;
        if (r.pending_copies > 0) {
            scanner sc{r, r.source->in};
            return take_copy(r, sc, item);
        }
    }
    separator state = r.first_item ? separator::after_comma : separator::pending;
    r.first_item = false;
    input_state& in = r.source->in;
    if (at_next_value(in)) state = separator::done;
    switch (state == separator::done ? separator_result::at_value : read_separator(r, in, state)) {
        case separator_result::item_done:
            return;
        case separator_result::at_value:
            if constexpr (kind_of<Item> == item_kind::real) {
                if (read_plain_value(in, item)) return;
            }
            break;
        case separator_result::general:
            break;
    }
    read_general_item(r, state, item);
}

}  // namespace

void list_reader::start(int unit_number, statement_locus locus, statement_branches branches) {
    item_number = 0;
    first_item = true;
    slash = false;
    outcome = read_status::ok;
    pending_copies = 0;
    saved = copy_kind::none;
    source = begin_statement(unit_number, locus, transfer::read, branches);
    if (source == nullptr) {
        outcome = branches.error ? read_status::error : read_status::end;
        return;
    }
    std::string reason;
    switch (fetch_record(*source, reason)) {
        case fetch_result::ok:
            break;
        case fetch_result::end:
            outcome = generate_error(failure_kind::end_of_input, reason);
            break;
        case fetch_result::failed:
            outcome = generate_error(failure_kind::other, reason);
            break;
    }
}

void list_reader::get_integer(std::int32_t& item) {
    read_item(*this, item);
}
void list_reader::get_single(float& item) {
    read_item(*this, item);
}
void list_reader::get_double(double& item) {
    read_item(*this, item);
}

read_status list_reader::finish() {
    if (source == nullptr) return outcome;
    input_state& in = source->in;
    // The rest of the record is never read: the next statement starts with the next record.
    in.handed_back_count = 0;
    if (in.position <= in.record.size()) in.position = in.record.size() + 1;
    if (outcome == read_status::ok && item_number == 0 && in.end_of_input) {
        in.end_reported = true;
        outcome = generate_error(failure_kind::end_of_input, end_of_file);
    }
    return outcome;
}

const char* scan_plain_real(const char* record, const char* p, const char* end,
                            decimal_mantissa& number) {
    return scan_plain(record, p, end, number);
}

const char* scan_plain_real(const char* record, const char* p, const char* end, float& value) {
    return scan_plain_value(record, p, end, value);
}

const char* scan_plain_real(const char* record, const char* p, const char* end, double& value) {
    return scan_plain_value(record, p, end, value);
}

read_status read_text_record(int unit_number, statement_locus locus, statement_branches branches,
                             char* text, std::size_t length) {
    unit* u = begin_statement(unit_number, locus, transfer::read, branches);
    if (u == nullptr) return branches.error ? read_status::error : read_status::end;
    std::string reason;
    switch (fetch_record(*u, reason)) {
        case fetch_result::ok:
            break;
        case fetch_result::end:
            return generate_error(failure_kind::end_of_input, reason);
        case fetch_result::failed:
            return generate_error(failure_kind::other, reason);
    }
    input_state& in = u->in;
    if (in.record.empty() && in.end_of_input) {
        in.end_reported = true;
        return generate_error(failure_kind::end_of_input, end_of_file);
    }
    const std::size_t n = in.record.size() < length ? in.record.size() : length;
    std::memcpy(text, in.record.data(), n);
    std::memset(text + n, ' ', length - n);
    in.position = in.record.size() + 1;
    return read_status::ok;
}

}  // namespace recio
