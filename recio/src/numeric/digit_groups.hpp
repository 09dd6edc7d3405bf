// Eight (or four) decimal digits at once, one a byte in a 64-bit word, the first character in the
// lowest byte: the value of such a group and the mask of the bytes that are not digits.
#pragma once

#include <cstdint>
#include <cstring>

namespace recio::detail {

inline constexpr std::uint64_t ascii_zeros = 0x3030303030303030ULL;

// The eight characters at p as a word, in memory order.
[[gnu::always_inline]] inline std::uint64_t load_eight(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Value of eight digit values (0 to 9, one a byte, the first in the lowest byte).
[[gnu::always_inline]] inline std::uint64_t eight_digit_value(std::uint64_t v) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
    v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
    return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
}

// Value of four digit values (0 to 9, one a byte, the first in the lowest byte).
[[gnu::always_inline]] inline std::uint64_t four_digit_value(std::uint32_t v) {
    v = (v * 10 + (v >> 8)) & 0x00FF00FF;
    return (v * 100 + (v >> 16)) & 0xFFFF;
}

// The high bit of each byte of x that is not a digit, where x holds characters xor '0' (a digit
// byte is then 0 to 9): bytes at or above 0x80, or 10 to 0x7f.
[[gnu::always_inline]] inline std::uint64_t non_digit_bits(std::uint64_t x) {
    return (((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | x) & 0x8080808080808080ULL;
}

}  // namespace recio::detail
