// Numbers to and from text, with no units: one value at a time, a whole text of list input, the
// records of list output and of formatted output. No function here keeps state or touches the
// unit table, so any thread may call them at once, also while statements run on another thread;
// none ends the process: bad input is reported by the result or by io_error, whatever
// throw_io_errors or the error mode says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "recio/api.hpp"
#include "recio/errors.hpp"

namespace recio {

struct from_chars_result {
    const char* ptr;
    std::errc ec;
};

struct to_chars_result {
    char* ptr;
    std::errc ec;
};

// Reads one real at the start of [first, last), in a form that list input accepts: an optional
// sign; digits with at most one point; an optional exponent, a letter E or D in either case with
// an optional sign, or a sign alone, then digits ("1.5e-3", "1D3", "1.0+3"); or Inf, Infinity,
// NaN or NaN(hex digits) in either case after the optional sign. No blank is skipped. As
// std::from_chars, it takes the longest start of the text that is a whole value and sets ptr
// past it: "1.5x" stops before the x, "1e" before the e, "infin" after "inf". A lone sign or
// point is a zero ("-" gives -0), as list input reads it. When no value starts at first, ec is
// std::errc::invalid_argument, ptr is first and value is unchanged. Every digit counts and the
// value is rounded once, from the text to the type (a float never through a double), to
// nearest, ties to even. A value beyond the type's range gives infinity, one too small for it
// zero, each with the sign, and ec std::errc::result_out_of_range.
RECIO_API from_chars_result from_chars(const char* first, const char* last, double& value) noexcept;
RECIO_API from_chars_result from_chars(const char* first, const char* last, float& value) noexcept;

// The longest text to_chars writes: "-0.0000012345678901234567".
inline constexpr std::size_t max_real_text_length = 25;

// Writes the text list output writes for the value, without its leading blank: the shortest
// digits that read back as the value, in fixed notation for decimal exponents from -6 to 6 and
// in exponent notation beyond ("0.1", "1234567.", "1.E+7", "-0.", "+Inf", "NaN"). Sets ptr past
// the text. When the text does not fit in [first, last), ec is std::errc::value_too_large, ptr
// is last and nothing is written past last.
RECIO_API to_chars_result to_chars(char* first, char* last, double value) noexcept;
RECIO_API to_chars_result to_chars(char* first, char* last, float value) noexcept;

// The most values read_numbers gives unless told otherwise.
inline constexpr std::size_t default_max_values = std::size_t{1} << 26;  // 67,108,864

struct read_options {
    // More values than this, counting each copy of a repeat count, fail the read: a text cannot
    // make the reader build more values than the caller allows.
    std::size_t max_values = default_max_values;
    // When set: cleared, then one entry per line of the text, how many values that line gave (the
    // copies of a repeat count count on the repeat count's line). Lines after a slash give none.
    std::vector<std::size_t>* line_counts = nullptr;
};

// Every value of text in the syntax of list input, in order, up to its end or a slash (the text
// after a slash is not read). A null value (",,", "3*") gives a zero; a repeat count "r*x" gives r
// copies of x. Lines may end in CR LF; a byte-order mark at the start is skipped. Bad input
// throws io_error, whose failure() has the list input reason ("Bad real number in item 3 of list
// input", items counting the values), the line, the column of the failing item's first character
// (both from 1) and the item's text; what() reads `bad real number "x3" at line 2, column 3`.
// Defined for double and float; a float is rounded once from the text.
template <typename T = double>
std::vector<T> read_numbers(std::string_view text, const read_options& options = {});

extern template RECIO_API std::vector<double> read_numbers<double>(std::string_view,
                                                                   const read_options&);
extern template RECIO_API std::vector<float> read_numbers<float>(std::string_view,
                                                                 const read_options&);

// The values as one list output record, with its line feed: " 0.1 2.5 1.E+7\n"; "\n" for none. A
// record longer than list output's record limit fails with io_error.
RECIO_API std::string write_numbers(std::span<const double> values);
RECIO_API std::string write_numbers(std::span<const float> values);
RECIO_API std::string write_numbers(std::span<const std::int32_t> values);

// The records that formatted output writes for the values, one item each, under layout, for
// example "(1p,6e12.4)", each record with its line feed. A layout that does not parse, or one
// whose next field cannot take a real (a text or integer field), throws io_error whose reason
// names the fault and shows the layout with a caret under it.
RECIO_API std::string format_records(std::span<const double> values, std::string_view layout);
RECIO_API std::string format_records(std::span<const float> values, std::string_view layout);

}  // namespace recio
