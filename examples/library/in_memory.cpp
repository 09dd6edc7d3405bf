// Units connected to memory: records written to a string, then read back from it; and the two
// one-call helpers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "recio/formatted_output.hpp"
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/numbers.hpp"

int main() {
    // Write a table to memory: a list output header, then formatted records.
    recio::connect_output_text(20, {"in_memory", 1});
    recio::list_writer header;
    header.start(20, {"in_memory", 2});
    header.put_integer(3);
    header.put_double(0.1);
    header.finish();
    recio::formatted_writer rows;
    rows.start(20, {"in_memory", 3}, "(1p,3e12.4)");
    for (double v : {1.0 / 3, 2.0 / 3, 1.0}) rows.put_double(v);
    rows.finish();
    const std::string text = recio::take_output_text(20);
    std::printf("%s", text.c_str());

    // Read it back through another unit.
    recio::connect_input_text(21, text, {"in_memory", 4});
    std::int32_t count = 0;
    double step = 0;
    recio::list_reader in;
    in.start(21, {"in_memory", 5});
    in.get_integer(count);
    in.get_double(step);
    in.finish();
    double sum = 0;
    in.start(21, {"in_memory", 6});
    for (int i = 0; i < count; ++i) {
        double v = 0;
        in.get_double(v);
        sum += v;
    }
    in.finish();
    std::printf("count %d, step %g, sum %.4f\n", count, step, sum);

    // One call each way.
    const std::vector<double> values = recio::read_numbers("1 2.5, 3*0.1\n1e300 -0.0 /");
    std::printf("%s", recio::write_numbers(values).c_str());
    return 0;
}
