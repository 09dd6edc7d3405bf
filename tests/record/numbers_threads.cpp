// The value-level functions from eight threads at once, while the main thread runs statements on
// the unit table; built with ThreadSanitizer, which fails the run on any data race. Every thread
// must also get the results that one thread got alone.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "recio/list_output.hpp"
#include "recio/numbers.hpp"
#include "recio/units.hpp"

namespace {

// Everything the value-level functions make of the values, as one text; a failure's message
// included.
std::string work(const std::vector<double>& values) {
    std::string out;
    char text[recio::max_real_text_length];
    std::vector<float> floats;
    for (const double v : values) {
        const recio::to_chars_result r = recio::to_chars(text, text + sizeof text, v);
        double back = 0;
        recio::from_chars(text, r.ptr, back);
        out.append(text, r.ptr);
        out += back == v ? " " : " ! ";
        floats.push_back(static_cast<float>(v));
    }
    const std::string written = recio::write_numbers(values);
    out += written;
    out += recio::write_numbers(floats);
    out += recio::format_records(values, "(1p,6e12.4)");
    out += recio::format_records(floats, "(3f14.5)");
    std::vector<std::size_t> counts;
    out += recio::write_numbers(recio::read_numbers<float>(written, {.line_counts = &counts}));
    for (const char* bad : {"1 2 x3", "1 infin", "5*1", "(i5)"}) {
        try {
            if (bad[0] == '(')
                recio::format_records(values, bad);
            else
                recio::read_numbers(bad, {.max_values = 4});
        } catch (const recio::io_error& e) {
            out += e.what();
        }
    }
    return out;
}

}  // namespace

int main() {
    std::vector<double> values;
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        double v = 0;
        const std::uint64_t bits = state >> 2;  // finite, positive
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(i % 3 == 0 ? -v : v);
    }
    const std::string expected = work(values);

    constexpr unsigned thread_count = 8;
    std::vector<std::string> results(thread_count);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < thread_count; ++t)
        threads.emplace_back([&, t] { results[t] = work(values); });
    // Meanwhile, statements on the unit table from this thread.
    recio::throw_io_errors();
    recio::connect_output_text(20, {"threads", 1});
    for (int i = 0; i < 200; ++i) {
        recio::list_writer w;
        w.start(20, {"threads", 2});
        w.put_double(values[static_cast<std::size_t>(i)]);
        w.finish();
    }
    const bool unit_written = !recio::take_output_text(20).empty();
    for (std::thread& t : threads) t.join();

    unsigned mismatches = 0;
    for (const std::string& r : results) mismatches += r != expected;
    std::printf("%u threads, %zu values, %u mismatches\n", thread_count, values.size(), mismatches);
    return mismatches == 0 && unit_written ? 0 : 1;
}
