// Shortest digits as one integer without trailing zeros and the exponent of its last digit, the
// form in which a caller that does its own layout takes them. The choice is that of
// shortest_digits: the fast methods' candidates, the checked and exact methods behind them.
#pragma once

#include <bit>
#include <cstdint>

#include "numeric/binary_format.hpp"
#include "numeric/branch_free.hpp"
#include "numeric/shortest_binary32.hpp"
#include "numeric/shortest_binary64.hpp"

namespace recio::detail {

// significand * 10^exponent, the significand not a multiple of 10 (zero for zero, the infinities
// and NaN).
struct decimal_significand {
    std::uint64_t significand;
    std::int64_t exponent;
};

// Whether n is a multiple of 10^Step, with the quotient in q when it is. With b = 5^Step and
// m = n * b^-1 mod 2^W: for a multiple of b, m = n / b exactly, whose low Step bits are zero
// exactly when 2^Step divides it as well, and then rotating m right by Step bits gives
// n / 10^Step; for other n, m exceeds (2^W - 1) / b. So the rotation is at most
// (2^W - 1) / 10^Step exactly when 10^Step divides n (low bits left over land at the top, above
// that bound), and it is the quotient then.
template <typename Word, int Step>
[[gnu::always_inline]] inline bool is_multiple_of_pow10(Word n, Word& q) {
    constexpr Word five_step = [] {
        Word p = 1;
        for (int i = 0; i < Step; ++i) p *= 5;
        return p;
    }();
    // The inverse of an odd b modulo 2^W by Newton's iteration x -> x (2 - b x), which doubles
    // the bits that are right; b is its own inverse modulo 8.
    constexpr Word inverse = [] {
        Word x = five_step;
        for (int i = 0; i < 6; ++i) x *= Word(2 - five_step * x);
        return x;
    }();
    static_assert(Word(inverse * five_step) == 1);
    constexpr Word bound = Word(~Word{0}) / Word(five_step << Step);
    q = std::rotr(Word(n * inverse), Step);
    return q <= bound;
}

// Divides n by 10^Step when it is a multiple of it, without a branch, adding Step to zeros then.
template <typename Word, int Step>
[[gnu::always_inline]] inline void drop_zeros(Word& n, std::int64_t& zeros) {
    Word q;
    const bool divisible = is_multiple_of_pow10<Word, Step>(n, q);
    n = select(divisible, q, n);
    zeros = select(divisible, zeros + Step, zeros);
}

// n without its trailing zeros, at most sixteen of them, and their count added to exponent. Most
// values end in a digit other than zero, so one test (a branch) leaves them as they are; the rest
// take the quotients by 10^8, 10^4, 10^2 and 10 in turn, whichever divide.
template <typename Word>
[[gnu::always_inline]] inline decimal_significand without_zeros(Word n, std::int64_t exponent) {
    Word q;
    if (!is_multiple_of_pow10<Word, 1>(n, q)) [[likely]]
        return {n, exponent};
    ++exponent;
    drop_zeros<Word, 8>(q, exponent);
    drop_zeros<Word, 4>(q, exponent);
    drop_zeros<Word, 2>(q, exponent);
    drop_zeros<Word, 1>(q, exponent);
    return {q, exponent};
}

// What the fast methods leave undecided, from the digits of the checked and exact methods.
decimal_significand checked_decimal(std::uint64_t binary64_magnitude);
decimal_significand checked_decimal(std::uint32_t binary32_magnitude);

// The exact methods alone, for a finite non-zero magnitude: what the checked methods leave. They
// decide every value, and so can be tried on every kind of value.
decimal_significand exact_decimal(std::uint64_t binary64_magnitude);
decimal_significand exact_decimal(std::uint32_t binary32_magnitude);

// The shortest digits of a binary64 value, its sign ignored. The multiple of 10, when it is the
// choice, has at most 16 digits over 10 and so at most 15 trailing zeros; the nearest integer has
// none, as it is a multiple of 10 only when the multiple of 10 is the choice.
[[gnu::always_inline]] inline decimal_significand shortest_decimal(double v) {
    const std::uint64_t magnitude = magnitude_of(v);
    binary64_candidates c;
    if (!fast_binary64_candidates(magnitude, c)) [[unlikely]]
        return checked_decimal(magnitude);
    const std::uint64_t n = (c.tens & c.take_tens) | (c.nearest & ~c.take_tens);
    return without_zeros(n, c.k + std::int64_t(c.take_tens & 1));
}

// The same for binary32: the multiple of 10 over 10 has at most eight digits.
[[gnu::always_inline]] inline decimal_significand shortest_decimal(float v) {
    const std::uint32_t magnitude = magnitude_of(v);
    binary32_candidates c;
    if (!fast_binary32_candidates(magnitude, c)) [[unlikely]]
        return checked_decimal(magnitude);
    const auto n = std::uint32_t(select(c.take_tens, c.tens, c.nearest));
    return without_zeros(n, c.entry->k + std::int64_t(c.take_tens ? 1 : 0));
}

}  // namespace recio::detail
