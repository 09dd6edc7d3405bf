#include "numeric/list_real.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/binary_format.hpp"

namespace recio::detail {
namespace {

// NaN, an infinity or a zero: "NaN", "+Inf", "-Inf", "0.", "-0.".
template <typename Real>
std::size_t render_special(Real value, char* out) {
    if (std::isnan(value)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    char* p = out;
    if (std::signbit(value)) *p++ = '-';
    if (std::isinf(value)) {
        if (p == out) *p++ = '+';
        std::memcpy(p, "Inf", 3);
        return static_cast<std::size_t>(p + 3 - out);
    }
    std::memcpy(p, "0.", 2);
    return static_cast<std::size_t>(p + 2 - out);
}

// The values that the fast method leaves undecided, and those that are not finite or zero.
[[gnu::noinline]] std::size_t render_rest(float value, char* out) {
    const std::uint32_t magnitude = magnitude_of(value);
    if (!is_finite_nonzero<float>(magnitude)) return render_special(value, out);
    return place_binary32(checked_binary32(magnitude), std::bit_cast<std::uint32_t>(value) >> 31,
                          out);
}

// The values that the fast method leaves undecided, and those that are not finite or zero.
[[gnu::noinline]] std::size_t render_rest(double value, char* out) {
    const std::uint64_t magnitude = magnitude_of(value);
    if (!is_finite_nonzero<double>(magnitude)) return render_special(value, out);
    return place_binary64(checked_binary64(magnitude), std::bit_cast<std::uint64_t>(value) >> 63,
                          out);
}

// The common case has no call and no branch but those that leave it; the fast methods leave
// zero, the infinities and NaN to the rest as well.
template <typename Real>
std::size_t render_binary(Real value, char* out) {
    format_digits<Real> d;
    if (!fast_digits(value, d)) [[unlikely]]
        return render_rest(value, out);
    return place_digits(d, value, out);
}

// Through render_list_real, so that render_binary is inlined in that one place.
template <typename Real>
char* render_within(char* first, char* last, Real value) {
    const auto room = static_cast<std::size_t>(last - first);
    if (room >= list_real_max) return first + render_list_real(value, first);
    char local[list_real_max];
    const std::size_t n = render_list_real(value, local);
    if (n > room) return nullptr;
    std::memcpy(first, local, n);
    return first + n;
}

}  // namespace

char* render_list_real_within(char* first, char* last, double value) {
    return render_within(first, last, value);
}

char* render_list_real_within(char* first, char* last, float value) {
    return render_within(first, last, value);
}

// Not inlined into its callers, so that render_binary has this one caller and is inlined here.
[[gnu::noinline]] std::size_t render_list_real(double value, char* out) {
    return render_binary(value, out);
}

[[gnu::noinline]] std::size_t render_list_real(float value, char* out) {
    return render_binary(value, out);
}

}  // namespace recio::detail
