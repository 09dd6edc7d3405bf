// Reads pairs of numbers from standard input (unit 5) and writes each pair with its sum to
// standard output (unit 6) as list output, until the input ends. Returning from main writes out
// what the units hold.
#include "recio/list_input.hpp"
#include "recio/list_output.hpp"

int main() {
    recio::start_program();
    recio::statement_branches at_end;
    at_end.end = true;  // the end of the input is an outcome, not a failure
    for (int line = 1;; ++line) {
        double a = 0, b = 0;
        recio::list_reader in;
        in.start(recio::stdin_unit, {"first_program", 10}, at_end);
        in.get_double(a);
        in.get_double(b);
        if (in.finish() != recio::read_status::ok) break;

        recio::list_writer out;
        out.start(recio::stdout_unit, {"first_program", 20});
        out.put_integer(line);
        out.put_double(a);
        out.put_double(b);
        out.put_double(a + b);
        out.finish();
    }
    return 0;
}
