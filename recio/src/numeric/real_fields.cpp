// The exponent field and the fixed-point field.
//
// A field of ordinary width is composed in a local buffer and appended in one piece; a wider one
// (w up to 10^9, with long runs of blanks or zeros) is appended straight to `out` piece by
// piece, so nothing is allocated beyond the appended field whatever w and d are.
#include "recio/real_fields.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "numeric/exponent_text.hpp"
#include "numeric/field_digits.hpp"

namespace recio {
namespace detail {
namespace {

// Fields up to this width are composed in a local buffer and appended in one piece.
constexpr int local_field_max = 128;

// Writes field text through a pointer into a buffer that holds the whole field.
struct buffer_writer {
    char* p;

    void put(char c) { *p++ = c; }
    void put(const char* s, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) p[i] = s[i];
        p += n;
    }
    void repeat(char c, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i) p[i] = c;
        p += n;
    }
};

// Appends field text straight to the string: for fields too wide for a local buffer.
struct string_writer {
    std::string& out;

    void put(char c) { out.push_back(c); }
    void put(const char* s, std::int64_t n) { out.append(s, std::size_t(n)); }
    void repeat(char c, std::int64_t n) { out.append(std::size_t(n), c); }
};

// Digit positions [from, to) of the run: its digits, then its zeros.
template <class Writer>
void put_run(Writer& writer, const digit_run& run, std::int64_t from, std::int64_t to) {
    if (from < run.count) {
        const std::int64_t end = to < run.count ? to : run.count;
        writer.put(run.digits + from, end - from);
        from = end;
    }
    if (to > from) writer.repeat('0', to - from);
}

// Runs layout(writer) for a field of width w, through a local buffer when it is small enough.
template <class Layout>
void write_field(std::string& out, int w, const Layout& layout) {
    if (w <= local_field_max) {
        char buffer[local_field_max];
        buffer_writer writer{buffer};
        layout(writer);
        out.append(buffer, std::size_t(writer.p - buffer));
    } else {
        string_writer writer{out};
        layout(writer);
    }
}

void put_asterisks(std::string& out, int w) {
    out.append(std::size_t(w), '*');
}

// A text right-justified in the field, or asterisks when it is too long.
void put_justified(std::string& out, const char* text, int w) {
    const int n = int(std::strlen(text));
    if (n > w) {
        put_asterisks(out, w);
        return;
    }
    out.append(std::size_t(w - n), ' ');
    out.append(text, std::size_t(n));
}

// NaN and the infinities; false for a finite x.
bool put_special(std::string& out, double x, int w, bool short_infinity) {
    if (std::isnan(x)) {
        put_justified(out, "NaN", w);
        return true;
    }
    if (std::isinf(x)) {
        put_justified(out, x < 0 ? "-Inf" : (short_infinity ? "Inf" : "+Inf"), w);
        return true;
    }
    return false;
}

// Exponent values up to 99 take "E+dd"; up to 999 "+ddd"; none beyond has a form.
constexpr int two_digit_exponent_max = 99;
constexpr int three_digit_exponent_max = 999;
constexpr int exponent_text_length = 4;

// The mantissa is d + 2 characters in every case: "k digits . d+1-k digits",
// "0. -k zeros d+k digits", or "0. d zeros".
std::int64_t exponent_text_size(bool negative, std::int64_t d) {
    return (negative ? 1 : 0) + d + 2 + exponent_text_length;
}

template <class Writer>
void put_exponent_text(Writer& writer, std::int64_t value) {
    const char sign = value < 0 ? '-' : '+';
    const int magnitude = int(value < 0 ? -value : value);
    if (magnitude <= two_digit_exponent_max) {
        writer.put('E');
        writer.put(sign);
    } else {
        writer.put(sign);
        writer.put(char('0' + magnitude / 100));
    }
    writer.put(digit_pairs + 2 * (magnitude % 100), 2);
}

// The run holds the significant digits (count + zeros of them); `zero` for x == 0.
void put_exponent_layout(std::string& out, bool negative, bool zero, const digit_run& run,
                         int exponent, int w, std::int64_t d, std::int64_t k) {
    const std::int64_t value = zero ? 0 : exponent - k + 1;
    if (value > three_digit_exponent_max || value < -three_digit_exponent_max) {
        put_asterisks(out, w);
        return;
    }
    const std::int64_t size = exponent_text_size(negative, d);
    // The mantissa begins with "0." for zero and for k <= 0; that zero goes when the text is
    // one too long (the caller sent every other text that is too long to asterisks).
    const bool put_zero = (zero || k <= 0) && size <= w;
    write_field(out, w, [&](auto& writer) {
        if (size < w) writer.repeat(' ', w - size);
        if (negative) writer.put('-');
        if (put_zero) writer.put('0');
        if (zero) {
            writer.put('.');
            writer.repeat('0', d);
        } else if (k > 0) {
            put_run(writer, run, 0, k);
            writer.put('.');
            put_run(writer, run, k, d + 1);
        } else {
            writer.put('.');
            writer.repeat('0', -k);
            put_run(writer, run, 0, d + k);
        }
        put_exponent_text(writer, value);
    });
}

// The usual exponent field, composed at once at out, w characters: n significant digits given
// as an integer (0 for x == 0, whose mantissa is "0." and zeros), k > 0 of them before the point,
// an exponent value within two digits, and a field that fits the text (the caller has checked
// that it fits the field). The blanks (or a zero's digits) go in one store of
// exponent_text_slack bytes, which the text after them overwrites where they cover beyond their
// part. The digits go one place to the right of the mantissa's start and the k before the point
// move back over it, so no digit is copied twice.
void compose_usual_exponent_field(char* out, bool negative, std::uint64_t digits, int n, int k,
                                  int value, int w) {
    const int lead = w - int(exponent_text_size(negative, n - 1));
    std::memset(out, ' ', exponent_text_slack);
    if (lead > int(exponent_text_slack)) std::memset(out, ' ', std::size_t(lead));
    char* p = out + lead;
    *p = '-';
    p += negative ? 1 : 0;
    if (digits == 0 && n <= int(exponent_text_slack))
        std::memset(p + 1, '0', exponent_text_slack);  // the exponent text overwrites the excess
    else if (digits == 0)
        std::memset(p + 1, '0', std::size_t(n));
    else
        write_u64_backwards(p + 1 + n, digits);
    if (k == 1)
        p[0] = p[1];
    else
        std::memmove(p, p + 1, std::size_t(k));
    p[k] = '.';
    p += n + 1;
    const int magnitude = value < 0 ? -value : value;
    p[0] = 'E';
    p[1] = value < 0 ? '-' : '+';
    std::memcpy(p + 2, digit_pairs + 2 * magnitude, 2);
}

// A finite x, a scale factor that puts 1 to d + 1 digits before the point, a field that fits the
// text, at most 18 significant digits that the fast method decides, and an exponent value within
// two digits. Small, so that the usual field does not pay for the frame of the general path.
[[gnu::always_inline]] inline bool compose_usual_exponent_text(char* out, double x, int w, int d_in,
                                                               int k) {
    const std::int64_t d = d_in;
    if (d < 0 || k <= 0 || k > d + 1 || !std::isfinite(x)) return false;
    const binary_value v = decompose(x);
    if (exponent_text_size(v.negative, d) > w) return false;
    const int n = int(d + 1);
    if (v.significand == 0) {
        compose_usual_exponent_field(out, v.negative, 0, n, 1, 0, w);
        return true;
    }
    std::uint64_t digits;
    int exponent;
    if (n > significant_fast_max_digits || !(significant_digits_scaled(v, n, digits, exponent) ||
                                             significant_digits_fast(v, n, digits, exponent)))
        return false;
    const int value = exponent - k + 1;
    if (value < -two_digit_exponent_max || value > two_digit_exponent_max) return false;
    compose_usual_exponent_field(out, v.negative, digits, n, k, value, w);
    return true;
}

// Every exponent field that usual_exponent_text leaves: specials, asterisks, k <= 0, wide
// fields, many digits, three-digit exponents, and the values the fast method leaves undecided.
[[gnu::noinline]] void exponent_field_rest(std::string& out, double x, int w, int d_in, int k_in) {
    if (w <= 0) return;  // callers pass w >= 1 and d >= 0; anything else renders nothing or stars
    if (d_in < 0) {
        put_asterisks(out, w);
        return;
    }
    if (put_special(out, x, w, false)) return;
    const std::int64_t d = d_in, k = k_in;
    if (k <= -d || k > d + 1) {
        put_asterisks(out, w);
        return;
    }
    const binary_value v = decompose(x);
    const std::int64_t size = exponent_text_size(v.negative, d);
    const bool zero = v.significand == 0;
    if (size > w && !(size == w + 1 && (zero || k <= 0))) {
        put_asterisks(out, w);
        return;
    }
    digit_run run;
    run.count = 0;
    run.zeros = 0;
    int exponent = 0;
    if (!zero) {
        const std::int64_t n = k > 0 ? d + 1 : d + k;
        std::uint64_t digits;
        if (n <= significant_fast_max_digits &&
            significant_digits_fast(v, int(n), digits, exponent)) {
            write_u64_fixed(run.digits, digits, int(n));
            run.count = int(n);
        } else {
            significant_digits_exact(v, n, run, exponent);
        }
    }
    put_exponent_layout(out, v.negative, zero, run, exponent, w, d, k);
}

void exponent_field(std::string& out, double x, int w, int d, int k) {
    if (w <= local_field_max) {
        char buffer[local_field_max + exponent_text_slack];
        if (compose_usual_exponent_text(buffer, x, w, d, k)) {
            out.append(buffer, std::size_t(w));
            return;
        }
    }
    exponent_field_rest(out, x, w, d, k);
}

// The fixed-point text: sign, integer digits ("0" when none), ".", d decimals, where the run
// holds round(|x| * 10^d).
void put_fixed_layout(std::string& out, bool negative, const digit_run& run, int w,
                      std::int64_t d) {
    const std::int64_t total = run.count + run.zeros;
    const std::int64_t integer_digits = total > d ? total - d : 0;
    const std::int64_t size =
        (negative ? 1 : 0) + (integer_digits > 0 ? integer_digits : 1) + 1 + d;
    bool put_sign = negative, put_zero = integer_digits == 0;
    if (size > w) {
        if (size == w + 2 && negative && total == 0) {
            put_sign = put_zero = false;  // "-0." and zero decimals: the "-0" goes
        } else if (size == w + 1 && integer_digits == 0) {
            put_zero = false;  // the integer "0" goes
        } else {
            put_asterisks(out, w);
            return;
        }
    }
    write_field(out, w, [&](auto& writer) {
        if (size < w) writer.repeat(' ', w - size);
        if (put_sign) writer.put('-');
        if (put_zero) writer.put('0');
        put_run(writer, run, 0, integer_digits);
        writer.put('.');
        if (integer_digits > 0) {
            put_run(writer, run, integer_digits, total);
        } else {
            writer.repeat('0', d - total);
            put_run(writer, run, 0, total);
        }
    });
}

void fixed_field(std::string& out, double x, int w, int d_in) {
    if (w <= 0) return;
    if (d_in < 0) {
        put_asterisks(out, w);
        return;
    }
    if (put_special(out, x, w, w == 3)) return;
    const std::int64_t d = d_in;
    const binary_value v = decompose(x);
    const std::int64_t sign_size = v.negative ? 1 : 0;
    // The shortest possible text ("0." and d decimals) already too long for every fit rule.
    if (sign_size + 2 + d > std::int64_t(w) + 2) {
        put_asterisks(out, w);
        return;
    }
    digit_run run;
    run.count = 0;
    run.zeros = 0;
    if (v.significand != 0) {
        const int e2 = v.exponent + std::bit_width(v.significand) - 1;
        // |x| >= 2^e2 >= 10^floor(e2 log10 2): more integer digits than w never fit.
        if (e2 >= 0 && floor_log10_pow2(e2) + 1 > w) {
            put_asterisks(out, w);
            return;
        }
        if (d == 0 && std::fabs(x) == 0.5) {
            run.digits[0] = '1';  // the one departure from ties to even
            run.count = 1;
        } else if (!fixed_digits_fast(v, d, run)) {
            fixed_digits_exact(v, d, run);
        }
    }
    put_fixed_layout(out, v.negative, run, w, d);
}

}  // namespace

bool usual_exponent_text(char* out, double x, int w, int d, int k) {
    return compose_usual_exponent_text(out, x, w, d, k);
}

}  // namespace detail

void put_exponent_field(std::string& out, double x, int w, int d, int k) {
    detail::exponent_field(out, x, w, d, k);
}
void put_exponent_field(std::string& out, float x, int w, int d, int k) {
    detail::exponent_field(out, double(x), w, d, k);
}
void put_fixed_field(std::string& out, double x, int w, int d) {
    detail::fixed_field(out, x, w, d);
}
void put_fixed_field(std::string& out, float x, int w, int d) {
    detail::fixed_field(out, double(x), w, d);
}

}  // namespace recio
