// Exact conversion of a decimal number to binary32 and binary64.
// Every function here is pure: no state is kept between calls, so any thread may call them at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "recio/api.hpp"

namespace recio {

// The number (-1)^negative times the integer d1 d2 ... dn times ten to the power exponent.
// The digits are ASCII '0' to '9' and may include leading and trailing zeros; count may be 0
// (the number is then zero, and digits may be null). Any number of digits and any exponent are
// allowed: values far outside the format become infinity or zero without further work.
struct decimal_text {
    const char* digits;
    std::size_t count;
    std::int64_t exponent;
    bool negative;
};

// The value nearest to the number in the target format, a tie going to the even significand;
// infinity past the largest finite value, zero (with the sign) at or below half the smallest
// subnormal. Rounds once, directly into the target format, and does not depend on the
// floating-point rounding mode.
RECIO_API float to_binary32(const decimal_text& number);
RECIO_API double to_binary64(const decimal_text& number);

// The number (-1)^negative times digits times ten to the power exponent, where digits is below
// 10^19 (at most 19 decimal digits, as a scanner accumulates them). Any exponent is allowed.
// The same result as the decimal_text form of the same number.
struct decimal_mantissa {
    std::uint64_t digits;
    std::int64_t exponent;
    bool negative;
};

RECIO_API float to_binary32(const decimal_mantissa& number);
RECIO_API double to_binary64(const decimal_mantissa& number);

}  // namespace recio
