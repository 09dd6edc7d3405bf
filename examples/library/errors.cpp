// Failures that come back to the caller: after throw_io_errors, a file that cannot be opened and
// a number that cannot be read throw recio::io_error with the details of the report; a read
// with an error branch returns instead, and last_failure gives the same details.
#include <cstdint>
#include <cstdio>

#include "recio/list_input.hpp"
#include "recio/list_output.hpp"

namespace {

void show(const recio::io_failure& f) {
    std::printf("reason: %s\n", f.reason.c_str());
    std::printf("statement %d of %s, unit %d, file \"%s\"\n", f.statement, f.source.c_str(),
                f.unit_number, f.file_name.c_str());
    if (f.input.line != 0)
        std::printf("input line %lld, column %lld, item \"%s\"\n",
                    static_cast<long long>(f.input.line), static_cast<long long>(f.input.column),
                    f.input.item.c_str());
}

}  // namespace

int main() {
    recio::start_program();
    recio::throw_io_errors();
    // Output held when a failure is thrown is kept.
    recio::connect_output_text(9, {"errors", 0});
    recio::list_writer held;
    held.start(9, {"errors", 0});
    held.put_text("before the failures");
    held.finish();

    try {
        recio::connect_file(7, "no-such-directory/table.txt", {"errors", 1});
    } catch (const recio::io_error& e) {
        std::printf("caught: %s\n", e.what());
        show(e.failure());
    }

    recio::connect_input_text(8, "1.5 2.5\n3.5 x7 4.5\n", {"errors", 2});
    double values[4] = {};
    try {
        recio::list_reader in;
        in.start(8, {"errors", 3});
        for (double& v : values) in.get_double(v);
        in.finish();
    } catch (const recio::io_error& e) {
        std::printf("caught: %s\n", e.what());
        show(e.failure());
    }
    std::printf("values read before it: %g %g %g\n", values[0], values[1], values[2]);
    std::printf("held output kept: %s", recio::take_output_text(9).c_str());

    // The unit is still usable; this read declares an error branch and gets read_status error.
    recio::connect_input_text(8, "12 +-3\n", {"errors", 4});
    recio::statement_branches on_error;
    on_error.error = true;
    recio::list_reader in;
    std::int32_t a = 0, b = 0;
    in.start(8, {"errors", 5}, on_error);
    in.get_integer(a);
    in.get_integer(b);
    if (in.finish() == recio::read_status::error) show(recio::last_failure());
    return 0;
}
