// Shortest exact decimal form of a binary32 or binary64 value. Every function here is pure: no
// state is kept between calls, so any thread may call them at once.
#pragma once

#include <cstddef>

#include "recio/api.hpp"

namespace recio {

// The digits d1 d2 ... dn (ASCII, d1 never '0') and the exponent k of the decimal number
// d1.d2...dn times ten to the power k that list output writes for a value.
struct decimal_digits {
    char digits[17];
    int count;
    int exponent;
};

// For a positive finite v: the shortest digit string that reads back as v under round to
// nearest, ties to even; among strings of that length the one nearest to v, and of two equally
// near the one with the larger last digit. The rounding interval counts its ends as inside
// exactly when v's significand is even; a normal v with a zero stored fraction has half the gap
// below that it has above. The sign of v is ignored; for zero, infinities and NaN the result has
// no digits (count 0).
RECIO_API decimal_digits shortest_digits(float v);
RECIO_API decimal_digits shortest_digits(double v);

}  // namespace recio
