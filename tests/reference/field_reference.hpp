// Exact reference renderings of the real-number fields, on big integers and digit strings.
//
// Slow and literal: the whole decimal expansion of the value is written out, rounded as a
// string and laid out by the field rules word for word. The tests compare the fast renderings
// of recio/real_fields.hpp against it.
#pragma once

#include <string>

namespace recio::reference {

// The exact decimal expansion of a double: |x| = integer.fraction, with no leading zeros in
// `integer` (empty below 1) and every digit of the fraction (it may end in zeros).
struct exact_decimal {
    bool negative = false;
    bool nan = false;
    bool infinite = false;
    std::string integer;
    std::string fraction;
};

exact_decimal expand(double x);

// The exponent field (width w, d decimals, scale factor k) and the fixed-point field (width w,
// d decimals) of the expanded value; always exactly w characters.
std::string exponent_field(const exact_decimal& x, int w, int d, int k);
std::string fixed_field(const exact_decimal& x, int w, int d);

inline std::string exponent_field(double x, int w, int d, int k) {
    return exponent_field(expand(x), w, d, k);
}
inline std::string fixed_field(double x, int w, int d) {
    return fixed_field(expand(x), w, d);
}

}  // namespace recio::reference
