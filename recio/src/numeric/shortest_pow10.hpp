// Powers of ten as 127-bit (binary64) and 63-bit (binary32) significands rounded up, built at
// compile time from exact integers, for scaling a value's rounding interval by 10^j.
#pragma once

#include <array>
#include <cstdint>

namespace recio::detail {

// floor(j * log2(10)) in 32-bit fixed point: 14267572527 / 2^32 lies within 1e-10 of log2(10).
// Checked below against the exact bit lengths of every table entry.
constexpr int floor_log2_pow10(int j) {
    return int((std::int64_t(j) * 14267572527) >> 32);
}

// 10^j = g * 2^(floor_log2_pow10(j) - 126) with g = high * 2^64 + low in [2^126, 2^127), rounded
// up: g - 1 < 10^j / 2^(...) <= g, and equal when 5^j fits in 127 bits.
struct pow10_127 {
    std::uint64_t high;
    std::uint64_t low;
};

// binary64 interval scales run from 10^-292 to 10^324.
constexpr int pow10_127_first = -292;
constexpr int pow10_127_last = 324;
constexpr int pow10_127_count = pow10_127_last - pow10_127_first + 1;

// binary32 interval scales run from 10^-31 to 10^45.
constexpr int pow10_63_first = -31;
constexpr int pow10_63_last = 45;
constexpr int pow10_63_count = pow10_63_last - pow10_63_first + 1;

namespace pow10_build {

// Enough limbs for 2^832 and 5^324 (753 bits).
constexpr int limbs = 14;
constexpr int negative_scale_bits = 832;  // floor(2^832 / 5^i) keeps over 127 bits for i <= 292
using number = std::array<std::uint64_t, limbs>;

constexpr int bit_length(const number& a) {
    for (int i = limbs - 1; i >= 0; --i) {
        if (a[i] != 0) {
            int n = 0;
            for (std::uint64_t w = a[i]; w != 0; w >>= 1) ++n;
            return 64 * i + n;
        }
    }
    return 0;
}

constexpr bool bit(const number& a, int i) {
    return i >= 0 && (a[i / 64] >> (i % 64) & 1) != 0;
}

constexpr void times_five(number& a) {
    unsigned __int128 carry = 0;
    for (auto& w : a) {
        const unsigned __int128 t = (unsigned __int128)w * 5 + carry;
        w = std::uint64_t(t);
        carry = t >> 64;
    }
}

constexpr void divide_by_five(number& a) {
    unsigned __int128 rest = 0;
    for (int i = limbs - 1; i >= 0; --i) {
        const unsigned __int128 t = rest << 64 | a[i];
        a[i] = std::uint64_t(t / 5);
        rest = t % 5;
    }
}

// The 127 bits of a from its leading bit down (zeros appended if a is shorter), and whether any
// set bit lies below them.
struct top_bits {
    std::uint64_t high;
    std::uint64_t low;
    bool dropped;
};

constexpr top_bits leading_127(const number& a) {
    const int n = bit_length(a);
    top_bits t{0, 0, false};
    for (int i = n - 1; i >= n - 127; --i) {
        t.high = t.high << 1 | t.low >> 63;
        t.low = t.low << 1 | (bit(a, i) ? 1 : 0);
    }
    for (int i = n - 128; i >= 0; --i) t.dropped = t.dropped || bit(a, i);
    return t;
}

struct table {
    std::array<pow10_127, pow10_127_count> entries;
    // floor(log2(10^j)) from the exact integers, to check floor_log2_pow10 against.
    std::array<int, pow10_127_count> exponents;
};

constexpr table build() {
    table t{};
    // j >= 0: 10^j = 5^j * 2^j, the leading bits of 5^j rounded up.
    number p{};
    p[0] = 1;
    for (int j = 0; j <= pow10_127_last; ++j) {
        const top_bits b = leading_127(p);
        const std::uint64_t low = b.low + (b.dropped ? 1 : 0);
        const std::uint64_t high = b.high + (b.dropped && low == 0 ? 1 : 0);
        t.entries[j - pow10_127_first] = {high, low};
        t.exponents[j - pow10_127_first] = j + bit_length(p) - 1;
        times_five(p);
    }
    // j = -i < 0: 10^-i = (2^832 / 5^i) * 2^(-832-i). The quotient is never an integer, so
    // rounding up its leading bits adds one to the truncated ones; floor(floor(x / 5) / ...)
    // equals floor(x / (5 * ...)), so dividing by five step by step is exact.
    number q{};
    q[negative_scale_bits / 64] = std::uint64_t{1} << (negative_scale_bits % 64);
    for (int i = 1; i <= -pow10_127_first; ++i) {
        divide_by_five(q);
        const top_bits b = leading_127(q);
        const std::uint64_t low = b.low + 1;
        const std::uint64_t high = b.high + (low == 0 ? 1 : 0);
        t.entries[-i - pow10_127_first] = {high, low};
        t.exponents[-i - pow10_127_first] = bit_length(q) - 1 - i - negative_scale_bits;
    }
    return t;
}

// Every exponent agrees with floor_log2_pow10, and no entry carried out of 127 bits when rounded
// up.
constexpr bool exponents_match(const table& t) {
    for (int j = pow10_127_first; j <= pow10_127_last; ++j) {
        if (t.exponents[j - pow10_127_first] != floor_log2_pow10(j)) return false;
        if (t.entries[j - pow10_127_first].high >> 62 != 1) return false;
    }
    return true;
}

}  // namespace pow10_build

namespace pow10_build {
inline constexpr table built = build();
static_assert(exponents_match(built));
}  // namespace pow10_build

inline constexpr std::array<pow10_127, pow10_127_count> pow10_127_table =
    pow10_build::built.entries;

// 10^j = g * 2^(floor_log2_pow10(j) - 62), g in [2^62, 2^63) rounded up. Rounding the 127-bit
// entry up again gives the same as rounding the exact value up once.
inline constexpr std::array<std::uint64_t, pow10_63_count> pow10_63_table = [] {
    std::array<std::uint64_t, pow10_63_count> t{};
    for (int j = pow10_63_first; j <= pow10_63_last; ++j) {
        const pow10_127 e = pow10_127_table[j - pow10_127_first];
        t[j - pow10_63_first] = e.high + (e.low != 0 ? 1 : 0);
    }
    return t;
}();

// No entry carries out of 63 bits, which would change its exponent.
static_assert([] {
    for (std::uint64_t g : pow10_63_table)
        if (g >> 62 != 1) return false;
    return true;
}());

}  // namespace recio::detail
