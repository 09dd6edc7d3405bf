// Many binary64 values against the exact reference: random bit patterns and the families where a
// fast method is most likely to go wrong (powers of two and ten with their neighbours, values
// halfway between two candidates, values whose interval ends are exact, subnormals and the ends
// of the range), each checked for its shortest digits (as characters and as an integer) and for
// its list output text. Prints progress, then the counts; exit status 1 on any mismatch.
//
//     large_binary64 [random_count [threads]]      (defaults 100000000 and 6)
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <recio/shortest_digits.hpp>
#include <string>
#include <thread>
#include <vector>

#include "list_real_reference.hpp"
#include "numeric/floor_log.hpp"
#include "numeric/integer_powers.hpp"
#include "numeric/list_real.hpp"
#include "numeric/shortest_binary64.hpp"
#include "progress_report.hpp"
#include "shortest_reference.hpp"
#include "significand_check.hpp"

namespace {

constexpr std::uint64_t block_size = 1 << 16;
constexpr int mismatches_shown = 10;
constexpr auto progress_interval = std::chrono::seconds(15);
constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t fraction_bits = 52;
constexpr std::uint64_t hidden_bit = std::uint64_t{1} << fraction_bits;
constexpr std::uint64_t smallest_normal = hidden_bit;
constexpr std::uint64_t largest_finite = 0x7fefffffffffffff;

constexpr int neighbours = 1000;               // steps each side of a power of two or ten
constexpr std::uint64_t per_class = 50000;     // samples of each halfway or exact-end class
constexpr std::uint64_t edge_run = 5'000'000;  // bit patterns at each end of the ranges
constexpr std::uint64_t quarter_ties = 1'000'000;

std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
    x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
    return x ^ (x >> 31);
}

std::uint64_t parts(std::uint64_t f, int e) {
    return std::uint64_t(e + 1075) << fraction_bits | (f & (hidden_bit - 1));
}

// A class of values f * 2^e with f = first + t * stride for t below steps.
struct residue_class {
    int e;
    std::uint64_t first;
    std::uint64_t stride;
    std::uint64_t steps;
};

// Exactly halfway between two multiples of 10^k, k the scale of the interval's width:
// f * 2^e * 10^-k = n + 1/2 needs k < 0 and f = odd * 2^z with z = k - e - 1.
std::vector<residue_class> halfway_classes() {
    std::vector<residue_class> classes;
    for (int e = -1074; e < 0; ++e) {
        const int z = recio::detail::floor_log10_pow2(e) - e - 1;
        if (z < 0 || z >= int(fraction_bits)) continue;
        const std::uint64_t step = std::uint64_t{2} << z;  // odd multiples of 2^z
        const std::uint64_t first = hidden_bit + (std::uint64_t{1} << z);
        classes.push_back({e, first, step, (hidden_bit - (std::uint64_t{1} << z)) / step + 1});
    }
    return classes;
}

// An end of the interval at a multiple of 10^k: 4f + 2 or 4f - 2 divisible by 5^k, k >= 1.
std::vector<residue_class> exact_end_classes() {
    std::vector<residue_class> classes;
    for (int e = 1; e < 971; ++e) {
        const int k = recio::detail::floor_log10_pow2(e);
        if (k < 1) continue;
        std::uint64_t m = 1;
        for (int i = 0; i < k; ++i) m *= 5;
        if (m >= 8 * hidden_bit) break;
        const std::uint64_t inverse_of_4 = (3 * m + 1) / 4;
        const std::uint64_t residue_minus = (2 * inverse_of_4) % m;
        const std::uint64_t residue_plus = (m - residue_minus) % m;
        for (const std::uint64_t residue : {residue_minus, residue_plus}) {
            const std::uint64_t first = hidden_bit + (residue + m - hidden_bit % m) % m;
            if (first >= 2 * hidden_bit) continue;
            classes.push_back({e, first, m, (2 * hidden_bit - first + m - 1) / m});
        }
    }
    return classes;
}

// The t-th sample of a class (all of it when it is small) and its neighbours one step away.
std::uint64_t class_member(const std::vector<residue_class>& classes, std::uint64_t i) {
    const residue_class& c = classes[std::size_t(i / (3 * per_class))];
    const std::uint64_t j = i % (3 * per_class) / 3;
    const std::uint64_t t = c.steps <= per_class ? j % c.steps : mix(i) % c.steps;
    return parts(c.first + t * c.stride, c.e) + i % 3 - 1;
}

struct family {
    const char* name;
    std::uint64_t count;
};

