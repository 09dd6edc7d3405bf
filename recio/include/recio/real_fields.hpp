// Fixed-width renderings of a real value: the exponent field and the fixed-point field.
// Every function here is pure: no state is kept between calls, so any thread may call them at once.
#pragma once

#include <string>

#include "recio/api.hpp"

namespace recio {

// Appends exactly w characters to out: x in an exponent field of width w with d decimals under
// scale factor k, from the exact value of x, ties to even. "NaN", "+Inf", "-Inf" right-justified;
// w asterisks when the text does not fit, when k is outside -d < k <= d + 1, or when the
// exponent's magnitude exceeds 999 (possible only with large |k|), for which no form exists.
// A float renders exactly as its (equal) widened double.
RECIO_API void put_exponent_field(std::string& out, double x, int w, int d, int k);
RECIO_API void put_exponent_field(std::string& out, float x, int w, int d, int k);

// Appends exactly w characters to out: x rounded to d decimals (ties to even, except that a
// magnitude of exactly one half with no decimals gives 1), right-justified, with the fit rules for
// a leading "-0" or "0"; w asterisks when it does not fit.
RECIO_API void put_fixed_field(std::string& out, double x, int w, int d);
RECIO_API void put_fixed_field(std::string& out, float x, int w, int d);

}  // namespace recio
