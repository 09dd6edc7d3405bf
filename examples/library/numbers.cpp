// Numbers to and from text with no units: one value at a time, a whole text, and the records of
// list output and of formatted output. Nothing here ends the process: bad input comes back as a
// result or as an io_error.
#include "recio/numbers.hpp"

#include <cstdio>
#include <string>
#include <vector>

int main() {
    // One value: the longest start of the text that is a number, as std::from_chars takes it.
    const std::string text = "1.5e3, 2";
    double value = 0;
    const recio::from_chars_result r =
        recio::from_chars(text.data(), text.data() + text.size(), value);
    std::printf("%g, then \"%s\"\n", value, r.ptr);

    // The shortest text of a value, as list output writes it.
    char out[recio::max_real_text_length];
    for (const double v : {0.1, 1e7, 1.0 / 3}) {
        const recio::to_chars_result w = recio::to_chars(out, out + sizeof out, v);
        std::printf("%.*s ", static_cast<int>(w.ptr - out), out);
    }
    std::printf("\n");

    // A whole text of list input, with the count of values on each line.
    std::vector<std::size_t> per_line;
    const std::vector<float> table =
        recio::read_numbers<float>("1 2 3\n4,5,6\n2*0.5\n", {.line_counts = &per_line});
    std::printf("%zu values on %zu lines, %zu on the last\n", table.size(), per_line.size(),
                per_line.back());

    // Bad input throws io_error with the line, the column and the item.
    try {
        recio::read_numbers("1 2\n3 x4\n");
    } catch (const recio::io_error& e) {
        std::printf("%s\n", e.what());
    }

    // Records: list output, and formatted output under a layout.
    std::printf("%s", recio::write_numbers(table).c_str());
    std::printf("%s", recio::format_records(table, "(1p,4e12.4)").c_str());
    try {
        recio::format_records(table, "(i5,2x,a)");
    } catch (const recio::io_error& e) {
        std::printf("%s\n", e.what());
    }
    return 0;
}
