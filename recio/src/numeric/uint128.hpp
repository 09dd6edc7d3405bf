// The 128-bit unsigned integer of the conversions and its bit width.
#pragma once

#include <bit>
#include <cstdint>

namespace recio::detail {

using uint128 = unsigned __int128;

// The number of bits of x without its leading zeros: std::bit_width for 128 bits.
constexpr int bit_width(uint128 x) {
    const auto high = std::uint64_t(x >> 64);
    return high != 0 ? 64 + std::bit_width(high) : std::bit_width(std::uint64_t(x));
}

}  // namespace recio::detail
