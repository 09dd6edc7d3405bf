// The exponent field and the fixed-point field.
//
// The text of a field is assembled in a small local buffer and appended in one piece; runs that
// do not fit it (wide padding, long runs of zeros for large d) go straight to `out`, so nothing
// is allocated beyond the appended field, whatever w and d are.
#include "recio/real_fields.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "field_digits.hpp"

namespace recio {
namespace detail {
namespace {

// Collects the field text and appends it to the string in as few pieces as possible.
struct field_sink {
    static constexpr int capacity = 96;
    std::string& out;
    char buffer[capacity];
    int used = 0;

    explicit field_sink(std::string& o) : out(o) {}

    void flush() {
        out.append(buffer, std::size_t(used));
        used = 0;
    }
    void put(char c) {
        if (used == capacity) flush();
        buffer[used++] = c;
    }
    void put(const char* p, std::int64_t n) {
        if (n > capacity - used) {
            flush();
            out.append(p, std::size_t(n));
            return;
        }
        std::memcpy(buffer + used, p, std::size_t(n));
        used += int(n);
    }
    void repeat(char c, std::int64_t n) {
        if (n > capacity - used) {
            flush();
            out.append(std::size_t(n), c);
            return;
        }
        std::memset(buffer + used, c, std::size_t(n));
        used += int(n);
    }
    // Digit positions [from, to) of the run: its digits, then its zeros.
    void put_run(const digit_run& run, std::int64_t from, std::int64_t to) {
        if (from < run.count) {
            const std::int64_t end = to < run.count ? to : run.count;
            put(run.digits + from, end - from);
            from = end;
        }
        if (to > from) repeat('0', to - from);
    }
};

void put_asterisks(std::string& out, int w) { out.append(std::size_t(w), '*'); }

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

void put_exponent_text(field_sink& sink, std::int64_t value) {
    const char sign = value < 0 ? '-' : '+';
    const int magnitude = int(value < 0 ? -value : value);
    char text[exponent_text_length];
    if (magnitude <= two_digit_exponent_max) {
        text[0] = 'E';
        text[1] = sign;
        std::memcpy(text + 2, digit_pairs + 2 * magnitude, 2);
    } else {
        text[0] = sign;
        text[1] = char('0' + magnitude / 100);
        std::memcpy(text + 2, digit_pairs + 2 * (magnitude % 100), 2);
    }
    sink.put(text, exponent_text_length);
}

// n = number of significant digits in the run (count + zeros); `zero` for x == 0.
void put_exponent_layout(std::string& out, bool negative, bool zero, const digit_run& run,
                         int exponent, int w, std::int64_t d, std::int64_t k) {
    const std::int64_t value = zero ? 0 : exponent - k + 1;
    if (value > three_digit_exponent_max || value < -three_digit_exponent_max) {
        put_asterisks(out, w);
        return;
    }
    const std::int64_t size = exponent_text_size(negative, d);
    const bool leading_zero = zero || k <= 0;  // the mantissa begins with "0."
    field_sink sink(out);
    if (size <= w) sink.repeat(' ', w - size);
    if (negative) sink.put('-');
    if (size <= w) {
        if (leading_zero) sink.put('0');
    }  // else size == w + 1 with a leading zero (checked by the caller): drop it
    if (zero) {
        sink.put('.');
        sink.repeat('0', d);
    } else if (k > 0) {
        sink.put_run(run, 0, k);
        sink.put('.');
        sink.put_run(run, k, d + 1);
    } else {
        sink.put('.');
        sink.repeat('0', -k);
        sink.put_run(run, 0, d + k);
    }
    put_exponent_text(sink, value);
    sink.flush();
}

void exponent_field(std::string& out, double x, int w, int d_in, int k_in) {
    if (put_special(out, x, w, false)) return;
    const std::int64_t d = d_in, k = k_in;
    if (k <= -d || k > d + 1) {
        put_asterisks(out, w);
        return;
    }
    const binary_value v = decompose(x);
    const std::int64_t size = exponent_text_size(v.negative, d);
    const bool zero = v.mantissa == 0;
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

// The fixed-point text: sign, integer digits ("0" when none), ".", d decimals, where the run
// holds round(|x| * 10^d).
void put_fixed_layout(std::string& out, bool negative, const digit_run& run, int w,
                      std::int64_t d) {
    const std::int64_t total = run.count + run.zeros;
    const std::int64_t integer_digits = total > d ? total - d : 0;
    const std::int64_t size =
        (negative ? 1 : 0) + (integer_digits > 0 ? integer_digits : 1) + 1 + d;
    field_sink sink(out);
    if (size <= w) {
        sink.repeat(' ', w - size);
        if (negative) sink.put('-');
        if (integer_digits > 0) {
            sink.put_run(run, 0, integer_digits);
        } else {
            sink.put('0');
        }
    } else if (size == w + 2 && negative && total == 0) {
        // "-0." and zero decimals: the "-0" goes
    } else if (size == w + 1 && integer_digits == 0) {
        if (negative) sink.put('-');  // the integer "0" goes
    } else {
        put_asterisks(out, w);
        return;
    }
    sink.put('.');
    if (integer_digits > 0) {
        sink.put_run(run, integer_digits, total);
    } else {
        sink.repeat('0', d - total);
        sink.put_run(run, 0, total);
    }
    sink.flush();
}

void fixed_field(std::string& out, double x, int w, int d_in) {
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
    if (v.mantissa != 0) {
        const int e2 = v.exponent + bit_length(v.mantissa) - 1;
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
