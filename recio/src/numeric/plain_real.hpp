// The scanner of list input's usual case out of line: a plain real read straight from the record,
// for the tests and the benchmarks; list input itself runs the inline scanner of plain_number.hpp.
#pragma once

#include "recio/decimal_to_binary.hpp"

namespace recio::detail {

// A real in the plain form that tables use, scanned from p in the record [record, end): an
// optional sign, digits with at most one point and at most 19 significant digits (leading zeros
// do not count), an optional exponent (e, E, d or D and an optional sign, or a sign alone, then
// digits), and then a blank, tab, carriage return, comma, slash or the end of the record.
// Returns the position of that terminator with the number in number; nullptr for anything else
// (repeat counts, null values, infinities and NaNs, longer mantissas, malformed text), which
// list input then reads the general way. The number is the one the general way reads from the
// same text. Any character of [record, end) may be read.
const char* scan_plain_real(const char* record, const char* p, const char* end,
                            decimal_mantissa& number);

// The same, with the number converted: value becomes the nearest float or double, and keeps what
// it had where nullptr is returned.
const char* scan_plain_real(const char* record, const char* p, const char* end, float& value);
const char* scan_plain_real(const char* record, const char* p, const char* end, double& value);

}  // namespace recio::detail
