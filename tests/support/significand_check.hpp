// Whether a significand and the exponent of its last digit give the same digits as a
// decimal_digits, for the checks of the integer form of the shortest digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <recio/shortest_digits.hpp>
#include <string>

#include "numeric/shortest_decimal.hpp"

inline bool same_significand(const recio::detail::decimal_significand& d,
                             const recio::decimal_digits& x) {
    const std::string digits = std::to_string(d.significand);
    return digits == std::string(x.digits, std::size_t(x.count)) &&
           d.exponent + std::int64_t(digits.size()) - 1 == x.exponent;
}