struct families {
    std::vector<std::uint64_t> powers_of_ten;  // the value nearest to each
    std::vector<residue_class> halfway = halfway_classes();
    std::vector<residue_class> exact_ends = exact_end_classes();
    std::vector<family> list;

    explicit families(std::uint64_t random_count) {
        for (int i = -323; i <= 308; ++i) {
            const std::string decimal = "1e" + std::to_string(i);
            powers_of_ten.push_back(
                std::bit_cast<std::uint64_t>(std::strtod(decimal.c_str(), nullptr)));
        }
        list = {{"random bit patterns", random_count},
                {"powers of two and neighbours", 2098 * (2 * neighbours + 1)},
                {"powers of ten and neighbours", powers_of_ten.size() * (2 * neighbours + 1)},
                {"halfway values and neighbours", halfway.size() * 3 * per_class},
                {"exact interval ends and neighbours", exact_ends.size() * 3 * per_class},
                {"subnormals and smallest normals", 4 * edge_run},
                {"largest finite values", edge_run},
                {"quarter ties", 2 * quarter_ties}};
    }

    // The bits of value i of family which, or false when it is not finite or is zero.
    bool value(std::size_t which, std::uint64_t i, std::uint64_t& bits) const {
        const std::uint64_t sign = (i & 1) << 63;
        switch (which) {
            case 0:
                bits = mix(i);
                break;
            case 1: {
                const int e = int(i / (2 * neighbours + 1)) - 1074;
                const std::int64_t step = std::int64_t(i % (2 * neighbours + 1)) - neighbours;
                bits = std::bit_cast<std::uint64_t>(std::ldexp(1.0, e)) + std::uint64_t(step);
                bits |= sign;
                break;
            }
            case 2: {
                const std::int64_t step = std::int64_t(i % (2 * neighbours + 1)) - neighbours;
                bits = powers_of_ten[std::size_t(i / (2 * neighbours + 1))] + std::uint64_t(step);
                bits |= sign;
                break;
            }
            case 3:
                bits = class_member(halfway, i) | sign;
                break;
            case 4:
                bits = class_member(exact_ends, i) | sign;
                break;
            case 5: {
                // From the smallest subnormal up, below the smallest normal, from it up, and the
                // subnormals and normals around the middle of the subnormal range's bit lengths.
                const std::uint64_t j = i % edge_run;
                const std::uint64_t run = i / edge_run;
                bits = run == 0   ? 1 + j
                       : run == 1 ? smallest_normal - 1 - j
                       : run == 2 ? smallest_normal + j
                                  : (std::uint64_t{1} << 26) + mix(j) % (smallest_normal >> 1);
                bits |= sign;
                break;
            }
            case 6:
                bits = (largest_finite - i) | sign;
                break;
            default: {
                const double n = double(hidden_bit / 8 + mix(i / 2) % (hidden_bit / 8));
                bits = std::bit_cast<std::uint64_t>(n + (i % 4 < 2 ? 0.25 : 0.75)) | sign;
                break;
            }
        }
        const std::uint64_t magnitude = bits & ~sign_bit;
        return magnitude != 0 && magnitude <= largest_finite;
    }
};

struct shared_state {
    std::atomic<std::uint64_t> next_block{0};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> specials{0};  // zero, infinities and NaN
    std::atomic<std::uint64_t> inline_method{0};
    std::atomic<std::uint64_t> digit_mismatches{0};
    std::atomic<std::uint64_t> text_mismatches{0};
    std::vector<std::atomic<std::uint64_t>> family_checked;
    std::mutex report_mutex;
    std::vector<std::string> report;

    explicit shared_state(std::size_t family_count) : family_checked(family_count) {}
};

std::string text(const recio::decimal_digits& x) {
    return std::string(x.digits, std::size_t(x.count)) + "e" + std::to_string(x.exponent);
}

void check_value(shared_state& state, std::uint64_t bits, std::uint64_t& inline_count,
                 std::uint64_t& digit_mismatches, std::uint64_t& text_mismatches) {
    const double v = std::bit_cast<double>(bits);
    const recio::decimal_digits exact = recio::reference::shortest_digits_reference(v);
    const recio::decimal_digits fast = recio::shortest_digits(v);
    char buffer[recio::detail::list_real_max];
    const std::string rendered(buffer, recio::detail::render_list_real(v, buffer));
    const std::string expected = recio::reference::list_real_text(std::signbit(v), exact);
    recio::detail::binary64_digits unused;
    if (recio::detail::fast_binary64(bits & ~sign_bit, unused)) ++inline_count;
    const recio::detail::decimal_significand integer = recio::detail::shortest_decimal(v);
    const bool same_digits = fast.count == exact.count && fast.exponent == exact.exponent &&
                             std::memcmp(fast.digits, exact.digits, std::size_t(fast.count)) == 0 &&
                             same_significand(integer, exact);
    const bool same_text = rendered == expected;
    if (same_digits && same_text) return;
    if (!same_digits) ++digit_mismatches;
    if (!same_text) ++text_mismatches;
    std::lock_guard lock(state.report_mutex);
    if (state.report.size() < mismatches_shown) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        state.report.push_back(std::string("bits ") + hex + ": digits " + text(fast) +
                               ", reference " + text(exact) + "; text " + rendered +
                               ", reference " + expected);
    }
}

