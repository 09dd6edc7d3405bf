// Fixed-capacity unsigned big integers for the exact paths of number conversion.
//
// The capacity is a template parameter in 64-bit limbs, chosen by each user to hold its widest
// value, so no arithmetic here allocates. Exceeding the capacity is a programming error and
// aborts. Internal to the library; the tests' exact references use it too.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

namespace recio::detail {

using limb = std::uint64_t;
using wide_limb = unsigned __int128;

template <int Capacity>
struct big_uint {
    std::array<limb, Capacity> limbs{};  // little-endian; limbs[size..] are zero
    int size = 0;

    big_uint() = default;
    explicit big_uint(std::uint64_t v) { set(v); }

    void set(std::uint64_t v) {
        limbs.fill(0);
        limbs[0] = v;
        size = v != 0 ? 1 : 0;
    }
    bool is_zero() const { return size == 0; }

    int bit_length() const {
        if (size == 0) return 0;
        return 64 * (size - 1) + (64 - __builtin_clzll(limbs[size - 1]));
    }

    void trim() {
        while (size > 0 && limbs[size - 1] == 0) --size;
    }
    void grow_to(int n) {
        if (n > Capacity) std::abort();
        if (n > size) size = n;
    }

    void add_small(std::uint64_t v) {
        int i = 0;
        while (v != 0) {
            if (i >= size) grow_to(i + 1);
            wide_limb s = wide_limb(limbs[i]) + v;
            limbs[i] = limb(s);
            v = limb(s >> 64);
            ++i;
        }
    }

    void mul_small(std::uint64_t m) {
        if (m == 0) {
            set(0);
            return;
        }
        limb carry = 0;
        for (int i = 0; i < size; ++i) {
            wide_limb p = wide_limb(limbs[i]) * m + carry;
            limbs[i] = limb(p);
            carry = limb(p >> 64);
        }
        if (carry != 0) {
            grow_to(size + 1);
            limbs[size - 1] = carry;
        }
    }

    void shift_left(int bits) {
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

    void mul_pow5(int n) {
        constexpr std::uint64_t pow5_27 = 7450580596923828125ULL;  // largest power of 5 below 2^64
        for (; n >= 27; n -= 27) mul_small(pow5_27);
        std::uint64_t m = 1;
        for (; n > 0; --n) m *= 5;
        if (m != 1) mul_small(m);
    }
    void mul_pow10(int n) {
        mul_pow5(n);
        shift_left(n);
    }

    // this += other
    void add(const big_uint& other) {
        grow_to(other.size > size ? other.size : size);
        limb carry = 0;
        for (int i = 0; i < size; ++i) {
            wide_limb s = wide_limb(limbs[i]) + (i < other.size ? other.limbs[i] : 0) + carry;
            limbs[i] = limb(s);
            carry = limb(s >> 64);
        }
        if (carry != 0) {
            grow_to(size + 1);
            limbs[size - 1] = carry;
        }
    }

    // this -= other; requires this >= other
    void sub(const big_uint& other) {
        limb borrow = 0;
        for (int i = 0; i < size; ++i) {
            limb o = i < other.size ? other.limbs[i] : 0;
            wide_limb d = wide_limb(limbs[i]) - o - borrow;
            limbs[i] = limb(d);
            borrow = limb(d >> 64) != 0 ? 1 : 0;
        }
        trim();
    }

    // Divides by d (non-zero) in place and returns the remainder.
    std::uint64_t divmod_small(std::uint64_t d) {
        wide_limb rem = 0;
        for (int i = size - 1; i >= 0; --i) {
            wide_limb cur = (rem << 64) | limbs[i];
            limbs[i] = limb(cur / d);
            rem = cur % d;
        }
        trim();
        return std::uint64_t(rem);
    }
};

// -1, 0 or 1 as a is below, equal to or above b.
template <int C>
int compare(const big_uint<C>& a, const big_uint<C>& b) {
    if (a.size != b.size) return a.size < b.size ? -1 : 1;
    for (int i = a.size - 1; i >= 0; --i) {
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    }
    return 0;
}

// compare(a + b, c) without forming a + b in place.
template <int C>
int compare_sum(const big_uint<C>& a, const big_uint<C>& b, const big_uint<C>& c) {
    big_uint<C> s = a;
    s.add(b);
    return compare(s, c);
}

}  // namespace recio::detail
