// Fixed-capacity unsigned big integers for the exact paths of number conversion.
//
// The capacity is a template parameter in 64-bit limbs, chosen by each user to hold its widest
// value, so no arithmetic here allocates. Exceeding the capacity is a programming error and
// aborts. Internal to the library; the tests' exact references use it too.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

#include "numeric/integer_powers.hpp"
#include "numeric/uint128.hpp"

namespace recio::detail {

using limb = std::uint64_t;

template <int Capacity>
struct big_uint {
    std::array<limb, Capacity> limbs{};  // little-endian; limbs[size..] are zero
    int size = 0;

    constexpr big_uint() = default;
    constexpr explicit big_uint(std::uint64_t v) { set(v); }

    constexpr void set(std::uint64_t v) {
        limbs.fill(0);
        limbs[0] = v;
        size = v != 0 ? 1 : 0;
    }
    constexpr bool is_zero() const { return size == 0; }

    constexpr int bit_width() const {
        if (size == 0) return 0;
        return 64 * (size - 1) + std::bit_width(limbs[size - 1]);
    }

    constexpr void trim() {
        while (size > 0 && limbs[size - 1] == 0) --size;
    }
    constexpr void grow_to(int n) {
        if (n > Capacity) std::abort();
        if (n > size) size = n;
    }

    constexpr void add_small(std::uint64_t v) {
        int i = 0;
        while (v != 0) {
            if (i >= size) grow_to(i + 1);
            uint128 s = uint128(limbs[i]) + v;
            limbs[i] = limb(s);
            v = limb(s >> 64);
            ++i;
        }
    }

    constexpr void mul_small(std::uint64_t m) {
        if (m == 0) {
            set(0);
            return;
        }
        limb carry = 0;
        for (int i = 0; i < size; ++i) {
            uint128 p = uint128(limbs[i]) * m + carry;
            limbs[i] = limb(p);
            carry = limb(p >> 64);
        }
        if (carry != 0) {
            grow_to(size + 1);
            limbs[size - 1] = carry;
        }
    }

    constexpr void shift_left(int bits) {
        if (size == 0 || bits == 0) return;
        const int whole = bits / 64, part = bits % 64;
        const int old = size;
        grow_to(old + whole + (part != 0 ? 1 : 0));
        if (part == 0) {
            for (int i = old - 1; i >= 0; --i) limbs[i + whole] = limbs[i];
        } else {
            limbs[old + whole] = 0;
            for (int i = old - 1; i >= 0; --i) {
                limbs[i + whole + 1] |= limbs[i] >> (64 - part);
                limbs[i + whole] = limbs[i] << part;
            }
        }
        for (int i = 0; i < whole; ++i) limbs[i] = 0;
        trim();
    }

    constexpr void mul_pow5(int n) {
        for (; n >= max_pow5_64; n -= max_pow5_64)
            mul_small(std::uint64_t(powers_of_five[max_pow5_64]));
        if (n > 0) mul_small(std::uint64_t(powers_of_five[std::size_t(n)]));
    }
    constexpr void mul_pow10(int n) {
        mul_pow5(n);
        shift_left(n);
    }

    // this += other
    constexpr void add(const big_uint& other) {
        grow_to(other.size > size ? other.size : size);
        limb carry = 0;
        for (int i = 0; i < size; ++i) {
            uint128 s = uint128(limbs[i]) + (i < other.size ? other.limbs[i] : 0) + carry;
            limbs[i] = limb(s);
            carry = limb(s >> 64);
        }
        if (carry != 0) {
            grow_to(size + 1);
            limbs[size - 1] = carry;
        }
    }

    // this -= other; requires this >= other
    constexpr void sub(const big_uint& other) {
        limb borrow = 0;
        for (int i = 0; i < size; ++i) {
            limb o = i < other.size ? other.limbs[i] : 0;
            uint128 d = uint128(limbs[i]) - o - borrow;
            limbs[i] = limb(d);
            borrow = limb(d >> 64) != 0 ? 1 : 0;
        }
        trim();
    }

    // Divides by d (non-zero) in place and returns the remainder.
    constexpr std::uint64_t divmod_small(std::uint64_t d) {
        uint128 rem = 0;
        for (int i = size - 1; i >= 0; --i) {
            uint128 cur = (rem << 64) | limbs[i];
            limbs[i] = limb(cur / d);
            rem = cur % d;
        }
        trim();
        return std::uint64_t(rem);
    }
};

// -1, 0 or 1 as a is below, equal to or above b.
template <int C>
constexpr int compare(const big_uint<C>& a, const big_uint<C>& b) {
    if (a.size != b.size) return a.size < b.size ? -1 : 1;
    for (int i = a.size - 1; i >= 0; --i) {
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
}

// Sign of a * 10^k - b * 2^j, exactly: the powers of five go to one side, the powers of two to
// the side that has fewer.
template <int C>
int compare_scaled(big_uint<C> a, int k, big_uint<C> b, int j) {
    if (k >= 0)
        a.mul_pow5(k);
    else
        b.mul_pow5(-k);
    const int shift = k - j;
    if (shift >= 0)
        a.shift_left(shift);
    else
        b.shift_left(-shift);
    return compare(a, b);
}

// compare(a + b, c) without forming a + b in place.
template <int C>
constexpr int compare_sum(const big_uint<C>& a, const big_uint<C>& b, const big_uint<C>& c) {
    big_uint<C> s = a;
    s.add(b);
    return compare(s, c);
}

// The leading 128 bits of a non-zero number, shifted up when it is shorter: a = (high * 2^64 +
// low) * 2^(width - 128) plus what lies below them, nothing exactly when exact.
struct leading_bits {
    std::uint64_t high;
    std::uint64_t low;
    int width;  // a's bit width
    bool exact;
};

template <int C>
constexpr leading_bits leading_128(const big_uint<C>& a) {
    const int width = a.bit_width();
    // Bit i of a, zero below bit 0.
    auto bit = [&](int i) -> std::uint64_t {
        return i < 0 ? 0 : (a.limbs[std::size_t(i / 64)] >> (i % 64)) & 1;
    };
    leading_bits t{0, 0, width, true};
    for (int i = width - 1; i >= width - 64; --i) t.high = t.high << 1 | bit(i);
    for (int i = width - 65; i >= width - 128; --i) t.low = t.low << 1 | bit(i);
    for (int i = width - 129; i >= 0 && t.exact; --i) t.exact = bit(i) == 0;
    return t;
}

}  // namespace recio::detail
