// Copies the integers of standard input, doubled, to unit 6, prints a line through stdio and
// registers an exit handler that prints another, then ends as its argument says: "return" from
// main, "exit" with status 3, "stop" or "stop-text" through stop_program. Every way must write
// what the unit holds, then the stdio lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "recio/list_input.hpp"
#include "recio/list_output.hpp"
#include "recio/units.hpp"

int main(int argc, char** argv) {
    const char* how = argc > 1 ? argv[1] : "return";
    recio::start_program();
    std::atexit([] { std::printf("from a handler\n"); });
    recio::statement_branches at_end;
    at_end.end = true;
    for (;;) {
        recio::list_reader in;
        std::int32_t value = 0;
        in.start(recio::stdin_unit, {"ending", 1}, at_end);
        in.get_integer(value);
        if (in.finish() != recio::read_status::ok) break;
        recio::list_writer out;
        out.start(recio::stdout_unit, {"ending", 2});
        out.put_integer(2 * value);
        out.finish();
    }
    std::printf("from stdio\n");
    if (std::strcmp(how, "exit") == 0) std::exit(3);
    if (std::strcmp(how, "stop") == 0) recio::stop_program();
    if (std::strcmp(how, "stop-text") == 0) recio::stop_program("done");
    return 0;
}
