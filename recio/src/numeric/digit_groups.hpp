// Eight (or four) decimal digits at once, one a byte in a 64-bit word, the first character in the
// lowest byte: the value of such a group and the mask of the bytes that are not digits; and
// sixteen at once in an SSE2 register.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// Whether the sixteen characters at p are all digits, and then their value (below 10^16). The
// digits are widened to 16-bit lanes and paired up by multiply-adds: (10, 1) gives the values of
// two digits, (100, 1) of four, (10000, 1) of eight, each in a lane wide enough for it.
[[gnu::always_inline]] inline bool sixteen_digit_value(const char* p, std::uint64_t& value) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i d = _mm_sub_epi8(text, _mm_set1_epi8('0'));
    // A digit's byte less '0' is at most 9 as an unsigned byte; any other byte's is not.
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    if (_mm_movemask_epi8(digit) != 0xFFFF) return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i ten_one = _mm_set1_epi32(0x0001000A);  // lanes 10, 1: the first digit times 10
    const __m128i two_front = _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), ten_one);
    const __m128i two_back = _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), ten_one);
    const __m128i four = _mm_madd_epi16(_mm_packs_epi32(two_front, two_back),
                                        _mm_set1_epi32(0x00010064));  // 100, 1
    const __m128i eight =
        _mm_madd_epi16(_mm_packs_epi32(four, four), _mm_set1_epi32(0x00012710));  // 10000, 1
    const auto halves = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eight));
    value = (halves & 0xFFFFFFFF) * 100000000 + (halves >> 32);
    return true;
}
#endif

}  // namespace recio::detail
