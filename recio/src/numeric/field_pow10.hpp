// 128-bit approximations of the powers of ten, computed at compile time.
//
// Entry s holds the 128-bit integer p (top bit set) and the binary exponent b with
// p <= 10^s / 2^b < p + 1: p is 10^s truncated to 128 significant bits. `exact` says the
// truncation dropped nothing. The table is built with plain multi-word arithmetic: repeated
// multiplication by 10 for s >= 0, and repeated floor division of 2^pow10_dividend_bits by 10
// for s < 0 (the floor of a floor quotient is the floor of the whole quotient, so every entry
// is a true truncation).
#pragma once

#include <array>
#include <cstdint>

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

namespace pow10_build {

// Working width in limbs: 10^342 has 1137 bits, and 2^1216 / 10^310 still has more than 128.
inline constexpr int limbs = 20;
inline constexpr int pow10_dividend_bits = 1216;

using number = std::array<std::uint64_t, limbs>;

constexpr int bit_length(const number& x) {
    for (int i = limbs - 1; i >= 0; --i) {
        if (x[i] != 0) return 64 * i + 64 - __builtin_clzll(x[i]);
    }
    return 0;
}

// Bits [from, from + 64) of x; positions below 0 read as zero.
constexpr std::uint64_t bits_at(const number& x, int from) {
    auto limb_at = [&](int i) { return i >= 0 && i < limbs ? x[i] : std::uint64_t(0); };
    const int i = from >= 0 ? from / 64 : -((-from + 63) / 64);
    const int part = from - 64 * i;
    if (part == 0) return limb_at(i);
    return (limb_at(i) >> part) | (limb_at(i + 1) << (64 - part));
}

constexpr void mul10(number& x) {
    std::uint64_t carry = 0;
    for (auto& limb : x) {
        const unsigned __int128 p = (unsigned __int128)limb * 10 + carry;
        limb = std::uint64_t(p);
        carry = std::uint64_t(p >> 64);
    }
}

constexpr void div10(number& x) {
    unsigned __int128 rem = 0;
    for (int i = limbs - 1; i >= 0; --i) {
        const unsigned __int128 cur = (rem << 64) | x[i];
        x[i] = std::uint64_t(cur / 10);
        rem = cur % 10;
    }
}

// The top 128 bits of x (x >= 1), its shift and whether the bits below were all zero.
constexpr pow10_entry top_bits(const number& x, int exponent_offset) {
    const int shift = bit_length(x) - 128;
    pow10_entry e{bits_at(x, shift + 64), bits_at(x, shift), shift + exponent_offset, true};
    for (int i = 0; i < shift; i += 64) {
        const int n = shift - i < 64 ? shift - i : 64;
        const std::uint64_t below = bits_at(x, i) << (64 - n);
        if (below != 0) e.exact = false;
    }
    return e;
}

constexpr std::array<pow10_entry, pow10_max - pow10_min + 1> make_table() {
    std::array<pow10_entry, pow10_max - pow10_min + 1> table{};
    number x{};
    x[0] = 1;
    for (int s = 0; s <= pow10_max; ++s) {
        table[s - pow10_min] = top_bits(x, 0);
        mul10(x);
    }
    number y{};
    y[pow10_dividend_bits / 64] = std::uint64_t(1) << (pow10_dividend_bits % 64);
    for (int s = -1; s >= pow10_min; --s) {
        div10(y);
        pow10_entry e = top_bits(y, -pow10_dividend_bits);
        e.exact = false;  // 10^s for s < 0 has no finite binary expansion
        table[s - pow10_min] = e;
    }
    return table;
}

}  // namespace pow10_build

inline constexpr std::array<pow10_entry, pow10_max - pow10_min + 1> pow10_table =
    pow10_build::make_table();

inline constexpr const pow10_entry& pow10_at(int s) {
    return pow10_table[s - pow10_min];
}

}  // namespace recio::detail
