// Every positive finite binary32 value: the fast shortest digits, as characters and as an integer,
// and list output's text of the value and of its negative, against the exact reference.
// Prints progress, then the counts; exit status 1 on any mismatch.
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <recio/shortest_digits.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "list_real_reference.hpp"
#include "numeric/list_real.hpp"
#include "progress_report.hpp"
#include "shortest_reference.hpp"
#include "significand_check.hpp"

namespace {

// Read as integers, the bit patterns of positive floats rise with their values, so counting from
// here to last_bits visits each positive finite value once. Zero (0x00000000) and infinity
// (0x7f800000) fall just outside the range.
constexpr std::uint32_t first_bits = 0x00000001;  // smallest subnormal
constexpr std::uint32_t last_bits = 0x7f7fffff;   // largest finite
// The range holds 0x7f7fffff = 2,139,095,039 values, which makes 2040 blocks, the last one value
// short of full.
constexpr std::uint32_t block_size = 1u << 20;
constexpr int mismatches_shown = 10;
constexpr auto progress_interval = std::chrono::seconds(10);

// The exponent belongs to the first digit, but no point is written: digits "123" with exponent -5
// print as "123e-5" and stand for 1.23e-5.
std::string text(const recio::decimal_digits& x) {
    return std::string(x.digits, x.count) + "e" + std::to_string(x.exponent);
}

// Whether render_list_real writes the text of the exact digits for v and for -v.
bool same_text(float v, const recio::decimal_digits& exact) {
    char buffer[recio::detail::list_real_max];
    for (const bool negative : {false, true}) {
        const std::string expected = recio::reference::list_real_text(negative, exact);
        const std::size_t n = recio::detail::render_list_real(negative ? -v : v, buffer);
        if (std::string_view(buffer, n) != expected) return false;
    }
    return true;
}

// Whether the digits are those of std::to_chars' shortest form; they differ only at exact ties.
bool same_as_to_chars(float v, const recio::decimal_digits& x) {
    // The expected text is rebuilt in the layout of to_chars: a point after the first digit only
    // if more digits follow, then a signed exponent of at least two digits. Digits "123" with
    // exponent -5 give "1.23e-05", and a lone "5" with exponent -1 gives "5e-01".
    char buffer[32];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific).ptr;
    char expected[32];
    int n = 0;
    for (int i = 0; i < x.count; ++i) {
        expected[n++] = x.digits[i];
        if (i == 0 && x.count > 1) expected[n++] = '.';
    }
    n += std::snprintf(expected + n, sizeof expected - n, "e%c%02d", x.exponent < 0 ? '-' : '+',
                       x.exponent < 0 ? -x.exponent : x.exponent);
    // Lengths are compared first, so memcmp reads only characters that both buffers hold.
    return end - buffer == n && std::memcmp(buffer, expected, n) == 0;
}

// Shared by all workers. The counters are atomic, while report is guarded by report_mutex as long
// as workers run.
struct shared_state {
    std::atomic<std::uint64_t> next_block{0};
    std::atomic<std::uint64_t> checked{0};
    std::atomic<std::uint64_t> mismatches{0};
    std::atomic<std::uint64_t> differ_from_to_chars{0};
    std::mutex report_mutex;
    std::vector<std::string> report;
};

// Each worker runs this loop, claiming blocks until none are left. Offsets count from first_bits,
// so offset 0 is bit pattern 0x00000001.
void check_blocks(shared_state& state) {
    const std::uint64_t total = std::uint64_t(last_bits) - first_bits + 1;
    for (;;) {
        // fetch_add hands each start to one thread only, so no value is checked twice or skipped.
        // The counter runs past total as each thread makes its last claim, which the 64-bit type
        // absorbs.
        const std::uint64_t start = state.next_block.fetch_add(block_size);
        if (start >= total) return;
        const std::uint64_t stop = std::min<std::uint64_t>(start + block_size, total);
        std::uint64_t mismatches = 0, differ = 0;
        for (std::uint64_t i = start; i < stop; ++i) {
            const float v = std::bit_cast<float>(std::uint32_t(first_bits + i));
            const recio::decimal_digits fast = recio::shortest_digits(v);
            const recio::decimal_digits exact = recio::reference::shortest_digits_reference(v);
            // Counted apart from mismatches, since a different choice at a tie is not an error; it
            // does not affect the exit status.
            if (!same_as_to_chars(v, fast)) ++differ;
            // Count is compared before the digits, so memcmp covers the same length on both sides.
            // A value that fails several of these checks still counts as one mismatch.
            if (fast.count == exact.count && fast.exponent == exact.exponent &&
                std::memcmp(fast.digits, exact.digits, std::size_t(fast.count)) == 0 &&
                same_significand(recio::detail::shortest_decimal(v), exact) &&
                same_text(v, exact)) {
                continue;
            }
            ++mismatches;
            // Taken only on a mismatch, so matching values never contend for it. The size test
            // must stay under the lock to keep the limit of mismatches_shown across all threads.
            std::lock_guard lock(state.report_mutex);
            if (state.report.size() < mismatches_shown) {
                char bits[16];
                std::snprintf(bits, sizeof bits, "%08x", unsigned(first_bits + i));
                char rendered[recio::detail::list_real_max];
                const std::size_t n = recio::detail::render_list_real(v, rendered);
                state.report.push_back(std::string("bits ") + bits + ": fast " + text(fast) +
                                       ", reference " + text(exact) + ", list text " +
                                       std::string(rendered, n));
            }
        }
        // Totals are published once per block, which keeps atomic traffic out of the inner loop;
        // progress therefore moves in steps of up to 1,048,576 values.
        state.mismatches += mismatches;
        state.differ_from_to_chars += differ;
        state.checked += stop - start;
    }
}

}  // namespace

int main() {
    // hardware_concurrency may return 0 when the count is unknown, and at least one worker is
    // needed.
    const unsigned thread_count = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t total = std::uint64_t(last_bits) - first_bits + 1;
    std::printf("checking %llu binary32 values on %u threads\n",
                static_cast<unsigned long long>(total), thread_count);
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    // Declared before the threads that hold a reference to it, so it is destroyed after them.
    shared_state state;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < thread_count; ++i) threads.emplace_back(check_blocks, std::ref(state));

    join_with_progress(threads, started, progress_interval, [&](double elapsed) {
        std::printf("%6.1f%%  %llu checked, %llu mismatches, %.0f s\n",
                    100.0 * double(state.checked) / double(total),
                    static_cast<unsigned long long>(state.checked.load()),
                    static_cast<unsigned long long>(state.mismatches.load()), elapsed);
    });

    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The report is read without its mutex, which relies on every worker having finished by this
    // point.
    for (const auto& line : state.report) std::printf("mismatch: %s\n", line.c_str());
    std::printf("checked %llu values, %llu mismatches, %llu differ from std::to_chars, %.1f s\n",
                static_cast<unsigned long long>(state.checked.load()),
                static_cast<unsigned long long>(state.mismatches.load()),
                static_cast<unsigned long long>(state.differ_from_to_chars.load()), elapsed);
    return state.mismatches == 0 ? 0 : 1;
}
