// The powers of ten for the real-number fields: 10^s truncated to 128 bits, with its binary
// exponent and whether the truncation dropped nothing, taken from the power table.
//
// Entry s holds the 128-bit integer p (top bit set) and the binary exponent b with
// p <= 10^s / 2^b < p + 1.
#pragma once

#include <array>
#include <cstdint>

#include "numeric/pow5_table.hpp"
#include "numeric/table_over.hpp"

namespace recio::detail {

struct pow10_entry {
    std::uint64_t high;
    std::uint64_t low;
    int binary_exponent;
    bool exact;
};

// The exponent field's fast path needs 10^s for s = n - 1 - e with at most 18 digits n and a
// decimal exponent e of a double (-324 .. 308), and s - 1 on a retry.
inline constexpr int pow10_min = -310;
inline constexpr int pow10_max = 342;
static_assert(pow10_min >= pow5_min_exponent && pow10_max <= pow5_max_exponent);

inline constexpr std::array<pow10_entry, pow10_max - pow10_min + 1> pow10_table =
    table_over<pow10_min, pow10_max>([](int s) {
        const pow5_entry& t = pow5_approximation(s);
        return pow10_entry{t.hi, t.lo, pow5_binary_exponent(s) + s, pow5_is_exact(s)};
    });

inline constexpr const pow10_entry& pow10_at(int s) {
    return pow10_table[std::size_t(s - pow10_min)];
}

}  // namespace recio::detail
