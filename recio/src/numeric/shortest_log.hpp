// Decimal exponents of binary powers, for choosing the scale of a value's rounding interval.
#pragma once

#include <cstdint>

namespace recio::detail {

// floor(log10(2^q)) and floor(log10(3/4 * 2^q)) in 32-bit fixed point: 1292913986 / 2^32 lies
// within 1.2e-10 of log10(2) and 536607788 / 2^32 within 1e-10 of -log10(3/4). Exact for
// |q| <= 1100; the tests check every such q against exact powers.
constexpr int floor_log10_pow2(int q) {
    return int((std::int64_t(q) * 1292913986) >> 32);
}
constexpr int floor_log10_three_quarters_pow2(int q) {
    return int((std::int64_t(q) * 1292913986 - 536607788) >> 32);
}

}  // namespace recio::detail
