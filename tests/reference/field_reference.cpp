/*
 * Turns a double into its exact decimal digits and lays those digits out as fixed-width text, in
 * exponent or fixed-point form. expand runs first and yields sign, flags and two digit strings;
 * both field functions then round with round_digits, so rounding sees every digit of the binary
 * value and happens once. Text that cannot fit the width becomes a run of asterisks.
 */
#include "field_reference.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "numeric/big_integer.hpp"

namespace recio::reference {
namespace {

// m * 5^1074 with m < 2^53 needs 2547 bits; one limb more for shift_left's spare limb.
using number = detail::big_uint<42>;

constexpr int significand_bits = 53;
// The largest power of ten that fits in 64 bits, so each big division yields as many digits as
// possible.
constexpr std::uint64_t chunk = 10000000000000000000ULL;  // 10^19
constexpr int chunk_digits = 19;

// Peels off 19-digit groups from the low end, hence the insertion at the front. Each group is
// zero-padded to keep its inner zeros, and the surplus at the top is trimmed afterwards. Zero
// gives an empty string, not "0".
std::string to_decimal(number n) {
    std::string s;
    while (!n.is_zero()) {
        char piece[chunk_digits + 1];
        std::snprintf(piece, sizeof piece, "%019llu",
                      static_cast<unsigned long long>(n.divmod_small(chunk)));
        s.insert(0, piece);
    }
    const auto first = s.find_first_not_of('0');
    return first == std::string::npos ? std::string() : s.substr(first);
}

// The first `keep` digits of `digits` (zeros past its end), rounded by the digits after them:
// below half a unit they stay, above it the last one goes up, at exactly half it goes up only
// if odd. A carry out of the first digit makes the result one digit longer.
std::string round_digits(const std::string& digits, std::size_t keep) {
    if (keep >= digits.size()) return digits + std::string(keep - digits.size(), '0');
    std::string kept = digits.substr(0, keep);
    const char next = digits[keep];
    const bool more = digits.find_first_not_of('0', keep + 1) != std::string::npos;
    const bool odd = !kept.empty() && (kept.back() - '0') % 2 == 1;
    if (next > '5' || (next == '5' && (more || odd))) {
        // The carry runs left through nines: "996" kept to 2 becomes "00", then "100". With keep 0
        // the loop is skipped and a round-up gives "1".
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(0, "1");
        } else {
            ++kept[i - 1];
        }
    }
    return kept;
}

std::string justified(const std::string& text, int w) {
    if (text.size() > std::size_t(w)) return std::string(std::size_t(w), '*');
    return std::string(std::size_t(w) - text.size(), ' ') + text;
}

}  // namespace

exact_decimal expand(double x) {
    exact_decimal r;
    // signbit also catches negative zero, which a comparison with 0 would miss.
    r.negative = std::signbit(x);
    if (std::isnan(x)) {
        r.nan = true;
        return r;
    }
    if (std::isinf(x)) {
        r.infinite = true;
        return r;
    }
    if (x == 0) return r;
    // |x| = m * 2^q with an integer m below 2^53.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(x), &exponent);
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, significand_bits));
    const int q = exponent - significand_bits;
    number n(m);
    if (q >= 0) {
        n.shift_left(q);
        r.integer = to_decimal(n);
        return r;
    }
    // m * 2^q = m * 5^-q / 10^-q: the digits of m * 5^-q with -q of them after the point.
    n.mul_pow5(-q);
    std::string all = to_decimal(n);
    const std::size_t places = std::size_t(-q);
    // Below 0.1 the product has fewer digits than places: 0.05 has q = -57 but 56 digits, so one
    // zero goes in front. Any |x| below 1 leaves integer empty.
    if (all.size() < places) all.insert(0, places - all.size(), '0');
    r.integer = all.substr(0, all.size() - places);
    r.fraction = all.substr(all.size() - places);
    return r;
}

