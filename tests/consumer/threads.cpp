// The conversion, shortest-digit and field functions from several threads at once: every thread
// renders every value, and each result must equal the one a single thread got before.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "recio/decimal_to_binary.hpp"
#include "recio/numbers.hpp"
#include "recio/real_fields.hpp"
#include "recio/shortest_digits.hpp"

namespace {

// Everything the pure functions make of one bit pattern, as one text.
std::string render_all(std::uint64_t bits) {
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    float f = 0;
    const auto low = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &low, sizeof f);
    std::string out;
    char text[recio::max_real_text_length];
    const recio::to_chars_result rd = recio::to_chars(text, text + sizeof text, d);
    out.append(rd.ec == std::errc{} ? std::string(text, rd.ptr) : "!");
    out += ' ';
    const recio::to_chars_result rf = recio::to_chars(text, text + sizeof text, f);
    out.append(rf.ec == std::errc{} ? std::string(text, rf.ptr) : "!");
    const recio::decimal_digits digits = recio::shortest_digits(d);
    out += ' ';
    out.append(digits.digits, static_cast<std::size_t>(digits.count));
    // The shortest digits read back to the same double.
    const double back = recio::to_binary64({digits.digits, static_cast<std::size_t>(digits.count),
                                            digits.exponent - digits.count + 1, d < 0});
    out += back == d || digits.count == 0 ? " =" : " !";
    out += ' ';
    recio::put_exponent_field(out, d, 12, 4, 1);
    recio::put_fixed_field(out, f, 14, 3);
    recio::put_exponent_field(out, f, 16, 7, 0);
    return out;
}

}  // namespace

int main() {
    constexpr std::size_t count = 20000;
    constexpr unsigned thread_count = 8;
    std::vector<std::uint64_t> values(count);
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (auto& v : values) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        v = state;
    }
    std::vector<std::string> expected(count);
    // A text that failed to render or digits that do not read back are marked with '!'.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < count; ++i) {
        expected[i] = render_all(values[i]);
        if (expected[i].find('!') != std::string::npos) ++wrong;
    }
    if (wrong != 0) std::printf("%zu values rendered wrongly\n", wrong);

    std::vector<std::size_t> mismatches(thread_count);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            // Each thread starts at a different place, so that the threads meet different values.
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = (k + t * count / thread_count) % count;
                if (render_all(values[i]) != expected[i]) ++mismatches[t];
            }
        });
    }
    for (auto& t : threads) t.join();
    std::size_t total = 0;
    for (std::size_t m : mismatches) total += m;
    std::printf("%u threads, %zu values, %zu mismatches\n", thread_count, count, total);
    return total == 0 && wrong == 0 ? 0 : 1;
}
