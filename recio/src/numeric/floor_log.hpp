// Floor logarithms of powers of two, five and ten in fixed point, for choosing powers of ten.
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

// floor(log2(5^q)) and floor(log2(10^q)) = q + floor(log2(5^q)) in 32-bit fixed point:
// 9972605231 / 2^32 lies within 1e-10 of log2(5). Checked against the exact bit widths of every
// entry of the power table.
constexpr int floor_log2_pow5(int q) {
    return int((std::int64_t(q) * 9972605231) >> 32);
}
constexpr int floor_log2_pow10(int q) {
    return floor_log2_pow5(q) + q;
}

}  // namespace recio::detail