std::string exponent_field(const exact_decimal& x, int w, int d_in, int k_in) {
    if (x.nan) return justified("NaN", w);
    if (x.infinite) return justified(x.negative ? "-Inf" : "+Inf", w);
    const long long d = d_in, k = k_in;
    const std::string stars(std::size_t(w), '*');
    // This range guarantees that at least one significant digit is kept below.
    if (k <= -d || k > d + 1) return stars;

    const std::string digits = x.integer + x.fraction;
    const auto first = digits.find_first_not_of('0');
    std::string mantissa;
    long long exponent = 0;
    if (first == std::string::npos) {
        mantissa = "0." + std::string(std::size_t(d), '0');
    } else {
        // The power of ten of the first nonzero digit: 1 for 12.5, -1 for 0.5.
        long long e = static_cast<long long>(x.integer.size()) - 1 - static_cast<long long>(first);
        const std::size_t n = std::size_t(k > 0 ? d + 1 : d + k);
        std::string kept = round_digits(digits.substr(first), n);
        if (kept.size() > n) {
            // After a carry the digits are a 1 and zeros, so dropping the last loses nothing:
            // "100" becomes "10" with e one higher.
            kept.pop_back();
            ++e;
        }
        if (k > 0) {
            mantissa = kept.substr(0, std::size_t(k)) + "." + kept.substr(std::size_t(k));
        } else {
            mantissa = "0." + std::string(std::size_t(-k), '0') + kept;
        }
        exponent = e - k + 1;
    }

    const long long magnitude = exponent < 0 ? -exponent : exponent;
    const std::string sign_of_exponent = exponent < 0 ? "-" : "+";
    std::string exponent_text;
    if (magnitude <= 99) {
        char text[3];
        std::snprintf(text, sizeof text, "%02lld", magnitude);
        exponent_text = "E" + sign_of_exponent + text;
    } else if (magnitude <= 999) {
        // Dropping the E for three digits keeps the exponent part four characters wide.
        exponent_text = sign_of_exponent + std::to_string(magnitude);
    } else {
        return stars;
    }

    const std::string sign = x.negative ? "-" : "";
    const std::string text = sign + mantissa + exponent_text;
    if (text.size() <= std::size_t(w)) return justified(text, w);
    // One character too many is saved by omitting the optional leading zero.
    if (text.size() == std::size_t(w) + 1 && mantissa.compare(0, 2, "0.") == 0) {
        return sign + mantissa.substr(1) + exponent_text;
    }
    return stars;
}

std::string fixed_field(const exact_decimal& x, int w, int d_in) {
    if (x.nan) return justified("NaN", w);
    if (x.infinite) return justified(x.negative ? "-Inf" : (w == 3 ? "Inf" : "+Inf"), w);
    const std::size_t d = std::size_t(d_in);

    std::string fraction = x.fraction;
    if (fraction.size() < d) fraction.append(d - fraction.size(), '0');
    const auto last = x.fraction.find_last_not_of('0');
    // Exactly 0.5 with no decimals gives "1." where ties-to-even would give zero; 2.5 still gives
    // "2.". Trailing zeros in fraction are ignored, since expand leaves them there.
    const bool one_half = x.integer.empty() && last == 0 && x.fraction[0] == '5';

    std::string kept = d == 0 && one_half
                           ? std::string("1")
                           : round_digits(x.integer + fraction, x.integer.size() + d);
    // Ensures one integer digit. Splitting from the right also absorbs a carry: 0.96 with d = 1
    // becomes "10", then "1.0".
    if (kept.size() < d + 1) kept.insert(0, d + 1 - kept.size(), '0');
    const std::string integer = kept.substr(0, kept.size() - d);
    const std::string decimals = kept.substr(kept.size() - d);

    const std::string sign = x.negative ? "-" : "";
    const std::string text = sign + integer + "." + decimals;
    const std::size_t width = std::size_t(w);
    if (text.size() <= width) return justified(text, w);
    // A negative value that rounded to zero may lose both sign and zero: -0.001 with w = 3, d = 2
    // gives ".00", while w = 4 gives "-.00".
    if (text.size() == width + 2 && text.compare(0, 2, "-0") == 0 &&
        decimals.find_first_not_of('0') == std::string::npos) {
        return text.substr(2);
    }
    if (text.size() == width + 1 && integer == "0") return sign + "." + decimals;
    return std::string(width, '*');
}

}  // namespace recio::reference
