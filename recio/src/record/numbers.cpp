// The value-level functions: one real from text and to text, and the records of list output for
// a span of values. They use no unit.
#include "recio/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "numeric/list_real.hpp"
#include "numeric/plain_number.hpp"
#include "recio/list_output.hpp"
#include "record/failure.hpp"
#include "record/unit_table.hpp"

namespace recio {

namespace {

using detail::list_real_max;
using detail::lower;
using detail::render_list_real;

// Significant digits that decide a conversion: halfway points between binary64 values have at
// most 767 of them, so the digits past these only tell whether the number lies above the ones
// kept, which one more nonzero digit says as well.
constexpr std::size_t deciding_digits = 800;

bool isxdigit_ascii(char c) {
    const int l = lower(static_cast<unsigned char>(c));
    return detail::is_digit(c) || (l >= 'a' && l <= 'f');
}

// "inf", "infinity", "nan" or "nan(hex digits)", letters in either case, at p: the end of the
// longest of them there, or p. nan is set for a NaN.
const char* take_exceptional(const char* p, const char* last, bool& nan) {
    auto take = [&](const char* q, std::string_view letters) -> const char* {
        for (char want : letters) {
            if (q == last || lower(static_cast<unsigned char>(*q)) != want) return nullptr;
            ++q;
        }
        return q;
    };
    if (const char* q = take(p, "inf")) {
        nan = false;
        const char* const longer = take(q, "inity");
        return longer != nullptr ? longer : q;
    }
    const char* q = take(p, "nan");
    if (q == nullptr) return p;
    nan = true;
    if (q != last && *q == '(') {
        const char* r = q + 1;
        while (r != last && isxdigit_ascii(*r)) ++r;
        if (r != last && *r == ')') return r + 1;
    }
    return q;
}

template <typename Real>
Real convert_parts(const detail::number_parts& n, bool negative) {
    const std::int64_t exponent = n.power - n.fraction_digits;
    if (n.significant_digits <= detail::max_uint64_digits)
        return detail::convert_mantissa<Real>(decimal_mantissa{n.value, exponent, negative});
    // The digits without the point, the first deciding_digits of them and a 1 for any nonzero
    // digit after those.
    char digits[deciding_digits + 1];
    std::size_t count = 0;
    std::int64_t dropped = 0;
    bool nonzero_dropped = false;
    for (const char* p = n.significant; p != n.mantissa_end; ++p) {
        if (*p == '.') continue;
        if (count < deciding_digits) {
            digits[count++] = *p;
        } else {
            ++dropped;
            nonzero_dropped = nonzero_dropped || *p != '0';
        }
    }
    if (nonzero_dropped) {
        digits[count++] = '1';
        --dropped;
    }
    const decimal_text number{digits, count, exponent + dropped, negative};
    if constexpr (sizeof(Real) == sizeof(float))
        return to_binary32(number);
    else
        return to_binary64(number);
}

// Copies size bytes, fewer than 8, with loads of a fixed size, none past the end of the source.
inline void copy_short(char* to, const char* from, std::size_t size) {
    if (size >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size != 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// ec for a value converted from a number whose mantissa is nonzero or not: infinity from a
// finite number and zero from a nonzero one are out of range.
template <typename Real>
std::errc range_of(Real value, bool nonzero) {
    return std::isinf(value) || (value == 0 && nonzero) ? std::errc::result_out_of_range
                                                        : std::errc{};
}

// real_from_chars for every other text: infinities and NaNs, mantissas of more than 19 digits,
// a value that something other than a terminator follows, no value. Out of line, so that the
// usual case keeps a small frame.
template <typename Real>
[[gnu::noinline]] from_chars_result from_chars_rest(const char* first, const char* last,
                                                    Real& value) {
    const char* p = first;
    bool negative = false;
    if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p != last && (lower(static_cast<unsigned char>(*p)) == 'i' ||
                      lower(static_cast<unsigned char>(*p)) == 'n')) {
        bool nan = false;
        const char* const after = take_exceptional(p, last, nan);
        if (after != p) {
            const Real v = nan ? std::numeric_limits<Real>::quiet_NaN()
                               : std::numeric_limits<Real>::infinity();
            value = negative ? -v : v;
            return {after, std::errc{}};
        }
    }
    // A value starts with a sign, a digit or a point; after a sign alone it is a zero.
    if (p == first && (p == last || (*p != '.' && !detail::is_digit(*p))))
        return {first, std::errc::invalid_argument};
    detail::number_parts n;
    const char* const end = p != last ? detail::take_unsigned_number(first, p, last, n) : p;
    if (end == p) {
        value = negative ? -Real(0) : Real(0);
        return {end, std::errc{}};
    }
    value = convert_parts<Real>(n, negative);
    return {end, range_of(value, n.significant_digits != 0)};
}

template <typename Real>
from_chars_result real_from_chars(const char* first, const char* last, Real& value) {
    // The plain forms of tables first, with list input's scanner that reads them a word at a
    // time: a number that the end of the text or a terminator follows is the longest value there.
    // It reads whole words within the text, so a text shorter than a word is read from a copy
    // followed by blanks, which end a number as the end of the text does.
    decimal_mantissa m;
    const char* after;
    if (last - first >= 8) {
        after = detail::scan_plain(first, first, last, m);
    } else {
        char padded[32];
        std::memset(padded, ' ', sizeof padded);
        copy_short(padded, first, static_cast<std::size_t>(last - first));
        after = detail::scan_plain(padded, padded, padded + sizeof padded, m);
        if (after != nullptr) after = first + (after - padded);
    }
    if (after != nullptr) {
        value = detail::convert_mantissa<Real>(m);
        return {after, range_of(value, m.digits != 0)};
    }
    return from_chars_rest(first, last, value);
}

template <typename Real>
to_chars_result real_to_chars(char* first, char* last, Real value) {
    // With room for the longest store, straight into the caller's buffer.
    if (static_cast<std::size_t>(last - first) >= list_real_max)
        return {first + render_list_real(value, first), std::errc{}};
    char* const end = detail::render_list_real_within(first, last, value);
    if (end == nullptr) return {last, std::errc::value_too_large};
    return {end, std::errc{}};
}

constexpr std::string_view record_too_long = "Writing more data than the record size (RECL)";

// One list output record of the values: a blank before each, then its text.
template <typename Value>
std::string list_record(std::span<const Value> values) {
    const detail::value_level_scope scope;
    std::string record;
    char text[list_real_max];
    for (const Value v : values) {
        std::size_t length;
        if constexpr (std::is_integral_v<Value>)
            length =
                static_cast<std::size_t>(std::to_chars(text, text + sizeof text, v).ptr - text);
        else
            length = render_list_real(v, text);
        if (record.size() + 1 + length > detail::default_record_limit) {
            io_failure f;
            f.reason = record_too_long;
            throw io_error(std::move(f), "record longer than the record limit");
        }
        record += ' ';
        record.append(text, length);
    }
    record += '\n';
    return record;
}

}  // namespace

from_chars_result from_chars(const char* first, const char* last, double& value) noexcept {
    return real_from_chars(first, last, value);
}

from_chars_result from_chars(const char* first, const char* last, float& value) noexcept {
    return real_from_chars(first, last, value);
}

to_chars_result to_chars(char* first, char* last, double value) noexcept {
    return real_to_chars(first, last, value);
}

to_chars_result to_chars(char* first, char* last, float value) noexcept {
    return real_to_chars(first, last, value);
}

std::string write_numbers(std::span<const double> values) {
    return list_record(values);
}

std::string write_numbers(std::span<const float> values) {
    return list_record(values);
}

std::string write_numbers(std::span<const std::int32_t> values) {
    return list_record(values);
}

}  // namespace recio