void check_blocks(const families& f, shared_state& state, std::uint64_t total) {
    for (;;) {
        const std::uint64_t start = state.next_block.fetch_add(block_size);
        if (start >= total) return;
        const std::uint64_t stop = std::min(start + block_size, total);
        std::uint64_t inline_count = 0, digit_mismatches = 0, text_mismatches = 0, checked = 0;
        std::uint64_t specials = 0;
        std::vector<std::uint64_t> family_checked(f.list.size());
        // Global index to family and index within it.
        std::size_t which = 0;
        std::uint64_t base = 0;
        while (start >= base + f.list[which].count) base += f.list[which++].count;
        for (std::uint64_t g = start; g < stop; ++g) {
            while (g >= base + f.list[which].count) base += f.list[which++].count;
            std::uint64_t bits;
            if (!f.value(which, g - base, bits)) {
                // Zero, infinities and NaN: no digits, and their own text.
                const double v = std::bit_cast<double>(bits);
                char buffer[recio::detail::list_real_max];
                const std::string rendered(buffer, recio::detail::render_list_real(v, buffer));
                if (recio::shortest_digits(v).count != 0 ||
                    rendered != recio::reference::list_real_reference(v)) {
                    ++text_mismatches;
                }
                ++specials;
                continue;
            }
            check_value(state, bits, inline_count, digit_mismatches, text_mismatches);
            ++checked;
            ++family_checked[which];
        }
        for (std::size_t i = 0; i < family_checked.size(); ++i)
            state.family_checked[i] += family_checked[i];
        state.inline_method += inline_count;
        state.digit_mismatches += digit_mismatches;
        state.text_mismatches += text_mismatches;
        state.checked += checked;
        state.specials += specials;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t random_count =
        argc > 1 ? std::strtoull(argv[1], nullptr, 10) : std::uint64_t{100'000'000};
    const unsigned thread_count = argc > 2 ? unsigned(std::atoi(argv[2])) : 6;
    const families f(random_count);
    std::uint64_t total = 0;
    for (const family& x : f.list) total += x.count;
    std::printf(
        "checking %llu binary64 values (shortest digits and list output text) on %u "
        "threads\n",
        static_cast<unsigned long long>(total), thread_count);
    for (const family& x : f.list)
        std::printf("  %-36s %llu\n", x.name, static_cast<unsigned long long>(x.count));
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    shared_state state(f.list.size());
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < thread_count; ++i)
        threads.emplace_back(check_blocks, std::cref(f), std::ref(state), total);

    join_with_progress(threads, started, progress_interval, [&](double elapsed) {
        std::printf("%6.1f%%  %llu checked, %llu mismatches, %.0f s\n",
                    100.0 * double(std::min(state.next_block.load(), total)) / double(total),
                    static_cast<unsigned long long>(state.checked.load()),
                    static_cast<unsigned long long>(state.digit_mismatches.load() +
                                                    state.text_mismatches.load()),
                    elapsed);
    });

    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const auto& line : state.report) std::printf("mismatch: %s\n", line.c_str());
    for (std::size_t i = 0; i < f.list.size(); ++i)
        std::printf("  %-36s %llu finite non-zero values checked\n", f.list[i].name,
                    static_cast<unsigned long long>(state.family_checked[i].load()));
    std::printf(
        "checked %llu values and %llu zeros, infinities and NaNs, %llu digit mismatches, %llu "
        "text mismatches, %llu decided by the inline method, %.1f s\n",
        static_cast<unsigned long long>(state.checked.load()),
        static_cast<unsigned long long>(state.specials.load()),
        static_cast<unsigned long long>(state.digit_mismatches.load()),
        static_cast<unsigned long long>(state.text_mismatches.load()),
        static_cast<unsigned long long>(state.inline_method.load()), elapsed);
    return state.digit_mismatches == 0 && state.text_mismatches == 0 ? 0 : 1;
}
