// List output's text of a binary64 value built plainly from the exact reference digits: fixed
// notation for decimal exponents -6 to 6, else one digit, the point, the rest and E with the
// signed exponent; "0." and "-0." for zeros, "+Inf", "-Inf", "NaN". The fast rendering is
// compared against it.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

#include "shortest_reference.hpp"

namespace recio::reference {

// The text for the digits d of a finite non-zero value.
inline std::string list_real_text(bool negative, const decimal_digits& d) {
    const std::string sign = negative ? "-" : "";
    const std::string digits(d.digits, std::size_t(d.count));
    const int k = d.exponent;
    if (k < -6 || k > 6) {
        return sign + digits.substr(0, 1) + "." + digits.substr(1) + "E" + (k < 0 ? "-" : "+") +
               std::to_string(std::abs(k));
    }
    if (k < 0) return sign + "0." + std::string(std::size_t(-k - 1), '0') + digits;
    const std::size_t whole = std::size_t(k + 1);
    if (digits.size() <= whole)
        return sign + digits + std::string(whole - digits.size(), '0') + ".";
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

inline std::string list_real_reference(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
    if (v == 0) return std::signbit(v) ? "-0." : "0.";
    return list_real_text(std::signbit(v), shortest_digits_reference(v));
}

}  // namespace recio::reference
